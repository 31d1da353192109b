// The saved simulated line: its bytes (golden), a save and load that keeps every
// drive as it left the station, saved files that do not fit the line refused with
// their reason, and the program's line that keeps its drives in the tool folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TransportRegistry.h"
#include "sim/BbtRegion.h"
#include "sim/FirmwareImageBuilder.h"
#include "sim/LineState.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"
#include "sim/SimTransportFactory.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using simtest::SimTestLine;

std::string HexDump(const std::vector<uint8_t>& bytes) {
  std::string text;
  char line[96];
  for (size_t at = 0; at < bytes.size(); at += 16) {
    int n = std::snprintf(line, sizeof line, "%06zx ", at);
    for (size_t i = at; i < at + 16 && i < bytes.size(); ++i)
      n += std::snprintf(line + n, sizeof line - n, " %02x", bytes[i]);
    text += line;
    text += '\n';
  }
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bytes of a HexDump text (each line an offset, then bytes).
std::vector<uint8_t> FromHexDump(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;  // the offset
    while (words >> word) bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  }
  return bytes;
}

void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(FERRO_SOURCE_DIR) + "/tests/sim/golden/" + name;
  if (std::getenv("FERRO_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return;
  }
  EXPECT_EQ(text, ReadFile(path)) << name;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// One small drive with a little of every kind of state, set as it stands.
constexpr const char* kGoldenScenario =
    "[line]\nname = golden\nslots = 1\nmode = tester\n"
    "[slot 1]\nstate = boot\nce_count = 1\nchannels = 1\nplanes = 1\nblocks_per_die = 64\n"
    "pages_per_block = 4\npage_kb = 2\ncapacity_gb = 1\n";

void GiveGoldenState(sim::DriveState& d) {
  d.HoldFlashFirmware('M', "SBFM1.03");
  d.serial = "QXSIM0000001";
  d.model = "QX7310 GOLD";
  d.burnInMarks = 0x30;
  d.securityWord = 0x0003;
  d.infoPages[0] = Bytes({'V', 'o', 'r', 't', 'e', 'l'});
  d.infoCode = Bytes({1, 2, 3});
  d.efuse.jtagDisabled = true;
  d.efuse.cutsAccepted = 1;
  d.bbt.built = true;
  d.bbt.header = Bytes({'D', 'B', 'T', 'P'});
  d.bbt.area = Bytes({0x80, 0, 0x40, 0});
  d.bbt.recordSector = 1;
  d.bbt.marks[(2ull << 32) | 7] = 0x30;
  const std::vector<uint8_t> sector(512, 0xA5);
  d.userData.Write(100, 1, sector.data());
  d.features.rdtParameters = Bytes({9, 9});
  d.features.flashHead = Bytes({'H'});
  d.features.flashImage[0] = Bytes({0xAA, 0xBB});
  d.features.erases = 2;
  d.burnIn.temperature = Bytes({0x11, 0x22});
  d.burnIn.infoAt = 0;
  d.burnInRun.planned = true;
  d.burnInRun.finished = true;
  d.starts = 3;
}

TEST(LineStateTest, SavedBytesAreTheGoldenForm) {
  SimTestLine line(kGoldenScenario);
  GiveGoldenState(line.slot(1).Drive().State());
  const std::vector<uint8_t> saved = sim::SaveLineState(line.line());
  ASSERT_GE(saved.size(), sim::kLineStateHeaderBytes);
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 8), "FERROSIM");
  ExpectGolden("line-state-v2.hex", HexDump(saved));
}

// Three slots: a drive that went through a burn-in and an MP on production
// firmware, one whose burn-in is still running when the pass ends, and an empty
// socket; on tester boards and on bridges.
constexpr const char* kThreeSlots =
    "[line]\nname = three\nslots = 3\nmode = auto\n"
    "[defaults]\nce_count = 2\nblocks_per_die = 256\npages_per_block = 16\npage_kb = 4\ncapacity_gb = 1\n"
    "[slot 1]\nburnin = finished\n"
    "[slot 2]\nstate = burnin\nburnin = run\nburnin_ms = 600000\n"
    "[slot 3]\ndrive = empty\n";

