// The settings page's firmware image checks on files made by the image builder:
// every message of the three checks, containers whose counts and places lie, and
// the two "Load" buttons with their file-name rule.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "device/ByteOrder.h"
#include "platform/Paths.h"
#include "ui/settings/FirmwareImageChecks.h"
#include "ui/settings/SettingsFixture.h"

using namespace settings;
using settingstest::SettingsFixture;
using settingstest::SmallImage;

namespace {

// Descrambled image bytes changed, then made into a single-image file again.
std::vector<uint8_t> SingleFile(std::vector<uint8_t> plain) {
  sim::StampFileChecksum(plain);
  sim::ScrambleImageFile(plain);
  return plain;
}

std::vector<uint8_t> Changed(std::vector<uint8_t> plain, const std::function<void(std::vector<uint8_t>&)>& change) {
  change(plain);
  return plain;
}

// A collection changed in its descrambled form, checksum stamped again.
std::vector<uint8_t> ChangedCollection(const std::vector<std::vector<uint8_t>>& images,
                                       const std::function<void(std::vector<uint8_t>&)>& change) {
  std::vector<uint8_t> file = settingstest::CollectionFile({settingstest::ToshibaTlc()}, images);
  sim::ScrambleImageFile(file);
  change(file);
  sim::StampFileChecksum(file);
  sim::ScrambleImageFile(file);
  return file;
}

constexpr size_t kFirstEntry = 48 + 64;  // one flash record

class FirmwareImageChecksTest : public SettingsFixture {
 protected:
  BinCheckResult Check(const std::vector<uint8_t>& file, BinCheckKind kind, BinCheckOptions options = {}) {
    WriteBytes("FW/check.bin", file);
    return CheckBinFile(".\\FW\\check.bin", kind, options);
  }
};

TEST_F(FirmwareImageChecksTest, EveryRuleWithItsMessage) {
  const std::vector<uint8_t> mp = sim::BuildImage(SmallImage());
  const std::vector<uint8_t> rdt = sim::BuildImage(SmallImage(true));
  const uint32_t pram = byteorder::GetBe32(mp.data() + 7);
  const uint32_t normal = byteorder::GetBe32(mp.data() + 14);
  const std::string sizes =
      std::to_string(mp.size() - 512) + " != " + std::to_string(pram + 1) + "+" + std::to_string(normal);
  auto flip = [](size_t at) { return [at](std::vector<uint8_t>& d) { d[at] ^= 0x01; }; };
  std::vector<uint8_t> badSum = SingleFile(mp);
  badSum[1000] ^= 0x40;

  const BinCheckKind MP = BinCheckKind::MpChoice, BURNIN = BinCheckKind::BurnInChoice,
                     RECHECK = BinCheckKind::MpRecheck;
  const BinCheckOptions none{}, velox{true, false}, controller{false, true};
  struct Case {
    const char* name;
    BinCheckKind kind;
    std::vector<uint8_t> file;
    BinCheckOptions options;
    std::string message;  // "" accepted
  };
  const std::string pramFlip = "PRAM Code CHKSUM NOT matched (";
  const Case cases[] = {
      {"single MP image", MP, SingleFile(mp), none, ""},
      {"collection of two", MP, settingstest::CollectionFile({settingstest::ToshibaTlc()}, {mp, mp}), none, ""},
      {"maker tag in capitals", MP,
       ChangedCollection({mp}, [](std::vector<uint8_t>& d) { std::memcpy(d.data() + 8, "VORTEL", 6); }), none, ""},
      {"other maker tag", MP,
       ChangedCollection({mp}, [](std::vector<uint8_t>& d) { std::memcpy(d.data() + 8, "Vortex", 6); }), none,
       "Read MP BIN Code Failed !!!\n"},
      {"checksum", MP, badSum, none, "MP Bin Code Fail"},
      {"55AA", MP, SingleFile(Changed(mp, [](auto& d) { d[511] = 0x00; })), none,
       "Invalid Header(Don't matched 55AA) !!!\nPS-550"},
      {"sizes", MP, SingleFile(Changed(mp, [&](auto& d) { byteorder::PutBe32(d.data() + 7, pram + 1); })), none,
       "Check File Size NOT matched: " + sizes + " !!!\n"},
      {"MP image 512 bytes longer", MP, SingleFile(Changed(mp, [](auto& d) { d.resize(d.size() + 512); })), none,
       "Check File Size NOT matched: "},
      {"PRAM sum", MP, SingleFile(Changed(mp, flip(600))), none, pramFlip},
      {"normal sum", MP, SingleFile(Changed(mp, flip(512 + pram + 10))), none, "Normal Code CHKSUM NOT matched ("},
      {"VeloxMLC required", MP, SingleFile(Changed(mp, [](auto& d) { d[4] = 'M'; })), velox,
       "Load Bin File NOT VeloxMLC FW (M) !!!\n"},
      {"VeloxMLC image", MP, SingleFile(Changed(mp, [](auto& d) { d[4] = 'U'; })), velox, ""},
      {"burn-in image", BURNIN, SingleFile(rdt), controller, ""},
      {"burn-in without RDT mark", BURNIN,
       SingleFile(Changed(rdt, [](auto& d) { std::memcpy(d.data() + 97, "XYZ", 3); })), controller,
       "Invalid BIN Header(XYZ) !!!\nMust Mark RDT"},
      {"RDT mark only with the controller chosen", BURNIN, SingleFile(mp), none, ""},
      {"burn-in image 512 bytes longer", BURNIN, SingleFile(Changed(rdt, [](auto& d) { d.resize(d.size() + 512); })),
       controller, ""},
      {"burn-in image 513 bytes longer", BURNIN, SingleFile(Changed(rdt, [](auto& d) { d.resize(d.size() + 513); })),
       controller, "Check File Size NOT matched: "},
      {"burn-in without 55AA", BURNIN, SingleFile(Changed(rdt, [](auto& d) { d[510] = 0; })), controller, ""},
      {"burn-in PRAM sum", BURNIN, SingleFile(Changed(rdt, flip(600))), controller, "BurnIn FW CHKSUM NOT matched ("},
      {"burn-in checksum", BURNIN, Changed(SingleFile(rdt), flip(900)), controller, "MP Bin Code Fail!!"},
      {"burn-in maker tag", BURNIN,
       ChangedCollection({rdt}, [](std::vector<uint8_t>& d) { std::memcpy(d.data() + 8, "Vortex", 6); }), none,
       "Read BurnIn BIN Code Failed !!!\nBurnIn BIN File: " + plat::ToHostPath(".\\FW\\check.bin")},
      {"re-check: IC type", RECHECK, SingleFile(Changed(mp, [](auto& d) { byteorder::PutBe16(d.data() + 2, 3112); })),
       none, "IC Type on Header NOT 3111 (3112) !!!\n"},
      {"re-check: no size or sum rule", RECHECK, SingleFile(Changed(mp, flip(600))), none, ""},
      {"re-check: 55AA", RECHECK, SingleFile(Changed(mp, [](auto& d) { d[510] = 0; })), none,
       "Invalid Header(Don't matched 55AA) !!!\nPS-0aa"},
      {"re-check: maker tag", RECHECK,
       ChangedCollection({mp}, [](std::vector<uint8_t>& d) { std::memcpy(d.data() + 8, "Vortex", 6); }), none,
       "Read MP BIN Code Failed !!!\nMP BIN File: " + plat::ToHostPath(".\\FW\\check.bin") + "\nNot Security CTL"},
      {"MP empty file",
       MP,
       {},
       none,
       "Read MP BIN Code Failed !!!\nMP BIN File: " + plat::ToHostPath(".\\FW\\check.bin") + "\nNot Security CTL"},
      {"burn-in empty file",
       BURNIN,
       {},
       none,
       "Read BurnIn BIN Code Failed !!!\nBurnIn BIN File: " + plat::ToHostPath(".\\FW\\check.bin")},
  };
  for (const Case& c : cases) {
    const BinCheckResult result = Check(c.file, c.kind, c.options);
    EXPECT_EQ(result.ok, c.message.empty()) << c.name << ": " << result.message;
    if (!c.message.empty()) { EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << c.name << ": " << result.message; }
  }

  // The good image's code sums run far past 16 bits: only their low 16 bits count.
  uint64_t pramTotal = 0;
  for (uint32_t i = 0; i < pram; ++i) pramTotal += mp[512 + i];
  EXPECT_GT(pramTotal, 0xFFFFu);

  const BinCheckResult sized = Check(SingleFile(mp), MP);
  EXPECT_TRUE(sized.sizesKnown);
  EXPECT_EQ(sized.pramCodeSize, pram);
  EXPECT_EQ(sized.normalCodeSize, normal);
  EXPECT_EQ(CheckBinFile(".\\FW\\none.bin", MP, none).message,
            "Open MP Binary File Failed !!\nMP BIN File: " + plat::ToHostPath(".\\FW\\none.bin"));
  EXPECT_EQ(CheckBinFile(".\\FW\\none.bin", BURNIN, none).message,
            "Open BurnIn Binary File Failed !!\nMP BIN File: " + plat::ToHostPath(".\\FW\\none.bin"));
  EXPECT_EQ(CheckBinFile(".\\FW", MP, none).message,
            "Open MP Binary File Failed !!\nMP BIN File: " + plat::ToHostPath(".\\FW"));
}

// Containers whose counts, places and lengths do not fit the file are refused
// with a message by every check, and nothing outside the file is read.
TEST_F(FirmwareImageChecksTest, MalformedContainersAreRefused) {
  const std::vector<uint8_t> mp = sim::BuildImage(SmallImage());
  auto at = [](size_t offset, uint32_t value) {
    return [offset, value](std::vector<uint8_t>& d) { byteorder::PutBe32(d.data() + offset, value); };
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* part;
  };
  const Case cases[] = {
      {"record count past the end", ChangedCollection({mp}, at(4, 0xFFFFFFFFu)), "run past the end of the file"},
      {"image count past the end", ChangedCollection({mp}, at(0, 0x10000000u)), "run past the end of the file"},
      {"no image", ChangedCollection({}, [](std::vector<uint8_t>&) {}), "holds no image"},
      {"entry offset past the end", ChangedCollection({mp}, at(kFirstEntry + 12, 0x7FFFFFF0u)), "runs past the end"},
      {"entry offset and size wrap",
       ChangedCollection({mp},
                         [&](std::vector<uint8_t>& d) {
                           byteorder::PutBe32(d.data() + kFirstEntry + 8, 0x200);
                           byteorder::PutBe32(d.data() + kFirstEntry + 12, 0xFFFFFF00u);
                         }),
       "runs past the end"},
      {"entry shorter than its prefix", ChangedCollection({mp}, at(kFirstEntry + 8, 20)),
       "shorter than its 48-byte prefix"},
      {"image shorter than a header", ChangedCollection({mp}, at(kFirstEntry + 8, 48 + 100)),
       "shorter than its 512-byte header"},
      {"single image shorter than a header", SingleFile(std::vector<uint8_t>(mp.begin(), mp.begin() + 300)),
       "shorter than its 512-byte header"},
      {"file shorter than its checksum", std::vector<uint8_t>(40, 0x5A), "MP Bin Code Fail"},
  };
  for (const Case& c : cases) {
    for (BinCheckKind kind : {BinCheckKind::MpChoice, BinCheckKind::BurnInChoice, BinCheckKind::MpRecheck}) {
      const BinCheckResult result = Check(c.file, kind);
      EXPECT_FALSE(result.ok) << c.name;
      EXPECT_NE(result.message.find(c.part), std::string::npos) << c.name << ": " << result.message;
    }
  }
}

// Random damage to the head, the records, the directory and the length of a
// collection never makes a check read outside the file (run under the address
// sanitizer) and never passes without a message to show when it refuses.
TEST_F(FirmwareImageChecksTest, DamagedCollectionsNeverReadOutsideTheFile) {
  const std::vector<uint8_t> image = sim::BuildImage(SmallImage());
  std::vector<uint8_t> plain = settingstest::CollectionFile({settingstest::ToshibaTlc()}, {image, image});
  sim::ScrambleImageFile(plain);
  const size_t tables = kFirstEntry + 2 * 16;
  std::mt19937 random(20240301);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> damaged = plain;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) damaged[random() % tables] = static_cast<uint8_t>(random());
    if (random() % 3 == 0) damaged.resize(random() % damaged.size());
    sim::StampFileChecksum(damaged);
    for (BinCheckKind kind : {BinCheckKind::MpChoice, BinCheckKind::BurnInChoice, BinCheckKind::MpRecheck}) {
      const BinCheckResult result = CheckBinData(damaged, "damaged.bin", kind, {});
      EXPECT_TRUE(result.ok || !result.message.empty()) << "round " << round;
    }
  }
}

