// A scenario names the firmware image its drive's flash holds (the built-in one or
// an image file): reading the flash back gives that image's normal code, and the
// drive runs the image's firmware after its next start.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/DriveCommand.h"
#include "sim/FirmwareImageBuilder.h"
#include "sim/SimBytes.h"
#include "sim/SimTestLine.h"
#include "support/TempDir.h"

namespace {

// The normal code of a built image: it follows the 512-byte header and the PRAM
// code (a 16 KiB head and the sections).
std::vector<uint8_t> NormalCode(const sim::FirmwareImageSpec& spec) {
  const std::vector<uint8_t> image = sim::BuildImage(spec);
  size_t pram = 0x4000;
  for (const auto& section : spec.sections) pram += section.length;
  return std::vector<uint8_t>(image.begin() + 512 + static_cast<std::ptrdiff_t>(pram), image.end());
}

// Reads the flash back as the verify does (burner only): the head after seeding it,
// then the blocks of 128 sectors and the rest.
void ExpectFlashHolds(simtest::SimTestLine& line, const std::vector<uint8_t>& normal) {
  CDriveCommand cmd(line.slot(1).DriveNumber(), line.Mode());
  ASSERT_EQ(cmd.AP_Key(true), 1);
  ASSERT_TRUE(cmd.Vender_Send_Seed(normal.data(), 32));
  std::vector<uint8_t> back(0x10000);
  ASSERT_TRUE(cmd.ISPVerifyFlash(back.data(), 32, 0, 0));
  EXPECT_EQ(0, std::memcmp(back.data(), normal.data(), 0x4000)) << "head";
  const size_t data = normal.size() - 0x4000;
  for (size_t k = 0; k * 0x10000 < data; ++k) {
    const size_t n = std::min<size_t>(0x10000, data - k * 0x10000);
    ASSERT_TRUE(cmd.ISPVerifyFlash(back.data(), static_cast<uint32_t>(n / 512), static_cast<uint32_t>(k), 1));
    EXPECT_EQ(0, std::memcmp(back.data(), normal.data() + 0x4000 + k * 0x10000, n)) << "block " << k;
  }
}

TEST(FlashImageTest, BuiltInImageIsInTheFlash) {
  simtest::SimTestLine line("[line]\nslots = 1\n[slot 1]\nstate = burner\nfw_name = SBFM1.07\nflash_image = builtin\n");
  sim::FirmwareImageSpec spec;
  spec.name = "SBFM1.07";
  ExpectFlashHolds(line, NormalCode(spec));
  const sim::DriveState& d = line.slot(1).Drive().State();
  EXPECT_TRUE(d.flashFirmwareValid);
  EXPECT_EQ(d.flashFirmwareKind, sim::CodeState::Production);
}

// A file beside the scenario (relative names lie in the scenario's folder): the
// flash holds its normal code and the drive runs its firmware after a start.
TEST(FlashImageTest, ImageFileBesideTheScenario) {
  testsupport::TempDir dir;
  sim::FirmwareImageSpec spec;
  spec.name = "RDTS2.10";
  spec.rdt = true;
  spec.normalDataBytes = 0x10000 * 2 + 512 * 3;  // two whole blocks and a rest
  std::filesystem::create_directories(dir.file("fw"));
  const std::vector<uint8_t> file = sim::BuildSingleImageFile(spec);
  std::ofstream(dir.file("fw/rdt.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  std::ofstream(dir.file("line.ini")) << "[line]\nslots = 1\n[slot 1]\nstate = burner\nflash_image = fw/rdt.bin\n";
  sim::Scenario scenario;
  std::string error;
  ASSERT_TRUE(sim::LoadScenarioFile(dir.file("line.ini"), scenario, error)) << error;
  simtest::SimTestLine line(scenario, simtest::LineKind::Tester);
  ExpectFlashHolds(line, NormalCode(spec));

  CDriveCommand cmd(line.slot(1).DriveNumber(), line.Mode());
  ASSERT_TRUE(cmd.PowerResetCard(35, 0, 0, true));
  line.clock().Advance(2'000);
  ASSERT_EQ(cmd.AP_Key(true), 1);
  uint8_t reply[16] = {};
  ASSERT_TRUE(cmd.GetICFWName(reply));
  EXPECT_EQ(sim::GetAtaText(reply, 8), "RDTS2.10");
}

TEST(FlashImageTest, UnusableImagesAreRefusedWithTheLine) {
  testsupport::TempDir dir;
  std::ofstream(dir.file("text.bin")) << std::string(4096, 'x');
  struct Case {
    std::string value;
    const char* expected;
  } cases[] = {
      {"missing.bin", "line 2: flash_image cannot read"},
      {"text.bin", "line 2: flash_image text.bin is not a firmware image"},
  };
  for (const Case& c : cases) {
    sim::Scenario scenario;
    std::string error;
    EXPECT_FALSE(sim::ParseScenario("[slot 1]\nflash_image = " + c.value + "\n", scenario, error, dir.path()));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

}  // namespace
