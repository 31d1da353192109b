// Serial numbers on a simulated MP line follow slot order: the same mixed line
// gives every slot the same serial and the same info block on every run and on
// any number of pool threads, and the serials stay distinct.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/InfoBlockLayout.h"
#include "run/LineFlowFixture.h"

namespace {

using linetest::LineFlowFixture;
using linetest::LineText;

constexpr int kSlots = 8;

// Drives that fail before the info block is written, after it, and not at all.
const char* const kFaults =
    "[slot 2]\ndrive = empty\n"
    "[slot 3]\nkey_refused = yes\n"
    "[slot 5]\nshort = 5v\n"
    "[slot 7]\nsmart_status = exceeded\n";

// The serial field of an info block (ATA order: the bytes of each pair swapped).
std::string InfoBlockSerial(const std::vector<uint8_t>& block) {
  std::string text;
  if (block.size() < infoblock::kSerial + infoblock::kSerialLength) return text;
  for (size_t i = 0; i < infoblock::kSerialLength; i += 2) {
    text += static_cast<char>(block[infoblock::kSerial + i + 1]);
    text += static_cast<char>(block[infoblock::kSerial + i]);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

struct SlotSerial {
  std::string code;
  std::string serial;                // the serial the slot drew ("" when it drew none)
  std::vector<uint8_t> infoBlock;    // the drive's info block after the pass
};

class SerialOrderFlowTest : public LineFlowFixture {
 protected:
  // The last serial the slot's report says it drew.
  std::string DrawnSerial(int slot) {
    const std::string marker = "Serial Number write to infoblock: ";
    std::string serial;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.size() < 12 || name.compare(name.size() - 11, 11, "_Report.txt") != 0) continue;
      if (name.find("_" + std::to_string(slot) + "_Report.txt") == std::string::npos) continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        const size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        serial = line.substr(at + marker.size());
        while (!serial.empty() && (serial.back() == '\r' || serial.back() == ' ')) serial.pop_back();
      }
    }
    return serial;
  }

  // One MP pass of a fresh line and a fresh serial counter on `threads` pool
  // threads (0: one per slot).
  std::map<int, SlotSerial> Work(unsigned threads) {
    Prepare("MP", kStationMP, false, kSlots);
    std::filesystem::remove_all(std::filesystem::path(dir_.path()) / "WO0001_PC");
    simtest::SimTestLine line(LineText(kSlots, false, "boot", kFaults));
    std::vector<PassSlot> slots;
    for (int n = 1; n <= kSlots; ++n) slots.push_back({n, line.slot(n).DriveNumber()});
    CStationPass pass(slots, laid_.logFolder);
    pass.SetThreadCount(threads);
    EXPECT_TRUE(pass.Run());
    std::map<int, SlotSerial> out;
    for (const auto& o : pass.Outcomes()) {
      SlotSerial& s = out[o.slotNo];
      s.code = o.code;
      s.serial = DrawnSerial(o.slotNo);
      const auto& pages = line.slot(o.slotNo).Drive().State().infoPages;
      if (auto it = pages.find(0); it != pages.end()) s.infoBlock = it->second;
    }
    return out;
  }
};

TEST_F(SerialOrderFlowTest, EachSlotGetsTheSameSerialOnEveryRunAndThreadCount) {
  const std::map<int, SlotSerial> first = Work(0);
  std::set<std::string> distinct;
  for (const auto& [slot, s] : first) {
    // Every slot of an MP pass draws, the empty socket too (the draw comes first).
    EXPECT_FALSE(s.serial.empty()) << "slot " << slot << " " << s.code;
    EXPECT_TRUE(distinct.insert(s.serial).second) << "slot " << slot << " " << s.serial;
  }
  for (const int passed : {1, 4, 6, 8}) {
    EXPECT_EQ(first.at(passed).code, "0_00") << "slot " << passed;
    EXPECT_EQ(InfoBlockSerial(first.at(passed).infoBlock), first.at(passed).serial) << "slot " << passed;
  }
  EXPECT_EQ(first.at(7).code, "F_x26");
  for (const unsigned threads : {0u, 0u, 1u, 3u}) {
    SCOPED_TRACE(threads == 0 ? "one thread a slot" : std::to_string(threads) + " threads");
    const std::map<int, SlotSerial> again = Work(threads);
    for (const auto& [slot, s] : first) {
      EXPECT_EQ(again.at(slot).code, s.code) << "slot " << slot;
      EXPECT_EQ(again.at(slot).serial, s.serial) << "slot " << slot;
      EXPECT_EQ(again.at(slot).infoBlock, s.infoBlock) << "slot " << slot;
    }
  }
}

}  // namespace