TEST_F(FirmwareImageChecksTest, LoadingTheMpBin) {
  WriteBytes("FW/MP/15002C0002.bin",
             settingstest::CollectionFile({settingstest::MicronMlc()}, {sim::BuildImage(SmallImage())}));
  WriteBytes("FW/MP/MP0002.bin",
             settingstest::CollectionFile({settingstest::MicronMlc()}, {sim::BuildImage(SmallImage())}));
  WriteToolSettings("TestStation=MP\r\n");  // CheckBinFileName 1 by default
  SettingsPageState page = Page();
  page.commandsEnabled = false;

  // Accepted: kept, the flash list rebuilt from it, the commands enabled.
  ASSERT_TRUE(ChooseMpBin(page, std::string(".\\FW\\MP\\15002C0002.bin")));
  EXPECT_EQ(page.mpBinPath, ".\\FW\\MP\\15002C0002.bin");
  EXPECT_EQ(page.flashRows.size(), 2u);
  EXPECT_TRUE(page.commandsEnabled);
  EXPECT_GT(page.pramCodeSize, 0u);
  EXPECT_EQ(boxes_->Count(), 0u);

  // Cancelled with the file-name rule on: the empty name fails, saying the rule;
  // the earlier choice and the commands stay.
  constexpr const char* kRule = "\nThe file name must begin with \"15002C\".";
  EXPECT_FALSE(ChooseMpBin(page, std::nullopt));
  EXPECT_EQ(boxes_->Shown().back().text,
            "File Name is not correct !!\nMP BIN File: " + plat::ToHostPath(".\\FW\\MP\\15002C0002.bin") + kRule);
  EXPECT_EQ(page.mpBinPath, ".\\FW\\MP\\15002C0002.bin");
  EXPECT_TRUE(page.commandsEnabled);

  // A name without "15002C" is refused before the file is read.
  EXPECT_FALSE(ChooseMpBin(page, std::string(".\\FW\\MP\\MP0002.bin")));
  EXPECT_EQ(boxes_->Shown().back().text,
            "File Name is not correct !!\nMP BIN File: " + plat::ToHostPath(".\\FW\\MP\\MP0002.bin") + kRule);
  EXPECT_EQ(page.mpBinPath, ".\\FW\\MP\\15002C0002.bin");
  EXPECT_TRUE(page.commandsEnabled);

  // Without the rule, a cancelled dialog checks the earlier path again.
  WriteToolSettings("TestStation=MP\r\nCheckBinFileName=0\r\n");
  ASSERT_TRUE(ChooseMpBin(page, std::string(".\\FW\\MP\\MP0002.bin")));
  EXPECT_TRUE(ChooseMpBin(page, std::nullopt));
  EXPECT_EQ(page.mpBinPath, ".\\FW\\MP\\MP0002.bin");
  page.mpBinPath.clear();
  EXPECT_FALSE(ChooseMpBin(page, std::nullopt));
  EXPECT_EQ(boxes_->Shown().back().text, "Open MP Binary File Failed !!\nMP BIN File: ");

  // A rejected file after a good one: message; the good one and the commands stay.
  WriteBytes("FW/MP/bad.bin", SingleFile(Changed(sim::BuildImage(SmallImage()), [](auto& d) { d[511] = 0; })));
  ASSERT_TRUE(ChooseMpBin(page, std::string(".\\FW\\MP\\MP0002.bin")));
  page.flashRows.resize(1);
  EXPECT_FALSE(ChooseMpBin(page, std::string(".\\FW\\MP\\bad.bin")));
  EXPECT_EQ(page.mpBinPath, ".\\FW\\MP\\MP0002.bin");
  EXPECT_TRUE(page.commandsEnabled);
  EXPECT_EQ(page.flashRows.size(), 1u);  // the list is not rebuilt from a rejected file
}

