// The flash list: from the flash database or from the MP BIN's records, filtered by
// flash ID; the lookup of a row; what choosing a row copies into the page.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/settings/FlashList.h"
#include "ui/settings/SettingsFixture.h"

using namespace settings;
using settingstest::SettingsFixture;

namespace {

std::vector<std::string> Labels(const SettingsPageState& page) {
  std::vector<std::string> labels;
  for (const FlashRow& row : page.flashRows) labels.push_back(row.label);
  return labels;
}

class FlashListTest : public SettingsFixture {
 protected:
  // A flash database in a program folder of its own (not the current folder).
  void WriteDatabase(const std::string& body) {
    WriteFile("program/Configuration/System/FlashInfo.ini", body);
    WriteToolSettings("TestStation=MP\r\nUseFlashDBFile=1\r\n");
  }
  SettingsPageState DatabasePage() {
    SettingsPageState page;
    page.moduleFolder = dir_.path() + "/program";
    return page;
  }

  static constexpr const char* kDatabase =
      "[General Info]\r\nTotalCount=5\r\n"
      "[Flh_0]\r\nFlh_MakeCode=Hynix\r\nFlh_ID=ad de 14 a7 42 4a 00\r\n"
      "[Flh_1]\r\nFlh_Type=TLC_16K\r\nFlh_MakeCode=Toshiba\r\nFlh_Capacity=262144\r\nFlh_Number=8\r\n"
      "Flh_MPBinType=TB16xx\r\nFlh_ID= 98 3c 99 a3 7a 51 08 \r\nFlh_PartNo=TH58TFT0DFKLAVF\r\nFlh_RDTBinType=TR16\r\n"
      "Flh_TLCECC=28\r\nFlh_SLCECC=10\r\nFlh_TLCTestLoop=3\r\nFlh_SLCTestLoop=5\r\nFlh_MaxBadPercent=5\r\n"
      "Flh_RDTMaxBadPercent=4\r\n"
      "[Flh_2]\r\nFlh_Type=MLC_8K\r\nFlh_MakeCode=Micron\r\nFlh_Capacity=65536\r\nFlh_Number=4\r\n"
      "Flh_ID=2c 84 64 3c a5 00 00\r\nFlh_ID2=2c 88 44 4b a9 00 00\r\nFlh_PartNo=MT29F256G08\r\n"
      "[Flh_4]\r\nFlh_Type=QLC\r\nFlh_MakeCode=SpecTech\r\nFlh_Capacity=100000\r\nFlh_Number=2\r\n"
      "Flh_ID=b5 11 22 33 44 55 66\r\nFlh_PartNo=A-PART-NUMBER-LONGER-THAN-28-CHARACTERS\r\n"
      "[Flh_5]\r\nFlh_MakeCode=Intel\r\nFlh_ID=89 00 00 00 00 00 00\r\n";
};

TEST_F(FlashListTest, DatabaseRowsFromTheProgramFolder) {
  WriteDatabase(kDatabase);
  // A different database in the current folder is not the one that was found.
  WriteFile("Configuration/System/FlashInfo.ini",
            "[General Info]\r\nTotalCount=2\r\n[Flh_1]\r\nFlh_MakeCode=Intel\r\n");
  SettingsPageState page = DatabasePage();
  LoadFlashList(page, "", true, "");
  // Flh_0 is never read, the gap at 3 skips only 3, Flh_5 is beyond TotalCount.
  EXPECT_EQ(Labels(page), (std::vector<std::string>{"Unknown", "Toshiba-TH58TFT0DFKLAVF-98 3c 99 a3 7a 51 08",
                                                    "Micron-MT29F256G08-2c 84 64 3c a5 00 00",
                                                    "SpecTech-A-PART-NUMBER-LONGER-THAN-28-b5 11 22 33 44 55 66"}));
  EXPECT_EQ(page.flashRow, 0);
  EXPECT_EQ(page.flashRows[0].record, FlashRecord{});
  EXPECT_EQ(page.flashRows[1].record, settingstest::ToshibaTlc());
  const FlashRecord& micron = page.flashRows[2].record;
  EXPECT_TRUE(micron.HasSecondId());
  EXPECT_EQ(FlashIdText(micron.id2), "2c 88 44 4b a9 00 00");
  const FlashRecord& odd = page.flashRows[3].record;
  EXPECT_EQ(odd.cellType, 2);                                // unknown cell type
  EXPECT_EQ(odd.maker, 11);                                  // SpecTech, as the maker list spells it
  EXPECT_EQ(odd.capacityCode, 0);                            // a size outside the table ...
  EXPECT_EQ(CapacityCode(false, odd.capacityCode), 16384u);  // ... reads back as 16384 MB
  EXPECT_EQ(odd.partNo.size(), 28u);

  // TotalCount 1 or less lists nothing of the database.
  WriteDatabase("[General Info]\r\nTotalCount=1\r\n[Flh_0]\r\nFlh_ID=98 3c 99 a3 7a 51 08\r\n");
  LoadFlashList(page, "", true, "");
  EXPECT_EQ(Labels(page), std::vector<std::string>{"Unknown"});

  // Without UseFlashDBFile the MP BIN is read instead.
  WriteDatabase(kDatabase);
  WriteToolSettings("TestStation=MP\r\n");
  LoadFlashList(page, settingstest::kMpBin, true, "");
  EXPECT_EQ(page.flashRows.size(), 3u);
  EXPECT_EQ(page.flashRows[1].label, "Toshiba-TH58TFT0DFKLAVF-98 3c 99 a3 7a 51 08");
}

TEST_F(FlashListTest, AnEntryWhoseNumbersDoNotFitIsLeftOutAndReported) {
  WriteDatabase(
      "[General Info]\r\nTotalCount=3\r\n"
      "[Flh_1]\r\nFlh_MakeCode=Toshiba\r\nFlh_Number=300\r\nFlh_ID=98 3c 99 a3 7a 51 08\r\n"
      "[Flh_2]\r\nFlh_MakeCode=Micron\r\nFlh_TLCECC=1ff\r\nFlh_ID=2c 84 64 3c a5 00 00\r\n");
  SettingsPageState page = DatabasePage();
  LoadFlashList(page, "", true, "");
  EXPECT_EQ(Labels(page), std::vector<std::string>{"Unknown"});
  EXPECT_EQ(page.messages,
            (std::vector<std::string>{"FlashInfo.ini [Flh_1] Flh_Number=300 does not fit, entry left out.",
                                      "FlashInfo.ini [Flh_2] Flh_TLCECC=511 does not fit, entry left out."}));
}

TEST_F(FlashListTest, FilterAndLookupByFlashId) {
  WriteDatabase(kDatabase);
  SettingsPageState page = DatabasePage();

  // The whole ID text by default; a row found through its second ID too.
  LoadFlashList(page, "", false, "98 3C 99 A3 7A 51 08");
  EXPECT_EQ(page.flashRows.size(), 2u);
  LoadFlashList(page, "", false, "2c 88 44 4b a9 00");
  ASSERT_EQ(page.flashRows.size(), 2u);
  EXPECT_EQ(page.flashRows[1].record.partNo, "MT29F256G08");
  LoadFlashList(page, "", false, "98 3c");
  EXPECT_EQ(page.flashRows.size(), 1u);

  // FlashIDCheckDigital 2: only the first two bytes (five characters) count.
  WriteFile("param.ini", "[Options]\r\nFlashIDCheckDigital=2\r\n");
  EXPECT_EQ(FlashIdCompareLength(), 5u);
  LoadFlashList(page, "", false, "98 3c ff ff ff ff ff");
  EXPECT_EQ(page.flashRows.size(), 2u);

  WriteFile("param.ini", "");
  LoadFlashList(page, "", true, "");
  EXPECT_EQ(FindFlashIndex(page, {"98 3c 99 a3 7a 51 08"}), 1);
  EXPECT_EQ(FindFlashIndex(page, {"98 3c 99 a3 7a 51 08", false, 8}), 1);
  EXPECT_EQ(FindFlashIndex(page, {"98 3c 99 a3 7a 51 08", false, 4}), 0);  // package count differs
  EXPECT_EQ(FindFlashIndex(page, {"2c 88 44 4b a9 00 00"}), 2);            // second ID
  EXPECT_EQ(FindFlashIndex(page, {"2c 88 44 4b a9 00 00", false, 0, true}), 0);
  EXPECT_EQ(boxes_->Count(), 0u);
  EXPECT_EQ(FindFlashIndex(page, {"11 22 33 44 55 66 77", true}), 0);
  EXPECT_TRUE(boxes_->Saw("11 22 33 44 55 66 77 is not found!"));
}

TEST_F(FlashListTest, RowsFromTheMpBinRecords) {
  SettingsPageState page = Page();
  EXPECT_EQ(Labels(page), (std::vector<std::string>{"Unknown", "Toshiba-TH58TFT0DFKLAVF-98 3c 99 a3 7a 51 08",
                                                    "Micron-MT29F256G08-2c 84 64 3c a5 00 00"}));
  EXPECT_EQ(page.flashRows[2].record, settingstest::MicronMlc());
  LoadFlashList(page, settingstest::kMpBin, false, "2c 88 44 4b a9 00 00");
  EXPECT_EQ(page.flashRows.size(), 2u);

  // No path given: ISP_MPBINCode of the working file, then the first image in .\FW\MP\.
  WriteFile("param.ini", "[Device Info]\r\nISP_MPBINCode=.\\FW\\Other.bin\r\n");
  WriteBytes("FW/Other.bin",
             settingstest::CollectionFile({settingstest::MicronMlc()}, {sim::BuildImage(settingstest::SmallImage())}));
  LoadFlashList(page, "", true, "");
  EXPECT_EQ(page.flashRows.size(), 2u);
  WriteFile("param.ini", "");
  LoadFlashList(page, "", true, "");
  EXPECT_EQ(page.flashRows.size(), 3u);
  EXPECT_EQ(boxes_->Count(), 0u);
}

TEST_F(FlashListTest, MpBinsThatGiveNoRows) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;  // nothing written when empty
    const char* box;            // "" for none
    size_t rows;
    bool binKept;
  };
  std::vector<uint8_t> badSum =
      settingstest::CollectionFile({settingstest::ToshibaTlc()}, {sim::BuildImage(settingstest::SmallImage())});
  badSum[200] ^= 0x01;
  const Case cases[] = {
      {"missing file", {}, "Read MP Bin File Error!!!", 1, true},
      {"single image", sim::BuildSingleImageFile(settingstest::SmallImage()), "", 1, true},
      {"checksum mismatch: box, MP BIN box emptied, rows still read", badSum, "MP Bin Code Fail", 2, false},
  };
  for (const Case& c : cases) {
    boxes_->Clear();
    const std::string name = std::string("FW/Case/") + (c.file.empty() ? "none" : "image") + ".bin";
    if (!c.file.empty()) WriteBytes(name, c.file);
    SettingsPageState page = Page();
    LoadFlashList(page, ".\\" + name, true, "");
    EXPECT_EQ(page.flashRows.size(), c.rows) << c.name;
    EXPECT_EQ(page.mpBinPath.empty(), !c.binKept) << c.name;
    if (*c.box) {
      EXPECT_TRUE(boxes_->Saw(c.box)) << c.name;
    } else {
      EXPECT_EQ(boxes_->Count(), 0u) << c.name;
    }
  }

  // Records that do not fit in the file are refused with a message, not read.
  boxes_->Clear();
  std::vector<uint8_t> plain = settingstest::CollectionFile({settingstest::ToshibaTlc()}, {});
  sim::ScrambleImageFile(plain);
  plain[7] = 9;  // nine records in a file that holds one
  sim::StampFileChecksum(plain);
  sim::ScrambleImageFile(plain);
  WriteBytes("FW/Case/forged.bin", plain);
  SettingsPageState page = Page();
  LoadFlashList(page, ".\\FW\\Case\\forged.bin", true, "");
  EXPECT_EQ(page.flashRows.size(), 1u);
  EXPECT_TRUE(boxes_->Saw("run past the end of the file"));

  // Nothing to read at all: only "Unknown", a line in the message list, no box.
  boxes_->Clear();
  std::remove((dir_.path() + "/FW/MP/15002C0001.bin").c_str());
  WriteFile("param.ini", "");
  LoadFlashList(page, "", true, "");
  EXPECT_EQ(page.flashRows.size(), 1u);
  EXPECT_EQ(boxes_->Count(), 0u);
  EXPECT_EQ(page.messages.back(), "No MP BIN file to read the flash list from.");
}

