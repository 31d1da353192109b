/*
 * Checks how a run summary becomes report rows and how a firmware file becomes the lines of its
 * header. The first half feeds counts or summary files to the row and path functions. The second
 * half builds header bytes by hand, or writes image files and lets ReadIspHeader find them through
 * param.ini, then turns the header into text with IspHeaderLines. File tests work in a temporary
 * tool folder, and the profile cache has to be dropped when param.ini is rewritten within a test.
 */
#include "legacy/SummaryReport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "sim/FirmwareImageBuilder.h"
#include "ui/controls/UiTestSupport.h"

namespace {

using namespace legacy;
using Lines = std::vector<std::string>;

RunSummary Counts(int64_t fail, int64_t pass, std::vector<ErrorCodeCount> codes = {}) {
  RunSummary s;
  s.fail = fail;
  s.pass = pass;
  s.codes = std::move(codes);
  return s;
}

// Rates are rounded to two decimals: 1 of 3 gives 33.33% and 2 of 3 gives 66.67%, while 1 of 10000
// still shows as 0.01%. The total row carries the fixed text 100%, even for no cards.
TEST(SummaryRates, TotalsAndTheirShares) {
  struct Case {
    int64_t fail, pass;
    const char *failRate, *passRate;
  } cases[] = {
      {0, 0, "0.00%", "0.00%"},      // no card at all: no division by zero
      {3, 0, "100.00%", "0.00%"},    //
      {0, 7, "0.00%", "100.00%"},    //
      {1, 2, "33.33%", "66.67%"},    //
      {1, 9999, "0.01%", "99.99%"},  //
  };
  for (const Case& c : cases) {
    const std::vector<ReportRow> rows = TotalRows(Counts(c.fail, c.pass));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].item, "Total Fail Card");
    EXPECT_EQ(rows[0].counter, std::to_string(c.fail));
    EXPECT_EQ(rows[0].rate, c.failRate) << c.fail << "/" << c.pass;
    EXPECT_EQ(rows[1].item, "Total Pass Card");
    EXPECT_EQ(rows[1].counter, std::to_string(c.pass));
    EXPECT_EQ(rows[1].rate, c.passRate) << c.fail << "/" << c.pass;
    EXPECT_EQ(rows[2].item, "Total Card");
    EXPECT_EQ(rows[2].counter, std::to_string(c.fail + c.pass));
    EXPECT_EQ(rows[2].rate, "100%");
  }
}

TEST(SummaryRates, CodesShareTheFailures) {
  // The 10 passes must not enter the rate: F_E04 is 3 of 4 failures, 75.00%, where a share of all
  // 14 cards would be 21.43%.
  const std::vector<ReportRow> rows = ErrorCodeRows(Counts(4, 10, {{"F_E04", 3}, {"I_x01", 1}, {"S_C06", 0}}));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].item + " " + rows[0].counter + " " + rows[0].rate, "F_E04 3 75.00%");
  EXPECT_EQ(rows[1].item + " " + rows[1].counter + " " + rows[1].rate, "I_x01 1 25.00%");
  EXPECT_EQ(rows[2].item + " " + rows[2].counter + " " + rows[2].rate, "S_C06 0 0.00%");
  // No failed card: every code's share is 0.
  EXPECT_EQ(ErrorCodeRows(Counts(0, 5, {{"F_E04", 2}}))[0].rate, "0.00%");
}

TEST(SummaryFile, CodesInFileOrderWithoutTheTemplateKey) {
  uitest::ToolFolder folder;
  folder.dir().write("run/_Summary.log",
                     "[Time]\r\nStart Time=2024-03-02 09:00:00\r\nEnd Time=2024-03-02 10:05:03\r\n"
                     "[Results]\r\nPass=12\r\nTotalErrorCount=5\r\n"
                     "[ErrorList]\r\nErrorCode=count\r\nI_x01=2\r\nF_E04=2\r\ni_X01=9\r\nT_x05=-3\r\n"
                     "[Other]\r\nZ_Z99=1\r\n");
  const RunSummary s = ReadRunSummary(".\\run\\_Summary.log");
  EXPECT_EQ(s.fail, 5);
  EXPECT_EQ(s.pass, 12);
  ASSERT_EQ(s.codes.size(), 3u);
  // Keys are matched without regard to case, so i_X01=9 is a duplicate of I_x01 and the first
  // count, 2, stands. Z_Z99 belongs to another section and is not collected.
  EXPECT_EQ(s.codes[0].code, "I_x01");
  EXPECT_EQ(s.codes[0].count, 2);
  EXPECT_EQ(s.codes[1].code, "F_E04");
  EXPECT_EQ(s.codes[2].code, "T_x05");
  EXPECT_EQ(s.codes[2].count, 0) << "a negative count reads as 0";

  const RunSummary none = ReadRunSummary(".\\run\\missing.log");
  EXPECT_EQ(none.fail + none.pass, 0);
  EXPECT_TRUE(none.codes.empty());
}

