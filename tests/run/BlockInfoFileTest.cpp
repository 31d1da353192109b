/*
 * Checks the binary file in which a worker keeps a slot's block-info records, and the naming of
 * copied run logs. The worker is given a folder first, then appends the serialised form of each
 * BlockInfoRecord to a file named after its slot number. The tests compare the raw bytes with
 * ToBytes or rebuild the records with FromBytes, using records filled by hand or by a scan of a
 * simulated drive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/Files.h"
#include "run/RunFileNames.h"
#include "run/WorkerFixture.h"
#include "sim/SimTestLine.h"

namespace runtest {
namespace {

class BlockInfoFileTest : public WorkerFixture {};

// One record takes 10256 bytes, so two calls must leave 20512. The records differ in tag and
// counts, so an overwritten file or a swapped order would show.
TEST_F(BlockInfoFileTest, EachCallAppendsOneWholeRecord) {
  auto worker = KeptWorker(3);
  worker->SetBlockInfoFolder(dir_.path() + "/Configuration/Temp/");  // missing yet
  BlockInfoRecord first;
  std::copy_n("SCA1", 4, first.tag);
  first.early[2][1][0] = 17;
  BlockInfoRecord second;
  std::copy_n("RDT", 3, second.tag);
  second.later[0][3][1].programFail = 5;
  worker->WriteBlockInfoToFile(first);
  worker->WriteBlockInfoToFile(second);

  const std::string bytes = ReadFile("Configuration/Temp/#3.bin");
  ASSERT_EQ(bytes.size(), 20'512u);
  const auto a = first.ToBytes();
  const auto b = second.ToBytes();
  EXPECT_EQ(bytes.substr(0, a.size()), std::string(a.begin(), a.end()));
  EXPECT_EQ(bytes.substr(a.size()), std::string(b.begin(), b.end()));
}

// A record filled by the bad-block scan of a simulated drive comes back from the
// slot's block-info file as it was filled, for both forms of the scan.
TEST_F(BlockInfoFileTest, ScannedRecordsComeBackFromTheFile) {
  // A list entry gives CE, die, plane and count: 0/0.1x3 comes back as 3 in early[0][0][1], and
  // 1/1.0x2 as 2 in early[1][1][0].
  simtest::SimTestLine line(
      "[line]\nslots = 1\nmode = tester\n[defaults]\nboot_ms = 100\n"
      "ce_count = 2\ndies = 2\nplanes = 2\nblocks_per_die = 1000\n"
      "bad_blocks = list:0/0.1x3,1/1.0x2\nlater_bad_blocks = list:1/1.1x1:e\n");
  SetParam("Options", "Scan_MaxBadPercent", "4");
  auto engine = CMPEngine::CreateRunForm(line.slot(1).DriveNumber(), 1, 1, enginetest::kRoot, nullptr);
  enginetest::UseTransport(*engine, line.Mode());
  engine->WriteReport("START", true);
  ASSERT_TRUE(engine->GetSystemInfo());
  BlockInfoRecord early;
  BlockInfoRecord later;
  ASSERT_TRUE(engine->ScanBadBlock(true, 0, nullptr, 10, false, &early, false)) << engine->Result().message;
  ASSERT_TRUE(engine->ScanBadBlock(false, 0, nullptr, 5, false, &later, false)) << engine->Result().message;

  auto worker = KeptWorker(1);
  worker->SetBlockInfoFolder(dir_.path() + "/Configuration/Temp/");
  worker->WriteBlockInfoToFile(early);
  worker->WriteBlockInfoToFile(later);
  const std::string bytes = ReadFile("Configuration/Temp/#1.bin");
  // Must stop the test on a short file, because the copies below read two full records from the
  // buffer.
  ASSERT_EQ(bytes.size(), 2 * blockinfo::kRecordSize);
  std::array<uint8_t, blockinfo::kRecordSize> first{};
  std::array<uint8_t, blockinfo::kRecordSize> second{};
  std::copy_n(bytes.begin(), first.size(), first.begin());
  std::copy_n(bytes.begin() + static_cast<long>(first.size()), second.size(), second.begin());
  const BlockInfoRecord a = BlockInfoRecord::FromBytes(first);
  const BlockInfoRecord b = BlockInfoRecord::FromBytes(second);
  EXPECT_EQ(a.ToBytes(), early.ToBytes());
  EXPECT_EQ(b.ToBytes(), later.ToBytes());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.tag), 4), "SCA1");
  EXPECT_EQ(a.early[0][0][1], 3u);
  EXPECT_EQ(a.early[1][1][0], 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.tag), 4), "SCA2");
  EXPECT_EQ(b.later[1][1][1].laterBad, 1u);
  // The 1000 blocks of a die spread over two planes give 500 a plane, and 4 percent of that is 20.
  EXPECT_EQ(b.limitPerPlane, 20u);
}

// A regular file already holds the parent folder's name, so nothing can be created beneath it.
TEST_F(BlockInfoFileTest, AFolderThatCannotBeMadeLeavesAReportLine) {
  WriteFile("blocked", "a file where the folder should be");
  auto worker = KeptWorker(3);
  worker->Engine();
  worker->Begin();
  worker->SetBlockInfoFolder(dir_.path() + "/blocked/Temp/");
  worker->WriteBlockInfoToFile(BlockInfoRecord{});
  EXPECT_NE(Report(3).find("   WriteBlockInfoToFile create folder fail!! \r\n"), std::string::npos);
}

TEST_F(BlockInfoFileTest, LogCopyCarriesPortStationAndTime) {
  testsupport::ScopedVirtualClock at(5'000'000, {2024, 3, 2, 14, 5, 9, 7, 6});
  WriteFile("source.txt", "report");
  auto worker = KeptWorker(5);
  // Station 2 supplies the word RDTResult; the time parts are zero-padded, milliseconds to three
  // digits, so 7 becomes 007.
  worker->CopyRunLog(".\\source.txt", 2);
  EXPECT_EQ(plat::ReadTextFile("C:\\Tool\\Log\\#5_RDTResult_20240302 14h05m09s007ms.txt"),
            std::optional<std::string>("report"));

  const char* words[] = {"EraseAll", "RDT", "RDTResult", "MP", "ReMP", "EraseMP", "QC", "UpdateFW", "ReRDT", "unKnown"};
  for (int station = 0; station <= 9; ++station) EXPECT_EQ(StationWord(station), words[station]);
  EXPECT_EQ(StationWord(-1), "unKnown");
}

}  // namespace
}  // namespace runtest
