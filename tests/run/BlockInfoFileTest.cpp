#include <gtest/gtest.h>

#include "platform/Files.h"
#include "run/RunFileNames.h"
#include "run/WorkerFixture.h"

namespace runtest {
namespace {

class BlockInfoFileTest : public WorkerFixture {};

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
  worker->CopyRunLog(".\\source.txt", 2);
  EXPECT_EQ(plat::ReadTextFile("C:\\Tool\\Log\\#5_RDTResult_20240302 14h05m09s007ms.txt"),
            std::optional<std::string>("report"));

  const char* words[] = {"EraseAll", "RDT",      "RDTResult", "MP",     "ReMP",
                         "EraseMP",  "QC",       "UpdateFW",  "ReRDT",  "unKnown"};
  for (int station = 0; station <= 9; ++station) EXPECT_EQ(StationWord(station), words[station]);
  EXPECT_EQ(StationWord(-1), "unKnown");
}

}  // namespace
}  // namespace runtest
