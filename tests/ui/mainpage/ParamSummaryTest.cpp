// The parameter-file list that follows the flash ID, the capacity choices and the
// parameter summary lines.
#include <gtest/gtest.h>

#include "ui/mainpage/ParamFileList.h"
#include "ui/mainpage/SetupSummary.h"

using namespace mainpage;

namespace {

// Feeds hand-made inputs to the parameter-file choice, the capacity choices and the setup summary,
// and compares the returned lists, selections and texts with literals. The list tests start from
// one shared input and change its mask or flash ID before ChooseParamFileList gets it; the summary
// tests do the same with one set of sample values. Every helper returns a fresh copy, so a change
// made in one test does not reach another and the tests can run in any order.
const char* kHynix = "INI_files\\ini_Hynix(AD)\\";

// The flash ID reads as the hex digits in the first maker file's name. The second file differs
// from it in the second and fourth bytes (DE for D7, A8 for 18), the third only in the fifth (00
// for 74), so a mask can tell them apart. The param files are there in two spellings because the
// expected lists leave both out.
ParamListInput HynixFolder(const std::string& mask) {
  ParamListInput input;
  input.flashId = "AD D7 94 18 74 C3 00";
  input.flashIdKnown = true;
  input.mask = mask;
  input.programFiles = {"Line_A.ini", "PARAM.INI"};
  input.makerFiles = {"H27_ADD7941874C300.ini", "H27_ADDE94A874C300.ini", "param.ini", "H27_ADD7941800C300.ini"};
  return input;
}

// A code counts in all upper or all lower case: "AD" and "ad" give the Hynix folder, while the
// mixed "Ad" falls back to the Micron folder, as the unlisted "EC" does.
TEST(ParamFileList, MakerFolders) {
  const struct {
    const char* code;
    const char* folder;
  } cases[] = {{"AD", "INI_files\\ini_Hynix(AD)\\"},   {"ad", "INI_files\\ini_Hynix(AD)\\"},
               {"89", "INI_files\\ini_Intel(89)\\"},   {"2c", "INI_files\\ini_Micron(2C)\\"},
               {"45", "INI_files\\ini_SanDisk(45)\\"}, {"b5", "INI_files\\ini_SpecTech(B5)\\"},
               {"98", "INI_files\\ini_Toshiba(98)\\"}, {"EC", "INI_files\\ini_Micron(2C)\\"},
               {"Ad", "INI_files\\ini_Micron(2C)\\"}};
  for (const auto& c : cases) EXPECT_EQ(MakerFolderOfCode(c.code), c.folder) << c.code;
}

// Program files come first under their bare names, then maker files with the folder in front. Four
// names are offered, so the last one has index 3.
TEST(ParamFileList, WithoutMaskEveryMakerFileIsOfferedAndTheLastSelected) {
  const ParamListChoice choice = ChooseParamFileList(HynixFolder(""));
  ASSERT_TRUE(choice.changed);
  EXPECT_EQ(choice.makerFolder, kHynix);
  const std::vector<std::string> expected = {"Line_A.ini", std::string(kHynix) + "H27_ADD7941874C300.ini",
                                             std::string(kHynix) + "H27_ADDE94A874C300.ini",
                                             std::string(kHynix) + "H27_ADD7941800C300.ini"};
  EXPECT_EQ(choice.offered, expected);
  EXPECT_EQ(choice.selection, 3);
}

// A mask has two hex digits per ID byte: FF compares the byte and 00 skips it. The DE file fails
// on the second byte, while the file with 00 as its fifth byte passes because 74 is not compared
// there.
TEST(ParamFileList, MaskKeepsTheMatchingFilesAndSelectsTheLastMatch) {
  // The mask ignores the fifth and seventh ID bytes.
  const ParamListChoice choice = ChooseParamFileList(HynixFolder("FFFFFFFF00FF00"));
  ASSERT_TRUE(choice.changed);
  const std::vector<std::string> expected = {"Line_A.ini", std::string(kHynix) + "H27_ADD7941874C300.ini",
                                             std::string(kHynix) + "H27_ADD7941800C300.ini"};
  EXPECT_EQ(choice.offered, expected);
  EXPECT_EQ(choice.selection, 2);
  EXPECT_EQ(choice.entries.size(), 4u);  // every file found is kept in the page's list
}

// The lengths are 13, 15 and 14 digits. The last has the right length but holds a G, so it gets
// the hex message and the other two the length message.
TEST(ParamFileList, BadMasksLeaveTheListAsItWas) {
  for (const char* mask : {"FF0F7F000F320", "FF0F7F000F32000", "FF0F7F000F32G0"}) {
    const ParamListChoice choice = ChooseParamFileList(HynixFolder(mask));
    EXPECT_FALSE(choice.changed) << mask;
    EXPECT_EQ(choice.message, std::string(mask).size() == 14 ? kMaskHexMessage : kMaskLengthMessage) << mask;
  }
}

TEST(ParamFileList, WithoutFlashIdTheProgramFolderComesFirstAndTheFirstEntryIsSelected) {
  ParamListInput input = HynixFolder("");
  input.flashId.clear();
  input.flashIdKnown = false;
  input.iniFilePath = ".\\INI_files\\ini_Hynix(AD)\\H27_ADD7941874C300.ini";
  // A valid earlier selection, set so that the 0 expected below shows it is not carried over.
  input.currentSelection = 2;
  const ParamListChoice choice = ChooseParamFileList(input);
  EXPECT_EQ(choice.makerFolder, kHynix);  // the code after the last underscore of IniFilePath
  EXPECT_EQ(choice.offered.size(), 4u);
  EXPECT_EQ(choice.offered.front(), "Line_A.ini");
  EXPECT_EQ(choice.selection, 0);
  // A Scan that found no ID goes to the Micron folder.
  input.flashIdKnown = true;
  // The path still names a Hynix file here, so the Micron result shows that a known but empty ID
  // takes precedence over the path.
  EXPECT_EQ(ChooseParamFileList(input).makerFolder, "INI_files\\ini_Micron(2C)\\");
}

// Sizes may be split by commas or blanks and come back in rising order. With 524288 and four of
// four found, 240 and 480 stay and 960 goes, which fits a limit of 524288 / 1024 = 512.
TEST(CapacityChoices, LimitFromTheFlashFoundByScan) {
  const struct {
    const char* sizes;
    int capacity, number, ceFound;
    std::vector<int> expected;
  } cases[] = {{"480, 240 960", 524288, 4, 4, {240, 480}},
               {"480, 240 960", 524288, 4, 0, {240, 480, 960}},   // no Scan count: no limit
               {"480, 240 960", 524288, 4, 17, {240, 480, 960}},  // count beyond 16: no limit
               {"480, 240 960", 0, 4, 4, {240, 480, 960}},
               {"512,128, 256", 0, 0, 0, {128, 256, 512}},
               {"", 524288, 4, 4, {}}};
  for (const auto& c : cases)
    EXPECT_EQ(CapacityChoices(c.sizes, c.capacity, c.number, c.ceFound), c.expected) << c.sizes << " " << c.ceFound;
}

SetupValues SampleValues() {
  SetupValues v;
  v.controllerType = "qx7310AB";
  v.ispMpBinCode = ".\\FW\\MP_7310.bin";
  v.workingNo = "WO0001";
  v.modelName = "SSD-512";
  v.flhMakeCode = "AD";
  v.flhNumber = "4";
  v.flhType = "H27Q";
  v.flhId = "AD D7 94 18 74 C3 00";
  v.flhCapacity = "524288";
  v.ddrSize = "512";
  return v;
}

// Station 3 lists the capacity and flash lines, station 0 stops after the firmware. The numbers
// follow the lines shown, so ISP_FW Code is (4) in one list and (3) in the other. The firmware
// path is cut to its file name.
TEST(SetupSummary, LinesPerStation) {
  const SetupSummary mp = MakeSetupSummary(SampleValues(), 3, "", 0);
  const std::vector<std::string> mpLines = {"Info Source : param.INI ",
                                            "(1) Working Order : WO0001",
                                            "(2) Controller Type : qx7310AB",
                                            "(3) Model Name : SSD-512",
                                            "(4) ISP_FW Code : MP_7310.bin",
                                            "(5) SSD Total Capacity : 512 GB",
                                            "      DDR Size : 512 MB",
                                            "(6) Flash MakeCode : AD",
                                            "(7) Flash Type : H27Q",
                                            "(8) Flash Number : 4",
                                            "(9) Flash ID : AD D7 94 18 74 C3 00"};
  EXPECT_EQ(mp.lines, mpLines);
  const SetupSummary eraseAll = MakeSetupSummary(SampleValues(), 0, "", 0);
  const std::vector<std::string> eaLines = {"Info Source : param.INI ", "(1) Working Order : WO0001",
                                            "(2) Controller Type : qx7310AB", "(3) ISP_FW Code : MP_7310.bin"};
  EXPECT_EQ(eraseAll.lines, eaLines);
}

TEST(SetupSummary, ScanResultsReplaceTheFileAndSizesAreShownInTheirUnit) {
  const SetupSummary scanned = MakeSetupSummary(SampleValues(), 3, "AD DE 94 A8 74 C3 00", 2);
  // The file promises four and the scan found two: 524288 * 2 / 4 = 262144, shown as 262144 / 1024
  // = 256 GB.
  EXPECT_EQ(scanned.deviceSizeMb, 262144);
  EXPECT_EQ(scanned.sizeLabel, "Device Size :256 GB");
  EXPECT_EQ(scanned.ceLabel, "Flash CE :2");
  EXPECT_EQ(scanned.flashLabel, "Flash : H27Q AD DE 94 A8 74 C3 00");
  EXPECT_EQ(scanned.firmwareLabel, "Firmware : MP_7310.bin");
  EXPECT_EQ(scanned.controllerLabel, "Controller :qx7310AB");

  SetupValues small = SampleValues();
  // One below 1024, so the size stays in MB instead of being turned into GB.
  small.flhCapacity = "1023";
  small.controllerType = "QX7300";
  const SetupSummary other = MakeSetupSummary(small, 3, "", 0);
  EXPECT_EQ(other.sizeText, "1023 MB");
  EXPECT_FALSE(other.supportedController);
  // The firmware name is held back for a controller that is not supported, although the values
  // still contain its path.
  EXPECT_EQ(other.firmwareLabel, "Firmware : ");
}

}  // namespace