TEST(SummaryFile, RunFolderAndPath) {
  uitest::ToolFolder folder;
  folder.dir().write("param.ini", "[General Info]\r\nWorkingNo= A1 \r\n");
  // Without a log path the folder is made from the trimmed WorkingNo, the given name and a part
  // chosen by the first argument: 3 gives MP and 6 gives QC. A SetLogFolderPath, set below,
  // replaces all of it.
  EXPECT_EQ(SummaryRunFolder(3, "LINE3"), ".\\A1_LINE3\\MP\\");
  EXPECT_EQ(SummaryRunFolder(6, "LINE3"), ".\\A1_LINE3\\QC\\");
  EXPECT_EQ(SummaryPathIn(".\\A1_LINE3\\QC\\"), ".\\A1_LINE3\\QC\\_Summary.log");
  // A separator is added only where the folder does not end in one.
  EXPECT_EQ(SummaryPathIn("D:\\Logs"), "D:\\Logs\\_Summary.log");

  folder.dir().write("param.ini",
                     "[General Info]\r\nWorkingNo=A1\r\n[Log Path]\r\nSetLogFolderPath= D:\\Logs\\Run7 \r\n");
  plat::InvalidateProfileCache();
  EXPECT_EQ(SummaryRunFolder(6, "LINE3"), "D:\\Logs\\Run7");
}

// The build time as the firmware build stores it: 20 18 05 17 10 30 45.
constexpr std::array<uint8_t, 7> kBuilt = {0x20, 0x18, 0x05, 0x17, 0x10, 0x30, 0x45};

// Fixes the header layout by offset. The mark is at 0 and the firmware version at 2. At 7 and at
// 14 there is a big-endian size of four bytes followed by a checksum of two, so 00 01 82 00 AB CD
// reads as size 0x00018200 and checksum abcd. The two characters at 21 end the IC version, the
// build time fills 503 to 509, and the closing mark is at 510.
TEST(IspHeader, LinesOfAHeader) {
  uint8_t h[kImageHeaderSize] = {};
  std::memcpy(h, "PS", 2);
  h[2] = 0x0C;
  h[3] = 0x27;
  const uint8_t pram[] = {0x00, 0x01, 0x82, 0x00, 0xAB, 0xCD};
  std::memcpy(h + 7, pram, sizeof pram);
  const uint8_t flash[] = {0x00, 0x02, 0x44, 0x00, 0x12, 0x34};
  std::memcpy(h + 14, flash, sizeof flash);
  h[21] = 'S';
  h[22] = 'B';
  std::memcpy(h + 503, kBuilt.data(), kBuilt.size());
  h[510] = 0x55;
  h[511] = 0xAA;
  EXPECT_EQ(IspHeaderLines(h), (Lines{
                                   "BIN Build Time: 2018-0517-10:30:45",
                                   "Header Mark: PS",
                                   "IC Version: 3111SB",
                                   "IC Firmware Version: 0c27",
                                   "PRAM Code Size= 0x00018200",
                                   "PRAM Code CHKSUM= abcd",
                                   "Flash Code Size= 0x00024400",
                                   "Flash Code CHKSUM= 1234",
                                   "Header Mark: 55aa",
                               }));
  // A byte whose hex has a letter reads up to it; zero bytes show no character.
  h[505] = 0x1A;
  h[0] = 0;
  const Lines lines = IspHeaderLines(h);
  EXPECT_EQ(lines[0], "BIN Build Time: 2018-0117-10:30:45");
  EXPECT_EQ(lines[1], "Header Mark: S");
}

class IspHeaderFile : public ::testing::Test {
 protected:
  void Param(const std::string& deviceInfo) {
    folder_.dir().write("param.ini", "[Device Info]\r\n" + deviceInfo);
    plat::InvalidateProfileCache();
  }
  void WriteBinary(const std::string& name, const std::vector<uint8_t>& data) {
    // Copying by iterators keeps the zero bytes, which a conversion from a C string would stop at.
    folder_.dir().write(name, std::string(data.begin(), data.end()));
  }
  uitest::ToolFolder folder_;
};