TEST_F(FirmwareImageChecksTest, LoadingTheBurnInBinAndTheRecheck) {
  SettingsPageState page = Page();
  page.controllerSelected = true;
  page.commandsEnabled = false;
  const size_t rows = page.flashRows.size();
  ASSERT_TRUE(ChooseBurnInBin(page, std::string(settingstest::kBurnInBin)));
  EXPECT_EQ(page.burnInBinPath, settingstest::kBurnInBin);
  EXPECT_TRUE(page.commandsEnabled);  // enabled before the dialog, nothing more
  EXPECT_EQ(page.flashRows.size(), rows);

  EXPECT_FALSE(ChooseBurnInBin(page, std::string(settingstest::kMpBin)));  // no RDT mark
  EXPECT_EQ(page.burnInBinPath, settingstest::kBurnInBin);                 // the accepted one stays
  EXPECT_TRUE(page.commandsEnabled);

  // The re-check shows its message and changes nothing.
  WriteBytes("FW/MP/15002C0001.bin",
             SingleFile(Changed(sim::BuildImage(SmallImage()), [](auto& d) { byteorder::PutBe16(d.data() + 2, 7); })));
  const SettingsPageState before = page;
  EXPECT_FALSE(CheckMPBinFile(page));
  EXPECT_EQ(boxes_->Shown().back().text, "IC Type on Header NOT 3111 (7) !!!\n");
  EXPECT_EQ(page.mpBinPath, before.mpBinPath);
  EXPECT_EQ(page.commandsEnabled, before.commandsEnabled);
}

