// Which disks of the port map are drives under test: the one question a disk is
// asked before it is proven (ATA IDENTIFY DEVICE through the bridge's ATA
// pass-through, a read), what makes the answer a proof, and that a disk that is
// not proven leaves the port map while the others keep their entries.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/BridgeDriveProof.h"
#include "device/Globals.h"
#include "device/layouts/IdentifyLayout.h"
#include "platform/DiskLink.h"
#include "platform/MockTransport.h"
#include "platform/WindowThread.h"
#include "support/ScopedMockTransport.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kIdentifyThroughBridge = "A1 08 0E 00 01 00 00 00 A0 EC";
constexpr const char* kLink = "/sys/devices/pci0000:00/usb1/1-1/block/sdc#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

std::vector<uint8_t> IdentifyRunning(const std::string& name) {
  std::vector<uint8_t> page(identify::kBytes, 0);
  std::string padded = name;
  padded.resize(static_cast<size_t>(identify::kFwRevision.length), ' ');
  for (size_t i = 0; i < padded.size(); i += 2) {  // ATA order: the bytes of each word swapped
    page[static_cast<size_t>(identify::kFwRevision.offset) + i] = static_cast<uint8_t>(padded[i + 1]);
    page[static_cast<size_t>(identify::kFwRevision.offset) + i + 1] = static_cast<uint8_t>(padded[i]);
  }
  return page;
}

