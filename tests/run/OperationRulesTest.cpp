// The station operations' pure rules: erase types, capacity checks, identity
// texts and pass texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "run/OperationRules.h"

namespace {

using namespace oprules;

TEST(OperationRulesTest, EraseTypeTextReadAsTwoHexadecimalDigits) {
  const struct {
    const char* text;
    bool set, valid;
    uint8_t type;
  } cases[] = {
      {"", false, true, 0},     {"   ", false, true, 0}, {"11", true, true, 0x11},  {" 1F ", true, true, 0x1F},
      {"0b", true, true, 0x0B}, {"0", true, true, 0},    {"1F2", true, true, 0x1F},  // only the first two digits count
      {"G1", false, false, 0},  {"1G", false, false, 0}, {"-1", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    bool valid = false;
    const auto type = ParseEraseType(c.text, valid);
    EXPECT_EQ(valid, c.valid);
    ASSERT_EQ(type.has_value(), c.set);
    if (c.set) { EXPECT_EQ(*type, c.type); }
  }
}

TEST(OperationRulesTest, RdtCapacityLiesAboveAllButOneCeAndUpToAllCes) {
  // 4 CEs of 16384 MB: lower 48, upper 64.
  EXPECT_TRUE(RdtCapacityFits(64, 4, 16384));
  EXPECT_TRUE(RdtCapacityFits(49, 4, 16384));
  EXPECT_FALSE(RdtCapacityFits(65, 4, 16384));
  EXPECT_FALSE(RdtCapacityFits(48, 4, 16384));
}

TEST(OperationRulesTest, MpCapacityAgainstTheSettings) {
  EXPECT_EQ(IdemaMegabytes(128), 122104u);  // 250,069,680 sectors
  const uint64_t mib = 1024 * 1024;
  struct Case {
    const char* name;
    MpCapacityInputs in;
    uint32_t capacityMB;
    bool fits;
  };
  MpCapacityInputs fromDrive;
  fromDrive.usePartialSize = true;  // no size from the flash: the drive's own
  fromDrive.driveBytes = 122104 * mib;
  auto with = [](MpCapacityInputs in, auto change) {
    change(in);
    return in;
  };
  const Case cases[] = {
      {"Capacity 128 matches", with(fromDrive, [](auto& i) { i.capacity = "128"; }), 122104, true},
      {"Capacity 128, one MB less",
       with(fromDrive,
            [&](auto& i) {
              i.capacity = "128";
              i.driveBytes = 122103 * mib;
            }),
       122103, false},
      {"default is no check", with(fromDrive, [](auto& i) { i.capacity = "default"; }), 122104, true},
      {"auto capacity skips the check",
       with(fromDrive,
            [](auto& i) {
              i.capacity = "120";
              i.autoCapacity = true;
            }),
       122104, true},
      {"SSDSizePercent scales the expected size",
       with(fromDrive,
            [](auto& i) {
              i.capacity = "128";
              i.sizePercent = "0.5";
            }),
       122104, false},
      // With the percent a size of G GB is G x percent x 2,097,152 sectors, as the info
      // block sizes the drive: 60 GB at 90 % is 55,296 MB, not the IDEMA size's 90 %.
      {"SSDSizePercent sizes Capacity as the info block does",
       with(fromDrive,
            [&](auto& i) {
              i.capacity = "60";
              i.sizePercent = "0.9";
              i.driveBytes = 55296 * mib;
            }),
       55296, true},
      {"SSDSizePercent: not the IDEMA size's percent",
       with(fromDrive,
            [&](auto& i) {
              i.capacity = "60";
              i.sizePercent = "0.9";
              i.driveBytes = 51516 * mib;
            }),
       51516, false},
      {"SSDSizePercent sizes the limits alike",
       with(fromDrive,
            [&](auto& i) {
              i.sizePercent = "0.9";
              i.maxCapacity = 60;
              i.minCapacity = 60;
              i.driveBytes = 55296 * mib;
            }),
       55296, true},
      {"MaxCapacity 0 switches the limits off",
       with(fromDrive,
            [](auto& i) {
              i.maxCapacity = 0;
              i.minCapacity = 500;
            }),
       122104, true},
      {"MaxCapacity below MinCapacity switches them off",
       with(fromDrive,
            [](auto& i) {
              i.maxCapacity = 100;
              i.minCapacity = 200;
            }),
       122104, true},
      {"above MaxCapacity",
       with(fromDrive,
            [](auto& i) {
              i.maxCapacity = 120;
              i.minCapacity = 64;
            }),
       122104, false},
      {"within the limits",
       with(fromDrive,
            [](auto& i) {
              i.maxCapacity = 128;
              i.minCapacity = 128;
            }),
       122104, true},
      // Flh_Capacity is megabytes of flash; it names a drive that reports no size.
      {"no drive size: flash capacity times 0.8", with(MpCapacityInputs{}, [](auto& i) { i.flashCapacity = 1000; }),
       800, true},
      {"no drive size: halved flash capacity",
       with(MpCapacityInputs{},
            [](auto& i) {
              i.flashCapacity = 1000;
              i.halveFlash = true;
            }),
       400, true},
      {"the drive's own size over the flash capacity",
       with(MpCapacityInputs{},
            [&](auto& i) {
              i.flashCapacity = 65536;
              i.driveBytes = 57241 * mib;
              i.capacity = "60";
            }),
       57241, true},
      {"SetSSDSize takes the logical size",
       with(MpCapacityInputs{},
            [](auto& i) {
              i.setSsdSize = "0";
              i.logicalSectors = 250069680;
              i.flashCapacity = 1;
            }),
       122104, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MpCapacityResult r = CheckMpCapacity(c.in);
    EXPECT_EQ(r.capacityMB, c.capacityMB);
    EXPECT_EQ(r.fits, c.fits);
  }
}

// Drives of 32 GB to 7,680 GB, each the IDEMA size of its nominal capacity and
// reporting it as its disk size, with the flash capacity the recipe holds in MB:
// Capacity set to the nominal size passes and one more GB fails; a MaxCapacity /
// MinCapacity pair around it passes and one that leaves it out fails. The sizes
// above 2,199 GB have more sectors than 32 bits hold.
TEST(OperationRulesTest, MpCapacityOfDrivesFrom32GbTo7680Gb) {
  const struct {
    uint64_t gigabytes;
    uint64_t megabytes;  // the IDEMA size in MB
  } drives[] = {
      {32, 30533},    {60, 57241},     {64, 61057},     {128, 122104},   {256, 244198},   {512, 488386},
      {1000, 953869}, {2000, 1907729}, {2199, 2097547}, {2200, 2098500}, {4000, 3815447}, {7680, 7325650},
  };
  for (const auto& d : drives) {
    SCOPED_TRACE(std::to_string(d.gigabytes) + " GB");
    EXPECT_EQ(IdemaMegabytes(d.gigabytes), d.megabytes);
    MpCapacityInputs drive;
    drive.driveBytes = (97696368 + 1953504 * (d.gigabytes - 50)) * 512;
    drive.flashCapacity = static_cast<uint32_t>(d.gigabytes * 1024 * 1024 / 1000);
    const std::string g = std::to_string(d.gigabytes);
    const std::string next = std::to_string(d.gigabytes + 1);
    const struct {
      const char* name;
      std::string capacity;
      int maxCapacity, minCapacity;
      bool fits;
    } rules[] = {
        {"no rule", "", 0, 0, true},
        {"Capacity its size", g, 0, 0, true},
        {"Capacity one GB more", next, 0, 0, false},
        {"limits around it", "", static_cast<int>(d.gigabytes + 8), static_cast<int>(d.gigabytes - 8), true},
        {"limits of exactly its size", "", static_cast<int>(d.gigabytes), static_cast<int>(d.gigabytes), true},
        {"MaxCapacity below it", "", static_cast<int>(d.gigabytes - 1), 16, false},
        {"MinCapacity above it", "", 9000, static_cast<int>(d.gigabytes + 1), false},
    };
    for (const auto& r : rules) {
      SCOPED_TRACE(r.name);
      MpCapacityInputs in = drive;
      in.capacity = r.capacity;
      in.maxCapacity = r.maxCapacity;
      in.minCapacity = r.minCapacity;
      const MpCapacityResult result = CheckMpCapacity(in);
      EXPECT_EQ(result.capacityMB, d.megabytes);
      EXPECT_EQ(result.fits, r.fits);
    }
  }
}

// IDENTIFY data with the model and serial texts in ATA string order.
struct Identify {
  uint8_t bytes[512] = {};
  Identify(const std::string& serial, const std::string& model) {
    Put(20, serial, 20);
    Put(54, model, 40);
  }
  void Put(int at, std::string text, size_t size) {
    text.resize(size, ' ');
    for (size_t i = 0; i < size; i += 2) {
      bytes[at + i] = static_cast<uint8_t>(text[i + 1]);
      bytes[at + i + 1] = static_cast<uint8_t>(text[i]);
    }
  }
};

TEST(OperationRulesTest, IdentityTextsInLinesOfTen) {
  const Identify id("QXS0000000000001", "QX7310 SATA SSD 60GBABCDEFGHIJ");
  EXPECT_EQ(ModelText(id.bytes, 8), "QX7310 SAT*A SSD 60GB*ABCDEFGHIJ*");
  EXPECT_EQ(ModelText(id.bytes, 16), "QX7310 SAT*A SSD 60GB");
  EXPECT_EQ(SerialText(id.bytes), "QXS0000000*000001");
  EXPECT_EQ(IdentifySerial(id.bytes), "QXS0000000000001");
  const Identify full("", "0123456789abcdefghijklmnopqrstuvwxyzABCD");
  EXPECT_EQ(ModelText(full.bytes, 8), "0123456789*abcdefghij*klmnopqrst*uvwxyzABCD");
}

TEST(OperationRulesTest, MpPassTextForms) {
  MpPassInputs in;
  in.capacityMB = 122104;
  in.target = 128;
  in.model = "QX7310 SAT*A SSD 60GB";
  in.serial = "QXS0000000*000001";
  EXPECT_EQ(MpPassText(in), "Pass*122104 MB*119(128) GB*QX7310 SAT*A SSD 60GB*QXS0000000*000001");
  in.slotNumber = 32;
  EXPECT_EQ(MpPassText(in), "Pass*119(128) GB*QX7310 SAT*A SSD 60GB*QXS0000000*000001");
  // A model whose last line is blank ends in '*': no doubled '*'.
  in.model = "QX7310 SAT*A SSD 60GB*";
  EXPECT_EQ(MpPassText(in), "Pass*119(128) GB*QX7310 SAT*A SSD 60GB*QXS0000000*000001");
  in.capacityMB = 1024;
  in.model = "M";
  EXPECT_EQ(MpPassText(in), "Pass*1024(128) MB*M*QXS0000000*000001");
  // The selected capacity is shown when auto capacity chose one; below the target
  // the text is "Pass" alone.
  in.autoCapacity = true;
  in.selectedCapacity = 120;
  EXPECT_EQ(MpPassText(in), "Pass");
  in.target = 0;
  EXPECT_EQ(MpPassText(in), "Pass*1024(120) MB*M*QXS0000000*000001");
  EXPECT_EQ(SetSsdSizeTarget(" 240.7 "), 240);
  EXPECT_EQ(SetSsdSizeTarget(""), 0);
}

TEST(OperationRulesTest, BurnInPassTextFromTheBlockInfoAndTheRunInfo) {
  BlockInfoRecord record;
  record.early[0][0][0] = 2;
  record.early[0][0][3] = 1;
  record.early[0][1][0] = 50;  // channel 1 of CE 0 is not shown
  record.early[9][1][1] = 4;
  record.later[3][0][2].laterBad = 7;
  record.later[3][0][2].programFail = 5;
  record.later[12][1][0].programFail = 1;
  uint8_t run[64] = {};
  run[23] = 0x80;  // loop counts doubled
  run[49] = 41;
  std::memcpy(run + 50, "V1A3", 4);
  run[56] = 5;
  run[57] = 4;
  run[58] = 9;
  run[59] = 33;
  const uint32_t seconds = 3725;
  std::memcpy(run + 60, &seconds, 4);

  const std::string text = RdtPassText(RdtCountsFromBlockInfo(record), run, false);
  EXPECT_EQ(text,
            "Pass*CE:OB/RB*CH0 00:3/0*        01:0/0*        02:0/0*        03:0/7*        04:0/0*"
            "        05:0/0*        06:0/0*        07:0/0*CH1 08:0/0*        09:4/0*        10:0/0*"
            "        11:0/0*        12:0/0*        13:0/0*        14:0/0*        15:0/0*"
            "All OB/RB:7/7*ProgBB:6*T(\xA2\x58"
            "C):41*FW:1A3*ECC(T/S):33/9*Loop(T/S):8/10*Time:01:02:05");

  run[23] = 0;
  run[51] = 0;  // a zero byte ends the version early
  RdtCounts counts;
  const std::string table = RdtPassText(counts, run, true);
  EXPECT_EQ(table.rfind("Pass*CE:OB+OLB/RB*CH0 00:0/0*", 0), 0u) << table;
  EXPECT_NE(table.find("All OB+OLB/RB:0/0*"), std::string::npos);
  EXPECT_NE(table.find("*FW:*ECC"), std::string::npos);
  EXPECT_NE(table.find("Loop(T/S):4/5*"), std::string::npos);
}

}  // namespace
