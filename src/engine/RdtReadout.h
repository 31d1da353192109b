// One run of the burn-in log readout (CMPEngine::CheckRDTResult): the arguments,
// the sizes and texts its phases share, the pass flag of the verdict, and the CSV
// files. The flow is MPEngineRdtResult.cpp; each phase has its own file
// (MPEngineRdtTemperature.cpp, MPEngineRdtStlBtl.cpp, MPEngineRdtBadBlock.cpp,
// MPEngineRdtDram.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/MPEngine.h"

struct BlockInfoRecord;

// A CSV file of the readout: created (truncated) when opened, written whole when
// closed (on every path: the destructor closes it). A file created but not
// written whole is a lost record of the engine's (CheckRecordWrite).
class RdtCsvFile {
 public:
  // Creates the folder when it holds nothing yet, then the file; false when the
  // file cannot be created.
  bool Open(const std::string& folder, const std::string& path, CMPEngine& engine);
  void Line(const std::string& text) {
    if (open_) text_ += text + "\r\n";
  }
  void Close();
  ~RdtCsvFile() { Close(); }

 private:
  std::string path_;
  std::string text_;
  bool open_ = false;
  CMPEngine* engine_ = nullptr;
};

struct RdtReadout {
  CMPEngine& e;
  bool saveCsv = false;
  bool dramOnly = false;
  bool ignoreFlashFailures = false;
  bool dynamicCe = false;
  bool inProgress = false;     // start mark without end mark
  bool pass = true;            // the verdict's pass flag
  uint8_t* rdtInfo = nullptr;  // 64 bytes or null
  BlockInfoRecord* summary = nullptr;

  std::string serial;       // from IDENTIFY, trimmed
  std::string toolVersion;  // CSV header texts (filled at their phases)
  std::string flashIdText;

  // Log sizes in sectors, bounded (see MPEngineRdtResult.cpp).
  uint32_t badBlockSectors = 0;
  uint32_t temperatureSectors = 0;
  uint32_t dramSectors = 0;
  uint32_t specialSectors = 0;

  uint8_t sysinfo[512] = {};  // the raw system information of the readout

  // Shared between phases.
  bool temperatureAny = false;
  uint32_t flashTestMs = 0;
  uint64_t dramTimeMs = 0;
  uint32_t blocksPerCe = 0;
  int limitPerPlane = 0;
  int limitPerCe = 0;
  int earlyBadLimit = 0;
  int totalLaterSpec = 0;
  uint32_t totalLaterBad = 0;

  explicit RdtReadout(CMPEngine& engine) : e(engine) {}

  // Sets the code and message and writes the fail section; returns false.
  bool Fail(const std::string& code, const std::string& message);
  // The same and clears the pass flag; the readout goes on.
  void FailVerdict(const std::string& code, const std::string& message);
  // The access key before a log read; its code with 'x' read as 'T'.
  bool Key(bool checkFlag);
  void Report(const std::string& line) { e.WriteReport(line, true); }
  // "<root>\RDT\<kind>" and "<that>\<kind>_<serial>_<slot>.csv".
  std::string CsvFolder(const char* kind) const;
  std::string CsvPath(const char* kind) const;
  // The first line of every CSV file.
  std::string CsvHeader() const;
  // Reads `sectors` of a log in chunks of 128 sectors with the log's vendor read
  // (kind 0 temperature, 1 bad-block, 2 DRAM, kSpecialLog); "I_T51" on failure.
  static constexpr int kSpecialLog = 3;
  bool ReadLog(int kind, uint32_t sectors, std::vector<uint8_t>& log, const char* failMessage);

  // Phases.
  bool TemperaturePhase();
  bool SpecialPhase();
  void SpecValues();
  bool BadBlockPhase();
  bool DramPhase();
  bool ClosingChecks();
};
