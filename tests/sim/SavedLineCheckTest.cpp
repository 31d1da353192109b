// A line whose drives could not be saved at the end of a pass: the pass says so
// with the file and the system's error, and the folder refuses the next start
// until it is settled; a saved line that does not fit is found before anything
// is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/Transport.h"
#include "platform/TransportRegistry.h"
#include "sim/LineState.h"
#include "sim/SavedLineCheck.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"
#include "sim/SimTransportFactory.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WriteFaults.h"

namespace {

namespace fs = std::filesystem;

TEST(SavedLineCheckTest, ALineThatCouldNotBeSavedRefusesTheNextStartUntilSettled) {
  for (const char* mode : {"tester", "u2a"}) {
    SCOPED_TRACE(mode);
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cwd(dir.path());
    dir.write("two.ini", std::string("[line]\nname = two\nslots = 2\nmode = ") + mode + "\n");
    testsupport::ScopedEnv scenarioEnv("FERRO_SIMSCENARIO", dir.file("two.ini"));
    testsupport::ScopedEnv transport("FERRO_TRANSPORT", "sim");
    testsupport::ScopedEnv sysfs("FERRO_SYSFSROOT", dir.file("sys"));
    sim::RegisterSimTransport();
    const std::string state = sim::LineStatePath();
    const std::string marker = sim::UnsavedLineMarker(state);
    sim::Scenario scenario;
    std::string error;
    ASSERT_TRUE(sim::LoadScenarioFile(dir.file("two.ini"), scenario, error)) << error;
    const bool u2a = std::string(mode) == "u2a";

    ASSERT_TRUE(plat::InstallConfiguredTransport());
    ASSERT_NE(sim::ActiveSimLine(), nullptr);
    sim::ActiveSimLine()->Slot(1).Drive().State().serial = "BEFORE01";
    EXPECT_EQ(plat::CurrentTransport()->PassEnded(), "");
    const std::string before = dir.read(sim::kLineStateFileName);

    // The disk is full for the saved line only (the records of the pass fit).
    sim::ActiveSimLine()->Slot(1).Drive().State().serial = "AFTER001";
    {
      testsupport::WriteFaults faults;
      faults.Fail(sim::kLineStateFileName, ENOSPC);
      const std::string failure = plat::CurrentTransport()->PassEnded();
      EXPECT_NE(failure.find(state), std::string::npos) << failure;
      EXPECT_NE(failure.find("28 (No space left on device)"), std::string::npos) << failure;
    }
    EXPECT_EQ(dir.read(sim::kLineStateFileName), before) << "the line saved before stays";
    ASSERT_TRUE(fs::exists(marker));
    EXPECT_NE(dir.read(fs::path(marker).filename().string()).find("No space left"), std::string::npos);

    // The same process still has the drives: its next save settles the folder.
    EXPECT_EQ(plat::CurrentTransport()->PassEnded(), "");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(sim::SavedLineFits(scenario, u2a, state, error)) << error;

    // A disk that fails every write: the marker is there even without its text.
    sim::ActiveSimLine()->Slot(1).Drive().State().serial = "LOST0001";
    {
      testsupport::WriteFaults faults;
      faults.FailAllAfter(0, EIO);
      EXPECT_NE(plat::CurrentTransport()->PassEnded().find("5 (Input/output error)"), std::string::npos);
    }
    ASSERT_TRUE(fs::exists(marker));
    plat::SetTransport(nullptr);

    // A run that starts on the folder is refused, before it writes anything, and
    // the line is not made.
    EXPECT_FALSE(sim::SavedLineFits(scenario, u2a, state, error));
    EXPECT_NE(error.find("could not save its drives"), std::string::npos) << error;
    EXPECT_NE(error.find(marker), std::string::npos) << error;
    EXPECT_FALSE(plat::InstallConfiguredTransport());
    EXPECT_TRUE(sim::SavedLineRefused());
    EXPECT_NE(sim::SimLineError().find(marker), std::string::npos) << sim::SimLineError();

    // Deleting the marker goes on with the drives as saved before the lost pass.
    fs::remove(marker);
    ASSERT_TRUE(plat::InstallConfiguredTransport());
    ASSERT_NE(sim::ActiveSimLine(), nullptr);
    EXPECT_EQ(sim::ActiveSimLine()->Slot(1).Drive().State().serial, "AFTER001");
    plat::SetTransport(nullptr);
  }
}

}  // namespace

