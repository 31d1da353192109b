// A simulated line that keeps its drives: what every slot's drive holds when a
// run ends (firmware on the flash, bad-block table, burn-in record and logs, info
// pages and info code, identity, user data, eFuse, counters, whether a drive sits
// in the socket) saved in one file, and put back onto a line built afresh from the
// same scenario. What a drive forgets when it loses power (the run state, the
// vendor lock, registers, DRAM, downloads in progress) is not kept: a drive comes
// to the next station as it left the last one, powered off.
//
// The file: 8 bytes "FERROSIM", version (32 bits), payload length (32 bits), the
// CRC-32 of the payload (32 bits), then the payload as fields (LineStateFields.h).
// The layout of every field is in docs/SIMULATOR.md ("Saved line").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class SimLine;

inline constexpr char kLineStateMagic[8] = {'F', 'E', 'R', 'R', 'O', 'S', 'I', 'M'};
inline constexpr uint32_t kLineStateVersion = 2;
inline constexpr size_t kLineStateHeaderBytes = 20;
// The file name a program's line keeps its drives in, in the tool folder.
inline constexpr const char* kLineStateFileName = "sim-line.state";

// The saved form of the line's drives now (each slot taken under its lock).
std::vector<uint8_t> SaveLineState(SimLine& line);

// Puts saved drives onto `line`, which must have been built from the scenario they
// were saved from (its name, slot count, transport mode and each drive's flash).
// Everything is checked before anything changes: on false the line is as it was
// and `error` says why (not a saved line, another version, damaged, another line).
bool RestoreLineState(SimLine& line, const std::vector<uint8_t>& bytes, std::string& error);

// The file forms: saved atomically (a temporary file beside it, then a rename).
// Loading a missing file leaves the line as built and sets `loaded` false.
bool SaveLineStateFile(SimLine& line, const std::string& path, std::string& error);
bool LoadLineStateFile(SimLine& line, const std::string& path, bool& loaded, std::string& error);

}  // namespace sim
