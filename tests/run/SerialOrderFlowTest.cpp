// Serial numbers on a simulated MP line follow slot order: the same mixed line
// gives every slot the same serial and the same info block on every run and on
// any number of pool threads, and the serials stay distinct. In a loop run a slot
// that finds its socket empty steps out of the order there, so the slots above it
// draw without waiting for its cap.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/formats/InfoBlockRules.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/SystemFacts.h"
#include "run/LineFlowFixture.h"
#include "run/SerialDrawOrder.h"

namespace {

using linetest::LineFlowFixture;
using linetest::LineText;
using linetest::LoopEnd;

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
  std::string verdict;
  std::string code;
  std::string serial;              // the serial the slot drew ("" when it drew none)
  std::vector<uint8_t> infoBlock;  // the drive's info block after the pass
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

  // One MP pass of a fresh line of `slotCount` slots with a fresh log folder
  // (reports) and serial counter, on `threads` pool threads (0: one per slot). A
  // loop run when `loopEndMs` is given: the loop check is ticked and cleared at
  // that point (LoopEnd).
  std::map<int, SlotSerial> Work(unsigned threads, int slotCount = kSlots, const char* faults = kFaults,
                                 uint64_t loopEndMs = 0) {
    // A laid-out folder goes on with its counter: drop it, and the log folder, so
    // the folder is laid out afresh.
    std::filesystem::remove_all(std::filesystem::path(dir_.path()) / ("WO0001_" + plat::ComputerName()));
    std::filesystem::remove(std::filesystem::path(dir_.path()) / "drive_c" / "SATA_Setting.ini");
    Prepare("MP", kStationMP, false, slotCount);
    simtest::SimTestLine line(LineText(slotCount, false, "boot", faults));
    std::vector<PassSlot> slots;
    for (int n = 1; n <= slotCount; ++n) slots.push_back({n, line.slot(n).DriveNumber()});
    CStationPass pass(slots, laid_.logFolder);
    pass.SetThreadCount(threads);
    std::unique_ptr<LoopEnd> loopEnd;
    if (loopEndMs != 0) {
      loopEnd = std::make_unique<LoopEnd>(line.clock(), slotCount, loopEndMs);
      pass.SetLoopCheck(loopEnd->Check());
    }
    EXPECT_TRUE(pass.Run());
    if (loopEnd) { EXPECT_FALSE(loopEnd->GaveUp()) << "a slot's worker ended before the end of the loop run"; }
    std::map<int, SlotSerial> out;
    for (const auto& o : pass.Outcomes()) {
      SlotSerial& s = out[o.slotNo];
      s.verdict = o.verdict;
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
    // A slot draws once its tester session is open: the empty socket (2) and the
    // drives that fail the session open (3, 5) draw none.
    const bool draws = slot != 2 && slot != 3 && slot != 5;
    EXPECT_EQ(s.serial.empty(), !draws) << "slot " << slot << " " << s.code;
    if (draws) { EXPECT_TRUE(distinct.insert(s.serial).second) << "slot " << slot << " " << s.serial; }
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

// A loop run (each slot goes on watching its socket until the loop check is
// cleared) in which slot 1's socket is empty all along and slot 3's drive is
// pulled just before the slot's first card detect. Both find their socket empty
// at their first look and step out of the serial order there: slots 2, 4 and 5
// draw in slot order without waiting for the cap of the empty slots below them
// (slot 4's drive fails after its draw). The check is cleared once every slot is 90 s into the run, short of the 120 s
// cap; a slot held at the draw until a lower slot's cap could only get there
// after that cap, which leaves a debug line, so no such line may appear. A
// loop worker keeps its pool thread until the check is cleared, so the run needs
// a thread for every slot: one each, or more threads than slots.
TEST_F(SerialOrderFlowTest, EmptySocketsOfALoopRunHoldNoSlotUpAtTheDraw) {
  constexpr int kLoopSlots = 5;
  const char* const faults =
      "[slot 1]\ndrive = empty\n"
      "[slot 3]\nfault = board=0x00 -> remove\n"
      "[slot 4]\nsmart_status = exceeded\n";
  constexpr uint64_t kLoopEndMs = 90'000;
  static_assert(kLoopEndMs < CSerialDrawOrder::kDefaultCapMs);
  const std::string debugFile = dir_.path() + "/debug.txt";
  plat::SetDebugTarget(plat::DebugTarget::File, debugFile);

  const std::map<int, SlotSerial> first = Work(0, kLoopSlots, faults, kLoopEndMs);
  for (const int empty : {1, 3}) {
    EXPECT_EQ(first.at(empty).verdict, "idle") << "slot " << empty;
    EXPECT_EQ(first.at(empty).code, "H_F8") << "slot " << empty << ": no test ran";
    EXPECT_EQ(first.at(empty).serial, "") << "slot " << empty;
  }
  for (const int passed : {2, 5}) {
    EXPECT_EQ(first.at(passed).code, "0_00") << "slot " << passed;
    EXPECT_EQ(InfoBlockSerial(first.at(passed).infoBlock), first.at(passed).serial) << "slot " << passed;
  }
  EXPECT_EQ(first.at(4).verdict, "fail");
  // The drives drew in slot order: their serials rise with the slot.
  EXPECT_FALSE(first.at(2).serial.empty());
  EXPECT_LT(first.at(2).serial, first.at(4).serial);
  EXPECT_LT(first.at(4).serial, first.at(5).serial);

  for (const unsigned threads : {0u, 0u, 8u}) {
    SCOPED_TRACE(threads == 0 ? "one thread a slot" : std::to_string(threads) + " threads");
    const std::map<int, SlotSerial> again = Work(threads, kLoopSlots, faults, kLoopEndMs);
    for (const auto& [slot, s] : first) {
      EXPECT_EQ(again.at(slot).verdict, s.verdict) << "slot " << slot;
      EXPECT_EQ(again.at(slot).code, s.code) << "slot " << slot;
      EXPECT_EQ(again.at(slot).serial, s.serial) << "slot " << slot;
      EXPECT_EQ(again.at(slot).infoBlock, s.infoBlock) << "slot " << slot;
    }
  }
  plat::ResetDebugTarget();
  std::ifstream in(debugFile);
  std::string line, held;
  while (std::getline(in, line)) {
    if (line.find("did not reach the serial-number draw") != std::string::npos) held += line + "\n";
  }
  EXPECT_EQ(held, "") << "slots held past their cap";
}

}  // namespace