TEST(BridgeDriveProofTest, OnlyAnIdentityOfTheControllersOwnCodeProvesADrive) {
  enum class Reply { Identify, CheckCondition, Short, OpenFails };
  struct Case {
    const char* what;
    Reply reply;
    const char* running;
    const char* why;  // empty: proven
  };
  const Case cases[] = {
      {"boot code of a blank drive", Reply::Identify, "SBRM03.0", ""},
      {"burner code", Reply::Identify, "SBBM00.6", ""},
      {"firmware", Reply::Identify, "SBFM1.03", ""},
      {"burn-in firmware", Reply::Identify, "RDTS1.03", ""},
      {"another maker's disk behind a bridge", Reply::Identify, "1B2QEXM7", "not a code of the QX7310 controller"},
      {"an identity with no name", Reply::Identify, "", "not a code of the QX7310 controller"},
      {"a plain stick refuses the pass-through", Reply::CheckCondition, "", "no ATA identity through a bridge"},
      {"a short answer", Reply::Short, "SBRM03.0", "no ATA identity through a bridge"},
      {"cannot be opened", Reply::OpenFails, "", "cannot be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::MockTransport mock;
    std::string problems;
    mock.SetProblemHandler([&](const std::string& problem) { problems += problem + "\n"; });
    switch (c.reply) {
      case Reply::Identify:
        mock.Expect(kIdentifyThroughBridge).In(identify::kBytes).AnyTimeout().Reply(IdentifyRunning(c.running));
        break;
      case Reply::CheckCondition:
        mock.Expect(kIdentifyThroughBridge).In(identify::kBytes).AnyTimeout().Status(2);
        break;
      case Reply::Short:
        mock.Expect(kIdentifyThroughBridge)
            .In(identify::kBytes)
            .AnyTimeout()
            .Reply(IdentifyRunning(c.running))
            .Residual(256);
        break;
      case Reply::OpenFails: mock.ExpectOpenFailures(1); break;
    }
    const std::string why = ProveBridgeDrive(mock, kLink);
    if (std::strlen(c.why) == 0) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_EQ(why.rfind("not a drive under test: ", 0), 0u) << why;
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    EXPECT_TRUE(mock.Verify());
    EXPECT_EQ(problems, "") << "nothing but the identity question is sent";
  }
}

// A disk left alone is a port without a disk, and the map starts where the
// enumeration would start it without that disk: at the first port that still
// has one. So a stick on a port before the bridges moves no slot number, and
// one between them keeps its port's place.
TEST(BridgeDriveProofTest, AnUnprovenDiskIsAPortWithoutADiskAndMovesNoSlot) {
  struct Case {
    const char* what;
    std::vector<std::string> links;  // one map entry each
    std::vector<size_t> refused;     // indexes the proof refuses
    std::vector<std::string> after;  // the map's links after
  };
  const Case cases[] = {
      {"a stick before the bridges",
       {"/s/block/sda#x", "NULL", "/b/block/sdb#x", "", "/b/block/sdc#x"},
       {0},
       {"/b/block/sdb#x", "", "/b/block/sdc#x"}},
      {"a stick between two bridges",
       {"/b/block/sdb#x", "/s/block/sda#x", "/b/block/sdc#x"},
       {1},
       {"/b/block/sdb#x", "NULL", "/b/block/sdc#x"}},
      {"nothing proven", {"/s/block/sda#x", "NULL"}, {0}, {}},
      {"everything proven", {"/b/block/sdb#x", "NULL"}, {}, {"/b/block/sdb#x", "NULL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ROOT_Device record;
    std::memset(&record, 0, sizeof record);
    record.mapCount = static_cast<uint32_t>(c.links.size());
    record.portCount = record.mapCount;
    for (size_t i = 0; i < c.links.size(); ++i) {
      SetRootText(record.map[i].name, "port" + std::to_string(i));
      SetRootText(record.map[i].link, c.links[i]);
      SetRootText(record.ports[i].name, "port" + std::to_string(i));
      SetRootText(record.ports[i].link, c.links[i] == "NULL" ? "" : c.links[i]);
      record.ports[i].massStorage = c.links[i] == "NULL" || c.links[i].empty() ? 0 : 1;
      record.diskCount += record.ports[i].massStorage;
    }
    std::vector<std::string> asked;
    const std::vector<LeftAloneDisk> left = BlankUnprovenDisks(record, [&](const std::string& link) {
      asked.push_back(link);
      for (size_t r : c.refused) {
        if (link == c.links[r]) return std::string("not a drive under test: a stick");
      }
      return std::string();
    });
    std::vector<std::string> disks;
    for (const std::string& link : c.links) {
      if (link != "NULL" && !link.empty()) disks.push_back(link);
    }
    EXPECT_EQ(asked, disks) << "only disks are asked";
    ASSERT_EQ(left.size(), c.refused.size());
    for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(left[i].link, c.links[c.refused[i]]);
    std::vector<std::string> after;
    uint32_t withDisk = 0;
    for (uint32_t i = 0; i < record.mapCount; ++i) {
      after.push_back(RootText(record.map[i].link));
      if (after.back() != "NULL" && !after.back().empty()) ++withDisk;
    }
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(record.diskCount, withDisk);
    if (!c.after.empty() && c.after.size() < c.links.size()) {
      EXPECT_EQ(RootText(record.map[0].name), "port" + std::to_string(c.links.size() - c.after.size()));
    }
    for (size_t r : c.refused) {
      EXPECT_EQ(record.ports[r].massStorage, 0) << "the port of a disk left alone has no disk";
      EXPECT_EQ(RootText(record.ports[r].link), "");
    }
  }
}

// With hubs: a disk left alone moves no slot of the line's hub either. The map
// starts again where the enumeration starts it without the disk: at the first
// port of the hub of the first drive (also before where it started with the
// disk), at the first drive of a root port otherwise.
TEST(BridgeDriveProofTest, ADiskLeftAloneBeforeTheLinesHubMovesNoSlotOfIt) {
  struct Port {
    const char* name;
    bool hub;
    const char* link;  // "" for none
  };
  struct Case {
    const char* what;
    std::vector<Port> ports;
    std::vector<std::string> mapped;  // the map's port codes as the enumeration gives them
    std::vector<std::string> after;   // and after the stick was left alone
  };
  const Case cases[] = {
      {"a stick on the hub's first port",
       {{"11", true, ""}, {"1101", false, "/s/block/sda#x"}, {"1102", false, "/b/block/sdb#x"}, {"1103", false, ""}},
       {"1101", "1102", "1103"},
       {"1101", "1102", "1103"}},
      {"a stick on a root port before the line's hub",
       {{"11", false, "/s/block/sda#x"}, {"12", true, ""}, {"1201", false, ""}, {"1202", false, "/b/block/sdb#x"}},
       {"11", "1201", "1202"},
       {"1201", "1202"}},
      {"a stick on a hub below the line's hub, a drive on the line hub's third port",
       {{"11", true, ""},
        {"1101", false, ""},
        {"1102", true, ""},
        {"110201", false, "/s/block/sda#x"},
        {"1103", false, "/b/block/sdb#x"}},
       {"110201", "1103"},
       {"1101", "110201", "1103"}},
      {"a stick on a root port before a drive on a root port",
       {{"11", false, "/s/block/sda#x"}, {"12", false, ""}, {"13", false, "/b/block/sdb#x"}},
       {"11", "12", "13"},
       {"13"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ROOT_Device record;
    std::memset(&record, 0, sizeof record);
    record.portCount = static_cast<uint32_t>(c.ports.size());
    for (size_t i = 0; i < c.ports.size(); ++i) {
      SetRootText(record.ports[i].name, c.ports[i].name);
      record.ports[i].isHub = c.ports[i].hub ? 1 : 0;
      record.ports[i].massStorage = c.ports[i].link[0] != '\0' ? 1 : 0;
      SetRootText(record.ports[i].link, c.ports[i].link);
    }
    record.mapCount = static_cast<uint32_t>(c.mapped.size());
    for (size_t m = 0; m < c.mapped.size(); ++m) {
      SetRootText(record.map[m].name, c.mapped[m]);
      std::string link = "NULL";
      for (const Port& port : c.ports)
        if (c.mapped[m] == port.name && port.link[0] != '\0') link = port.link;
      SetRootText(record.map[m].link, link);
    }
    BlankUnprovenDisks(record, [](const std::string& link) {
      return link.rfind("/s/", 0) == 0 ? std::string("not a drive under test: a stick") : std::string();
    });
    std::vector<std::string> after;
    for (uint32_t m = 0; m < record.mapCount; ++m) after.push_back(RootText(record.map[m].name));
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(record.diskCount, 1u);
  }
}

// A disk behind a bridge of the line (by the USB identity of its device) whose
// drive does not answer is a drive under test: a dead or hung drive, which its
// slot fails. Any other disk that does not answer is left alone, and so is a
// bridge of the line whose drive answers with another maker's name.
TEST(BridgeDriveProofTest, ALineBridgeWhoseDriveDoesNotAnswerIsADriveUnderTest) {
  testsupport::TempDir sysfs;
  const auto linkBehind = [&](const std::string& port, const char* vendor, const char* product) {
    const std::string device = sysfs.path() + "/devices/usb1/" + port;
    const std::string block = device + "/" + port + ":1.0/host3/target3:0:0/3:0:0:0/block/sdc";
    std::filesystem::create_directories(block);
    std::ofstream(device + "/idVendor") << vendor << "\n";
    std::ofstream(device + "/idProduct") << product << "\n";
    return plat::MakeDiskLink(block);
  };
  enum class Reply { CheckCondition, Short, OpenFails, Foreign };
  struct Case {
    const char* what;
    const char* vendor;
    const char* product;
    Reply reply;
    bool proven;
  };
  const Case cases[] = {
      {"a dead drive behind a line bridge", "f1a0", "0577", Reply::CheckCondition, true},
      {"a hung drive behind a line bridge (UAS)", "F1A0", "0578", Reply::Short, true},
      {"a plain stick", "46f4", "0001", Reply::CheckCondition, false},
      {"another bridge of that maker", "f1a0", "0001", Reply::CheckCondition, false},
      {"a line bridge the transport will not open", "f1a0", "0577", Reply::OpenFails, false},
      {"another maker's drive behind a line bridge", "f1a0", "0577", Reply::Foreign, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string link = linkBehind("1-" + std::to_string(++n), c.vendor, c.product);
    EXPECT_EQ(IsLineBridgeIdentity(DiskUsbIdentity(link)), std::string(c.product) != "0001");
    plat::MockTransport mock;
    switch (c.reply) {
      case Reply::CheckCondition:
        mock.Expect(kIdentifyThroughBridge).In(identify::kBytes).AnyTimeout().Status(2);
        break;
      case Reply::Short:
        mock.Expect(kIdentifyThroughBridge).In(identify::kBytes).AnyTimeout().Reply(IdentifyRunning("")).Residual(512);
        break;
      case Reply::OpenFails: mock.ExpectOpenFailures(1); break;
      case Reply::Foreign:
        mock.Expect(kIdentifyThroughBridge).In(identify::kBytes).AnyTimeout().Reply(IdentifyRunning("1B2QEXM7"));
        break;
    }
    const std::string why = ProveBridgeDrive(mock, link);
    EXPECT_EQ(why.empty(), c.proven) << why;
    EXPECT_TRUE(mock.Verify());
  }
  EXPECT_EQ(DiskUsbIdentity("/nowhere/block/sdz" + std::string(plat::kDiskInterfaceMarker)), "");
}

// The running-code check takes the recipe's custom firmware name; so does the
// proof, through the check the layer that knows the recipe installs.
TEST(BridgeDriveProofTest, ACustomFirmwareNameTheCheckTakesProvesADrive) {
  const auto prove = [](const std::string& running) {
    plat::MockTransport mock;
    mock.Expect(kIdentifyThroughBridge).In(identify::kBytes).AnyTimeout().Reply(IdentifyRunning(running));
    return ProveBridgeDrive(mock, kLink);
  };
  EXPECT_NE(prove("0A1B2C3D"), "") << "no check installed: the controller's codes only";
  SetRunningNameCheck([](const std::string& name) { return name.rfind("0A1", 0) == 0; });
  EXPECT_EQ(prove("0A1B2C3D"), "");
  EXPECT_EQ(prove("SBFM1.03"), "") << "the controller's codes still prove";
  EXPECT_NE(prove("1B2QEXM7"), "");
  SetRunningNameCheck({});
  EXPECT_NE(prove("0A1B2C3D"), "");
}

// The enumeration's own step in U2A mode over a real transport: each disk is
// asked, the stick leaves the map and is named; a simulated transport asks none.
TEST(BridgeDriveProofTest, TheEnumerationKeepsOnlyProvenDisksAndNamesTheOthers) {
  const uint8_t savedMode = g_bU2AMode;
  g_bU2AMode = 1;
  ForgetBridgeProofs();
  const std::string stick = "/nowhere/usb1/1-1/block/sdb#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
  const std::string bridge = "/nowhere/usb2/2-1/block/sdc#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
  ROOT_Device record;
  std::memset(&record, 0, sizeof record);
  record.mapCount = 2;
  SetRootText(record.map[0].link, stick);
  SetRootText(record.map[1].link, bridge);
  {
    testsupport::ScopedMockTransport mock;
    mock->Expect(kIdentifyThroughBridge).In(identify::kBytes).AnyTimeout().Status(2);
    mock->Expect(kIdentifyThroughBridge).In(identify::kBytes).AnyTimeout().Reply(IdentifyRunning("SBRM03.0"));
    const std::vector<LeftAloneDisk> left = KeepProvenDisksOnly(record);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].link, stick);
  }
  ASSERT_EQ(record.mapCount, 1u) << "the map starts at the bridge, as it would without the stick";
  EXPECT_EQ(RootText(record.map[0].link), bridge);
  const std::vector<std::string> texts = LeftAloneDiskTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "/dev/sdb (not a drive under test: no ATA identity through a bridge)");
  std::string upper = stick;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(LeftAloneByLastEnumeration(upper));
  EXPECT_FALSE(LeftAloneByLastEnumeration(bridge));
  g_bU2AMode = savedMode;
  ForgetBridgeProofs();
}

}  // namespace

namespace {

// No drive is asked anything on the window's thread: a disk never proven is left
// alone there, one proven before keeps its proof, and a worker proves the rest.
TEST(BridgeDriveProofTest, TheWindowsThreadAsksNoDrive) {
  const uint8_t savedMode = g_bU2AMode;
  g_bU2AMode = 1;
  ForgetBridgeProofs();
  const auto record = [] {
    ROOT_Device r;
    std::memset(&r, 0, sizeof r);
    r.mapCount = 1;
    SetRootText(r.map[0].link, kLink);
    return r;
  };
  {
    testsupport::ScopedMockTransport mock;  // expects nothing: any command fails the test
    std::string problems;
    mock->SetProblemHandler([&](const std::string& problem) { problems += problem + "\n"; });
    plat::MarkWindowThread();
    ROOT_Device onWindow = record();
    const std::vector<LeftAloneDisk> left = KeepProvenDisksOnly(onWindow);
    plat::ForgetWindowThread();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].why.find("not proven yet"), std::string::npos) << left[0].why;
    EXPECT_EQ(onWindow.mapCount, 0u);
    EXPECT_EQ(problems, "");
    EXPECT_TRUE(mock->Verify());
  }
  {
    testsupport::ScopedMockTransport mock;
    mock->Expect(kIdentifyThroughBridge).In(identify::kBytes).AnyTimeout().Reply(IdentifyRunning("SBRM03.0"));
    ROOT_Device onWorker = record();
    std::thread worker([&] { EXPECT_TRUE(KeepProvenDisksOnly(onWorker).empty()); });
    worker.join();
    EXPECT_EQ(RootText(onWorker.map[0].link), kLink);
    EXPECT_TRUE(mock->Verify());
  }
  g_bU2AMode = savedMode;
  ForgetBridgeProofs();
}

}  // namespace