// A file chosen below the tool folder goes into the recipe relative to it, so the
// recipe still names it when the folder is moved; one elsewhere keeps its path.
TEST_F(FirmwareImageChecksTest, ALoadedFileBelowTheToolFolderIsKeptRelativeToIt) {
  const std::vector<uint8_t> mp =
      settingstest::CollectionFile({settingstest::MicronMlc()}, {sim::BuildImage(SmallImage())});
  WriteBytes("FW/MP/15002C0002.bin", mp);
  testsupport::TempDir elsewhere;
  {
    std::ofstream out(elsewhere.file("15002C0003.bin"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(mp.data()), static_cast<std::streamsize>(mp.size()));
  }
  SettingsPageState page = Page();
  page.controllerSelected = true;
  const struct {
    bool burnIn;
    std::string chosen;  // as the file dialog gives it
    std::string kept;
  } cases[] = {
      {false, dir_.path() + "/FW/MP/15002C0002.bin", ".\\FW\\MP\\15002C0002.bin"},
      {false, dir_.path() + "/FW/MP/../MP/15002C0002.bin", ".\\FW\\MP\\15002C0002.bin"},
      {true, dir_.path() + "/FW/RDT/15002T0001.bin", ".\\FW\\RDT\\15002T0001.bin"},
      {false, ".\\FW\\MP\\15002C0002.bin", ".\\FW\\MP\\15002C0002.bin"},
      {false, elsewhere.file("15002C0003.bin"), elsewhere.file("15002C0003.bin")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    ASSERT_TRUE(c.burnIn ? ChooseBurnInBin(page, c.chosen) : ChooseMpBin(page, c.chosen));
    EXPECT_EQ(c.burnIn ? page.burnInBinPath : page.mpBinPath, c.kept);
  }
  EXPECT_EQ(boxes_->Count(), 0u);
}

}  // namespace
