// Which disks of the port map are drives under test: the one question a disk is
// asked before it is proven (ATA IDENTIFY DEVICE through the bridge's ATA
// pass-through, a read), what makes the answer a proof, and that a disk that is
// not proven leaves the port map while the others keep their entries.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/BridgeDriveProof.h"
#include "device/Globals.h"
#include "device/layouts/IdentifyLayout.h"
#include "platform/MockTransport.h"
#include "support/ScopedMockTransport.h"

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

TEST(BridgeDriveProofTest, AnUnprovenDiskLeavesThePortMapAndTheOthersKeepTheirEntries) {
  ROOT_Device record;
  std::memset(&record, 0, sizeof record);
  record.mapCount = 5;
  const char* links[] = {"/sys/a/block/sdb#x", "NULL", "/sys/c/block/sdc#x", "", "/sys/e/block/sdd#x"};
  for (size_t i = 0; i < 5; ++i) {
    SetRootText(record.map[i].name, "port" + std::to_string(i));
    SetRootText(record.map[i].link, links[i]);
  }
  std::vector<std::string> asked;
  const std::vector<LeftAloneDisk> left = BlankUnprovenDisks(record, [&](const std::string& link) {
    asked.push_back(link);
    return link == links[0] ? std::string("not a drive under test: a stick") : std::string();
  });
  EXPECT_EQ(asked, (std::vector<std::string>{links[0], links[2], links[4]})) << "only disks are asked";
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].link, links[0]);
  EXPECT_EQ(left[0].why, "not a drive under test: a stick");
  EXPECT_EQ(RootText(record.map[0].link), "NULL") << "a port without a disk now";
  EXPECT_EQ(RootText(record.map[0].name), "port0") << "the port itself stays in its place";
  EXPECT_EQ(RootText(record.map[2].link), links[2]);
  EXPECT_EQ(RootText(record.map[4].link), links[4]);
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
  EXPECT_EQ(RootText(record.map[0].link), "NULL");
  EXPECT_EQ(RootText(record.map[1].link), bridge);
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