TEST(LineStateTest, ALineLoadedFromItsSaveHoldsTheSameDrives) {
  for (bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "bridges" : "tester boards");
    std::vector<uint8_t> saved;
    std::vector<uint8_t> pattern(4 * 512);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7);
    {
      SimTestLine line(kThreeSlots, u2a);
      sim::DriveState& d = line.slot(1).Drive().State();
      d.serial = "QXSIM7310001";
      d.infoPages[0] = std::vector<uint8_t>(1024, 0x5A);
      d.infoPages[1] = std::vector<uint8_t>(512, 0x01);
      d.userData.Write(0, 4, pattern.data());
      d.userData.Write(4, 4, pattern.data());  // one run of two periods
      d.userData.Write(1000, 4, pattern.data());
      d.efuse.uartDisabled = true;
      d.features.erases = 3;
      d.features.maxAddress = 123456;
      sim::EnsureBbtRegion(d);
      d.bbt.area[5] = 0x80;
      d.HoldFlashFirmware('M', "SBFM1.04");
      d.features.flashHead = std::vector<uint8_t>(16384, 0x33);
      d.features.flashImage[0] = std::vector<uint8_t>(65536, 0x44);
      d.features.flashImage[1] = std::vector<uint8_t>(65536, 0x44);
      // Slot 2's burn-in begins at its start and is running when the pass ends: the
      // board starts the drive with its card power, the bridge when the line is built.
      if (!u2a) line.slot(2).Drive().Restart();
      line.clock().Advance(5000);
      ASSERT_TRUE(line.slot(2).Drive().State().burnInRun.running);
      saved = sim::SaveLineState(line.line());
    }
    SimTestLine again(kThreeSlots, u2a);
    std::string error;
    ASSERT_TRUE(sim::RestoreLineState(again.line(), saved, error)) << error;
    EXPECT_EQ(sim::SaveLineState(again.line()), saved) << "saved again, the same bytes";

    const sim::DriveState& d = again.slot(1).Drive().State();
    EXPECT_EQ(d.serial, "QXSIM7310001");
    EXPECT_EQ(d.infoPages.at(0), std::vector<uint8_t>(1024, 0x5A));
    std::vector<uint8_t> read(8 * 512);
    d.userData.Read(0, 8, read.data());
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), read.begin() + 4 * 512));
    d.userData.Read(1000, 4, read.data());
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), read.begin()));
    EXPECT_EQ(d.userData.Runs(), 2u);
    EXPECT_EQ(d.userData.Patterns(), 1u) << "one pattern, shared as it was";
    EXPECT_TRUE(d.efuse.uartDisabled);
    EXPECT_EQ(d.features.erases, 3);
    EXPECT_EQ(d.features.maxAddress, 123456u);
    EXPECT_TRUE(d.bbt.built);
    EXPECT_EQ(d.bbt.area[5], 0x80);
    EXPECT_EQ(d.burnInMarks, 0x30);
    EXPECT_FALSE(d.burnIn.temperature.empty());
    EXPECT_EQ(d.features.flashImage.size(), 2u);
    // It arrives on the firmware its flash holds, locked, with no session of before.
    EXPECT_EQ(d.code, sim::CodeState::Production);
    EXPECT_EQ(d.productionName, "SBFM1.04");
    EXPECT_FALSE(d.unlocked);

    // The burn-in that was running lost its power when the drive left.
    const sim::BurnInRun& run = again.slot(2).Drive().State().burnInRun;
    EXPECT_TRUE(run.interrupted);
    EXPECT_FALSE(run.running);
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(again.slot(2).Drive().State().burnInMarks, 0x20) << "only the start mark";
    EXPECT_FALSE(again.slot(2).Drive().State().burnIn.temperature.empty()) << "its logs as far as the run got";
    EXPECT_EQ(again.slot(2).Drive().State().starts, u2a ? 1u : 2u) << "built, then restarted by the board";
    EXPECT_FALSE(again.slot(3).Drive().State().present);
  }
}