namespace {

// Three slots on small flash; slot 3 empty unless `extra` says otherwise.
std::string SocketLine(const std::string& extra) {
  return "[line]\nname = sockets\nslots = 3\nmode = tester\n"
         "[defaults]\nce_count = 2\nblocks_per_die = 256\npages_per_block = 16\npage_kb = 4\ncapacity_gb = 1\n"
         "serial = NEW{slot}\n" +
         extra;
}

// Between stations the scenario puts a drive into a socket the saved line keeps
// empty, and takes another out: the other drives go on as saved.
// A saved line, or its marker, that is a link (to a file, a device node or a
// folder), a FIFO or a folder is no missing line: the check refuses it naming the
// file, the load does too (the line is not started with new drives), and a save
// never writes through or over it.
TEST(SavedLineCheckTest, ASavedLineThatIsNoPlainFileIsRefusedNeverWrittenThrough) {
  testsupport::TempDir dir;
  dir.write("two.ini", "[line]\nname = two\nslots = 2\nmode = tester\n");
  dir.write("precious.bin", "kept");
  sim::Scenario scenario;
  std::string error;
  ASSERT_TRUE(sim::LoadScenarioFile(dir.file("two.ini"), scenario, error)) << error;
  const std::string state = dir.file("sim-line.state");
  const struct {
    const char* what;
    std::function<int(const std::string&)> make;
    const char* kind;
  } kinds[] = {
      {"a link to a file", [&](const std::string& p) { return ::symlink(dir.file("precious.bin").c_str(), p.c_str()); },
       "a symbolic link"},
      {"a link to a device node", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()); },
       "a symbolic link"},
      {"a link to a folder", [&](const std::string& p) { return ::symlink(dir.path().c_str(), p.c_str()); },
       "a symbolic link"},
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644); }, "a FIFO"},
      {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755); }, "a folder"},
  };
  for (const auto& kind : kinds) {
    for (const std::string& file : {state, sim::UnsavedLineMarker(state)}) {
      SCOPED_TRACE(std::string(kind.what) + " at " + file);
      ASSERT_EQ(kind.make(file), 0);
      EXPECT_FALSE(sim::SavedLineFits(scenario, false, state, error));
      EXPECT_NE(error.find(file + " is " + kind.kind), std::string::npos) << error;
      const std::shared_ptr<sim::SimLine> line = sim::SimLine::Create(scenario, false);
      bool loaded = true;
      if (file == state) {
        EXPECT_FALSE(sim::LoadLineStateFile(*line, state, loaded, error));
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(sim::SaveLineStateFile(*line, state, error));
        EXPECT_NE(error.find(state), std::string::npos) << error;
      }
      EXPECT_EQ(dir.read("precious.bin"), "kept");
      fs::remove(file);
    }
  }
}

TEST(SavedLineCheckTest, ADriveGoesIntoAnEmptySocketAndAnotherLeavesBetweenStations) {
  std::vector<uint8_t> saved;
  {
    simtest::SimTestLine line(SocketLine("[slot 3]\ndrive = empty\n"));
    for (int n = 1; n <= 2; ++n) line.slot(n).Drive().State().serial = "KEPT" + std::to_string(n);
    saved = sim::SaveLineState(line.line());
  }
  {
    // Slot 3 takes a drive; slot 2's drive is taken out.
    simtest::SimTestLine line(SocketLine("[slot 2]\ndrive = empty\n"));
    std::string error;
    ASSERT_TRUE(sim::RestoreLineState(line.line(), saved, error)) << error;
    EXPECT_TRUE(line.slot(1).Drive().State().present);
    EXPECT_EQ(line.slot(1).Drive().State().serial, "KEPT1");
    EXPECT_FALSE(line.slot(2).Drive().State().present);
    EXPECT_TRUE(line.slot(3).Drive().State().present);
    EXPECT_EQ(line.slot(3).Drive().State().serial, "NEW03");
    line.slot(3).Drive().State().serial = "KEPT3";
    saved = sim::SaveLineState(line.line());
  }
  // Every socket has a drive again: slot 2's is a new one, slot 3 keeps its own.
  simtest::SimTestLine line(SocketLine(""));
  std::string error;
  ASSERT_TRUE(sim::RestoreLineState(line.line(), saved, error)) << error;
  const char* serials[] = {"KEPT1", "NEW02", "KEPT3"};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(line.slot(n).Drive().State().present) << n;
    EXPECT_EQ(line.slot(n).Drive().State().serial, serials[n - 1]) << n;
  }
}

}  // namespace