TEST_F(IspHeaderFile, SingleImageMadeByTheImageTool) {
  const std::string file = folder_.dir().file("fw/QX7310_MP.bin");
  std::filesystem::create_directories(folder_.dir().file("fw"));
  // The quotes keep a folder name with spaces as one argument. The tool's folder is created first,
  // and the time digits are the bytes of kBuilt.
  const std::string command = std::string(FERRO_TEST_FWIMAGE) + " single '" + file + "' --built 20180517103045";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The controller is given in lower case with a suffix, and the path with trailing spaces; both
  // must still be accepted.
  Param("ControllerType=qx7310-AB\r\nISP_MPBINCode=.\\fw\\QX7310_MP.bin   \r\n");
  ASSERT_TRUE(ParamControllerSupported());
  const IspHeaderRead read = ReadIspHeader(true);
  ASSERT_TRUE(read.shown) << read.message;
  const Lines lines = IspHeaderLines(read.header);
  EXPECT_EQ(lines[0], "BIN Build Time: 2018-0517-10:30:45");
  EXPECT_EQ(lines[1], "Header Mark: PS");
  EXPECT_EQ(lines[2], "IC Version: 3111SB");
  EXPECT_EQ(lines[8], "Header Mark: 55aa");
  // Sizes as the image carries them (big-endian), seen descrambled.
  const std::vector<uint8_t> image = sim::BuildImage({});
  char size[16];
  std::snprintf(size, sizeof size, "%02x%02x%02x%02x", image[7], image[8], image[9], image[10]);
  EXPECT_EQ(lines[4], std::string("PRAM Code Size= 0x") + size);

  // An unsupported controller names no file; one of that name in the current
  // folder still shows.
  Param("ControllerType=QX7200\r\nISP_MPBINCode=.\\fw\\QX7310_MP.bin\r\n");
  EXPECT_FALSE(ParamControllerSupported());
  EXPECT_FALSE(ReadIspHeader(false).shown);
  std::filesystem::copy_file(file, folder_.dir().file("QX7310_MP.bin"));
  // The path names another folder, so the file is found by its last part, QX7310_MP.bin, which
  // matches the copy just made.
  Param("ControllerType=QX7310\r\nISP_MPBINCode=D:\\elsewhere\\QX7310_MP.bin\r\n");
  EXPECT_TRUE(ReadIspHeader(true).shown) << "found beside the tool";
}

TEST_F(IspHeaderFile, CollectionShowsItsFirstImagesHeader) {
  sim::FirmwareImageSpec first;
  first.buildTime = kBuilt;
  // The two images differ in these characters, so SB in the version line shows that the first one
  // was read, not the second.
  first.dash = "SB";
  sim::FirmwareImageSpec second;
  second.rdt = true;
  second.dash = "XY";
  WriteBinary("coll.bin",
              sim::BuildCollectionFile({}, {{"AD01", sim::BuildImage(first)}, {"AD02", sim::BuildImage(second)}}));
  Param("ControllerType=QX7310\r\nISP_MPBINCode=.\\coll.bin\r\n");
  const IspHeaderRead read = ReadIspHeader(true);
  ASSERT_TRUE(read.shown) << read.message;
  EXPECT_EQ(IspHeaderLines(read.header)[0], "BIN Build Time: 2018-0517-10:30:45");
  EXPECT_EQ(IspHeaderLines(read.header)[2], "IC Version: 3111SB");
}

TEST_F(IspHeaderFile, FilesThatCannotBeShown) {
  Param("ControllerType=QX7310\r\nISP_MPBINCode=.\\fw.bin\r\n");
  EXPECT_FALSE(ReadIspHeader(true).shown);
  EXPECT_EQ(ReadIspHeader(true).message, "") << "no file: nothing shown, no message";

  WriteBinary("fw.bin", {});
  EXPECT_EQ(ReadIspHeader(true).message, "Failed !! MP BIN Code Filesize(0) =0 ");

  // An empty collection, and one whose directory runs past the file.
  WriteBinary("fw.bin", sim::BuildCollectionFile({}, {}));
  EXPECT_EQ(ReadIspHeader(true).message, "BIN collection holds no image !!!");
  std::vector<uint8_t> cut = sim::BuildCollectionFile({}, {{"AD01", sim::BuildImage({})}});
  cut.resize(200);
  WriteBinary("fw.bin", cut);
  const IspHeaderRead read = ReadIspHeader(true);
  EXPECT_FALSE(read.shown);
  EXPECT_NE(read.message.find("runs past the end"), std::string::npos) << read.message;

  // A single image shorter than its header shows, the missing bytes read as 0.
  std::vector<uint8_t> image = sim::BuildImage({});
  // The cut comes before the scrambling, so the file is a scrambled short image. Its 300 bytes
  // still hold the mark at offset 0 but not the one at 510, which therefore reads as 0000.
  image.resize(300);
  sim::ScrambleImageFile(image);
  WriteBinary("fw.bin", image);
  const IspHeaderRead shortRead = ReadIspHeader(true);
  ASSERT_TRUE(shortRead.shown);
  EXPECT_EQ(IspHeaderLines(shortRead.header)[8], "Header Mark: 0000");
  EXPECT_EQ(IspHeaderLines(shortRead.header)[1], "Header Mark: PS");
}

}  // namespace