// Firmware many drives hold takes its bytes once in the file, and once in memory
// when the drives are restored; a drive given other firmware afterwards changes
// only its own.
TEST(LineStateTest, AnImageManyDrivesHoldIsSavedAndRestoredOnce) {
  const char* scenario = "[line]\nname = many\nslots = 8\n[defaults]\nce_count = 1\ncapacity_gb = 1\n";
  SimTestLine line(scenario);
  for (int n = 1; n <= 8; ++n) line.slot(n).Drive().State().features.flashImage[0] = std::vector<uint8_t>(65536, 0x77);
  const std::vector<uint8_t> saved = sim::SaveLineState(line.line());
  EXPECT_GT(saved.size(), 65536u);
  EXPECT_LT(saved.size(), 2 * 65536u);

  SimTestLine again(scenario);
  std::string error;
  ASSERT_TRUE(sim::RestoreLineState(again.line(), saved, error)) << error;
  const auto& first = again.slot(1).Drive().State().features.flashImage;
  ASSERT_EQ(first.count(0), 1u);
  EXPECT_EQ(first.at(0), std::vector<uint8_t>(65536, 0x77));
  for (int n = 2; n <= 8; ++n) {
    const auto& image = again.slot(n).Drive().State().features.flashImage;
    ASSERT_EQ(image.count(0), 1u) << n;
    EXPECT_TRUE(image.at(0).SharesWith(first.at(0))) << "slot " << n << " holds a copy of its own";
  }
  again.slot(2).Drive().State().features.flashImage[0].assign(size_t{65536}, uint8_t{0x55});
  EXPECT_EQ(again.slot(2).Drive().State().features.flashImage.at(0), std::vector<uint8_t>(65536, 0x55));
  EXPECT_EQ(first.at(0), std::vector<uint8_t>(65536, 0x77)) << "another drive's firmware changed slot 1's";
}