TEST_F(FlashListTest, ChoosingARowCopiesItIntoThePage) {
  SettingsPageState page = Page();
  page.flashRow = 1;
  ShowFlashInfo(page);
  EXPECT_EQ(page.flashType, "TLC_16K");
  EXPECT_EQ(page.flashMaker, "Toshiba");
  EXPECT_EQ(page.flashCapacity, 262144u);
  EXPECT_EQ(page.flashNumber, 8u);
  EXPECT_EQ(page.flashId, "98 3c 99 a3 7a 51 08");
  EXPECT_EQ(page.eccThreshold, 0x28);
  EXPECT_EQ(page.slcEccThreshold, 0x10);
  EXPECT_EQ(page.loop, "3");
  EXPECT_EQ(page.slcLoop, "5");
  EXPECT_EQ(page.maxBadPercent, 5);
  EXPECT_EQ(page.rdtMaxBadPercent, 5);  // byte 4 selects entry 4 + 1
  EXPECT_EQ(page.totalCapacity, "256GB");

  // Current_DeviceSize replaces the capacity; a checked "Set SSD Size" gets the
  // usable size of the raw size.
  WriteFile("param.ini", "[Flash Info]\r\nCurrent_DeviceSize=540672\r\n");
  page.setSsdSize = true;
  ShowFlashInfo(page);
  EXPECT_EQ(page.flashCapacity, 540672u);
  EXPECT_EQ(page.totalCapacity, "528GB");
  EXPECT_EQ(page.ssdSize, "480");
  WriteFile("param.ini", "[Flash Info]\r\nCurrent_DeviceSize=2097152\r\n");
  ShowFlashInfo(page);
  EXPECT_EQ(page.totalCapacity, "2TB");
  EXPECT_EQ(page.ssdSize, "480");  // a size outside the table leaves the box

  // Row 0 copies nothing from a record, but the capacity is still shown.
  WriteFile("param.ini", "");
  page.flashRow = 0;
  page.flashType = "kept";
  ShowFlashInfo(page);
  EXPECT_EQ(page.flashType, "kept");
  EXPECT_EQ(page.totalCapacity, "2TB");
}

TEST_F(FlashListTest, MakerFromTheJedecByte) {
  SettingsPageState page = Page();
  EXPECT_TRUE(SetFlashMakerName(page, 0xAD));
  EXPECT_EQ(page.flashMaker, "Hynix");
  EXPECT_FALSE(SetFlashMakerName(page, 0x42));
  EXPECT_EQ(page.flashMaker, "Hynix");
  EXPECT_EQ(page.messages, std::vector<std::string>{"UnKnown Flash Maker Code."});
}

}  // namespace