// The payload of a saved file with one field appended, its header mended so that
// only the field is wrong.
std::vector<uint8_t> WithField(std::vector<uint8_t> file, uint16_t tag, const std::vector<uint8_t>& value) {
  const uint8_t head[6] = {
      static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(value.size()), 0, 0, 0};
  file.insert(file.end(), head, head + 6);
  file.insert(file.end(), value.begin(), value.end());
  const uint32_t length = static_cast<uint32_t>(file.size() - sim::kLineStateHeaderBytes);
  const uint32_t crc = sim::ImageCrc32(file.data() + sim::kLineStateHeaderBytes, length);
  for (int i = 0; i < 4; ++i) {
    file[12 + i] = static_cast<uint8_t>(length >> (8 * i));
    file[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  return file;
}

TEST(LineStateTest, ASaveThatDoesNotFitIsRefusedAndChangesNothing) {
  std::vector<uint8_t> saved;
  {
    SimTestLine line(kThreeSlots);
    line.slot(1).Drive().State().serial = "SAVEDSERIAL";
    saved = sim::SaveLineState(line.line());
  }
  auto edited = [&](auto change) {
    std::vector<uint8_t> copy = saved;
    change(copy);
    return copy;
  };
  const std::string otherGeometry = std::string(kThreeSlots) + "[slot 1]\nce_count = 4\n";
  const std::string otherName = "[line]\nname = four\nslots = 3\nmode = auto\n";
  const std::string moreSlots = "[line]\nname = three\nslots = 4\nmode = auto\n";
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    std::string scenario;
    bool u2a;
    const char* says;
  } cases[] = {
      {"empty file", {}, kThreeSlots, false, "not a saved simulated line"},
      {"another magic", edited([](auto& f) { f[0] = 'X'; }), kThreeSlots, false, "not a saved simulated line"},
      {"a later version", edited([](auto& f) { f[8] = 3; }), kThreeSlots, false, "version 3"},
      {"the first version",
       FromHexDump(ReadFile(std::string(FERRO_SOURCE_DIR) + "/tests/sim/golden/line-state-v1.hex")), kGoldenScenario,
       false, "saved in version 1 of the form; this program reads version 2"},
      {"cut short", edited([](auto& f) { f.erase(f.end() - 10, f.end()); }), kThreeSlots, false, "damaged"},
      {"a changed byte", edited([](auto& f) { f[f.size() / 2] ^= 0x10; }), kThreeSlots, false, "damaged"},
      {"an unknown field", WithField(saved, 0x0077, {1}), kThreeSlots, false, "0x0077"},
      {"another scenario", saved, otherName, false, "\"three\" (3 slots, tester mode), not \"four\""},
      {"more slots", saved, moreSlots, false, "not \"three\" (4 slots"},
      {"another transport", saved, kThreeSlots, true, "not \"three\" (3 slots, u2a mode)"},
      {"another flash", saved, otherGeometry, false, "slot 1: the saved drive's flash (2 CEs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimTestLine line(c.scenario, c.u2a);
    const std::string before = line.slot(1).Drive().State().serial;
    std::string error;
    EXPECT_FALSE(sim::RestoreLineState(line.line(), c.file, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(line.slot(1).Drive().State().serial, before) << "the line is as it was built";
  }
}

// The program's line: loaded from the tool folder when the transport is made,
// saved when a pass ends, refused (no line at all) when it does not fit.
TEST(LineStateTest, TheProgramsLineKeepsItsDrivesInTheToolFolder) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  std::ofstream(dir.file("two.ini")) << "[line]\nname = two\nslots = 2\nmode = tester\n";
  testsupport::ScopedEnv scenario("FERRO_SIMSCENARIO", dir.file("two.ini"));
  testsupport::ScopedEnv transport("FERRO_TRANSPORT", "sim");
  testsupport::ScopedEnv sysfs("FERRO_SYSFSROOT", dir.file("sys"));
  sim::RegisterSimTransport();
  const std::string stateFile = dir.file(sim::kLineStateFileName);
  EXPECT_EQ(std::filesystem::path(sim::LineStatePath()), std::filesystem::path(stateFile));

  ASSERT_TRUE(plat::InstallConfiguredTransport());
  ASSERT_NE(sim::ActiveSimLine(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(stateFile)) << "nothing saved before a pass ended";
  sim::ActiveSimLine()->Slot(2).Drive().State().serial = "KEPT0002";
  plat::CurrentTransport()->PassEnded();
  ASSERT_TRUE(std::filesystem::exists(stateFile));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string()[0], '.') << "no temporary file left: " << entry.path();
  plat::SetTransport(nullptr);

  ASSERT_TRUE(plat::InstallConfiguredTransport());
  ASSERT_NE(sim::ActiveSimLine(), nullptr);
  EXPECT_EQ(sim::ActiveSimLine()->Slot(2).Drive().State().serial, "KEPT0002");
  plat::SetTransport(nullptr);

  // The folder's drives belong to the two-slot line: a three-slot line is not built.
  const std::string before = ReadFile(stateFile);
  std::ofstream(dir.file("two.ini")) << "[line]\nname = two\nslots = 3\nmode = tester\n";
  EXPECT_FALSE(plat::InstallConfiguredTransport());
  EXPECT_EQ(sim::ActiveSimLine(), nullptr);
  EXPECT_TRUE(sim::SavedLineRefused());
  EXPECT_NE(sim::SimLineError().find("does not fit"), std::string::npos) << sim::SimLineError();
  EXPECT_EQ(ReadFile(stateFile), before) << "the saved line is left as it was";
  plat::SetTransport(nullptr);
}

}  // namespace
