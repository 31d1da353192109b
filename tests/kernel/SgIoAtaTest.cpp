// The SG_IO request layer on a real kernel: standard ATA commands in ATA
// PASS-THROUGH(16) to the AHCI disk, which libata translates into real ATA
// commands to QEMU's drive, and to a USB disk whose SCSI emulation has no ATA
// translation. The transport's guard rightly refuses the AHCI disk (it is not
// below a USB port), so these tests open its generic node themselves and send
// through the same header building and outcome reading the transport uses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/AtaReturnSense.h"
#include "device/DriveCommand.h"
#include "kernel/RigGuest.h"
#include "platform/Debug.h"
#include "platform/DriveNumbering.h"
#include "platform/LinuxErrors.h"
#include "platform/SgIoRequest.h"
#include "platform/SgIoTransport.h"
#include "platform/SysfsDisk.h"

namespace {

// ATA PASS-THROUGH(16), field by field.
#pragma pack(push, 1)
struct AtaPassThrough16 {
  uint8_t opcode = 0x85;
  uint8_t protocol = 0;  // protocol << 1, bit 0 extend
  uint8_t flags = 0;     // [5] CK_COND, [3] T_DIR in, [2] BYTE_BLOCK, [1:0] T_LENGTH
  uint8_t featureHigh = 0;
  uint8_t feature = 0;
  uint8_t countHigh = 0;
  uint8_t count = 0;
  uint8_t lbaLowHigh = 0;
  uint8_t lbaLow = 0;
  uint8_t lbaMidHigh = 0;
  uint8_t lbaMid = 0;
  uint8_t lbaHighHigh = 0;
  uint8_t lbaHigh = 0;
  uint8_t device = 0;
  uint8_t command = 0;
  uint8_t control = 0;
};
#pragma pack(pop)
static_assert(sizeof(AtaPassThrough16) == 16);

constexpr uint8_t kProtocolNonData = 3 << 1, kProtocolPioIn = 4 << 1, kProtocolPioOut = 5 << 1, kProtocolDma = 6 << 1;
constexpr uint8_t kCheckCondition = 0x20, kDirectionIn = 0x08, kCountInBlocks = 0x04 | 0x02;
constexpr uint8_t kDeviceLba = 0x40;
constexpr uint8_t kAtaStatusError = 0x01;

AtaPassThrough16 Lba28(uint8_t command, uint32_t lba, uint8_t count, uint8_t protocol, uint8_t flags) {
  AtaPassThrough16 b;
  b.protocol = protocol;
  b.flags = flags;
  b.count = count;
  b.lbaLow = static_cast<uint8_t>(lba);
  b.lbaMid = static_cast<uint8_t>(lba >> 8);
  b.lbaHigh = static_cast<uint8_t>(lba >> 16);
  b.device = static_cast<uint8_t>(kDeviceLba | ((lba >> 24) & 0x0F));
  b.command = command;
  return b;
}

class GenericNode {
 public:
  explicit GenericNode(const std::string& serial) {
    disk_ = rig::DiskNameOfSerial(serial);
    if (disk_.empty()) return;
    sg_ = plat::ScsiGenericNameOf("/sys/block/" + disk_);
    if (!sg_.empty()) fd_ = ::open(("/dev/" + sg_).c_str(), O_RDWR | O_CLOEXEC);
  }
  ~GenericNode() {
    if (fd_ >= 0) ::close(fd_);
  }
  GenericNode(const GenericNode&) = delete;
  GenericNode& operator=(const GenericNode&) = delete;
  bool ok() const { return fd_ >= 0; }
  std::string what() const { return "disk " + disk_ + " node " + sg_; }

  plat::ScsiResult Send(const AtaPassThrough16& block, plat::DataDirection direction, uint8_t* data, uint32_t length,
                        uint32_t timeoutSeconds = 10) {
    return SendBlock(&block, sizeof block, direction, data, length, timeoutSeconds);
  }
  plat::ScsiResult SendBlock(const void* block, uint8_t blockLength, plat::DataDirection direction, uint8_t* data,
                             uint32_t length, uint32_t timeoutSeconds = 10) {
    plat::ScsiRequest request;
    std::memcpy(request.cdb, block, blockLength);
    request.cdbLength = blockLength;
    request.direction = direction;
    request.data = data;
    request.length = length;
    request.timeoutSeconds = timeoutSeconds;
    uint8_t sense[plat::kSgSenseSize] = {};
    sg_io_hdr_t header;
    plat::BuildSgIoHeader(request, sense, header);
    if (::ioctl(fd_, SG_IO, &header) < 0) {
      plat::ScsiResult failed;
      failed.succeeded = false;
      failed.osError = plat::WindowsErrorFromErrno(errno);
      return failed;
    }
    return plat::InterpretSgIoHeader(header, sense);
  }

 private:
  std::string disk_, sg_;
  int fd_ = -1;
};

// ATA strings: two characters per word, the first in the high byte; blanks trimmed.
std::string AtaString(const uint8_t* identify, int firstWord, int words) {
  std::string text;
  for (int w = firstWord; w < firstWord + words; ++w) {
    text += static_cast<char>(identify[2 * w + 1]);
    text += static_cast<char>(identify[2 * w]);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(KernelSgIoAta, IdentifyGivesTheModelAndSerialQemuWasGiven) {
  RIG_REQUIRE_GUEST();
  GenericNode sata("RIGSATA0001");
  ASSERT_TRUE(sata.ok()) << sata.what();
  uint8_t identify[512];
  std::memset(identify, 0xA5, sizeof identify);
  const plat::ScsiResult r = sata.Send(Lba28(0xEC, 0, 1, kProtocolPioIn, kDirectionIn | kCountInBlocks),
                                       plat::DataDirection::In, identify, sizeof identify);
  ASSERT_TRUE(r.succeeded) << r.osError;
  EXPECT_EQ(r.osError, 0u);
  EXPECT_EQ(r.scsiStatus, 0);
  EXPECT_EQ(r.residual, 0u);
  EXPECT_EQ(AtaString(identify, 27, 20), "QX7310 RIG SATA");
  EXPECT_EQ(AtaString(identify, 10, 10).substr(AtaString(identify, 10, 10).find_first_not_of(' ')), "RIGSATA0001");
}

TEST(KernelSgIoAta, SmartStatusComesBackAsRegistersInTheSenseData) {
  RIG_REQUIRE_GUEST();
  GenericNode sata("RIGSATA0001");
  ASSERT_TRUE(sata.ok()) << sata.what();
  AtaPassThrough16 smart = Lba28(0xB0, 0, 0, kProtocolNonData, kCheckCondition);
  smart.feature = 0xDA;
  smart.lbaMid = 0x4F;
  smart.lbaHigh = 0xC2;
  smart.device = 0;
  const plat::ScsiResult r = sata.Send(smart, plat::DataDirection::None, nullptr, 0);
  ASSERT_TRUE(r.succeeded) << r.osError;
  EXPECT_EQ(r.scsiStatus, scsisense::kCheckCondition);
  const SenseSummary sense = DecodeSense(r.sense);
  EXPECT_TRUE(sense.ReportsCompletion());
  ASSERT_TRUE(sense.registers.has_value());
  // A drive within its thresholds leaves the signature as it was sent.
  EXPECT_EQ((*sense.registers)[atareturn::kLbaMid], 0x4F);
  EXPECT_EQ((*sense.registers)[atareturn::kLbaHigh], 0xC2);
  EXPECT_EQ((*sense.registers)[atareturn::kStatus] & kAtaStatusError, 0);
}

TEST(KernelSgIoAta, WrittenSectorsReadBackThroughPioAndDmaWithNoResidual) {
  RIG_REQUIRE_GUEST();
  GenericNode sata("RIGSATA0001");
  ASSERT_TRUE(sata.ok()) << sata.what();
  struct Case {
    const char* name;
    uint8_t write, read, protocolOut, protocolIn;
    uint32_t lba;
    uint8_t count;
  };
  const Case cases[] = {
      {"PIO one sector", 0x30, 0x20, kProtocolPioOut, kProtocolPioIn, 100, 1},
      {"DMA eight sectors", 0xCA, 0xC8, kProtocolDma, kProtocolDma, 2000, 8},
      {"DMA 128 sectors", 0xCA, 0xC8, kProtocolDma, kProtocolDma, 4096, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t bytes = 512u * c.count;
    std::vector<uint8_t> out(bytes), in(bytes, 0xEE);
    for (uint32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(i * 7 + c.lba);
    plat::ScsiResult w = sata.Send(Lba28(c.write, c.lba, c.count, c.protocolOut, kCountInBlocks),
                                   plat::DataDirection::Out, out.data(), bytes);
    ASSERT_TRUE(w.succeeded) << w.osError;
    EXPECT_EQ(w.scsiStatus, 0);
    EXPECT_EQ(w.residual, 0u);
    plat::ScsiResult r = sata.Send(Lba28(c.read, c.lba, c.count, c.protocolIn, kDirectionIn | kCountInBlocks),
                                   plat::DataDirection::In, in.data(), bytes);
    ASSERT_TRUE(r.succeeded) << r.osError;
    EXPECT_EQ(r.scsiStatus, 0);
    EXPECT_EQ(r.residual, 0u);
    EXPECT_EQ(in, out);
  }
}

// READ(10), field by field.
#pragma pack(push, 1)
struct Read10 {
  uint8_t opcode = 0x28;
  uint8_t flags = 0;
  uint8_t lba[4] = {};  // big-endian
  uint8_t group = 0;
  uint8_t blocks[2] = {};  // big-endian
  uint8_t control = 0;
};
#pragma pack(pop)
static_assert(sizeof(Read10) == 10);

TEST(KernelSgIoAta, AReadAskingForMoreThanTheDiskMovesReportsTheShortfallAsResidual) {
  RIG_REQUIRE_GUEST();
  GenericNode usb("RIGXHUB12");
  ASSERT_TRUE(usb.ok()) << usb.what();
  Read10 read;
  read.blocks[1] = 1;
  std::vector<uint8_t> in(4096, 0xEE);
  const plat::ScsiResult r =
      usb.SendBlock(&read, sizeof read, plat::DataDirection::In, in.data(), static_cast<uint32_t>(in.size()));
  ASSERT_TRUE(r.succeeded) << r.osError;
  EXPECT_EQ(r.scsiStatus, 0);
  EXPECT_EQ(r.residual, 4096u - 512u);
}

TEST(KernelSgIoAta, ACommandTheDriveRejectsIsAFailureWithItsSenseKey) {
  RIG_REQUIRE_GUEST();
  GenericNode sata("RIGSATA0001");
  ASSERT_TRUE(sata.ok()) << sata.what();
  // Past the end of the 64 MiB disk: the drive aborts with ID NOT FOUND, and
  // libata answers ABORTED COMMAND, with or without CK_COND. Its fixed-format
  // sense for a failed pass-through carries no registers where the standard
  // puts them (and no 00/1D), so none may be read out of it.
  for (const bool askRegisters : {true, false}) {
    SCOPED_TRACE(askRegisters ? "CK_COND" : "no CK_COND");
    uint8_t in[512];
    const uint8_t flags = static_cast<uint8_t>(kDirectionIn | kCountInBlocks | (askRegisters ? kCheckCondition : 0));
    const plat::ScsiResult r =
        sata.Send(Lba28(0x20, 0x0FFFFF00, 1, kProtocolPioIn, flags), plat::DataDirection::In, in, sizeof in);
    EXPECT_EQ(r.osError, 0u) << "a drive's answer is no OS error";
    EXPECT_EQ(r.scsiStatus, scsisense::kCheckCondition);
    const SenseSummary sense = DecodeSense(r.sense);
    EXPECT_TRUE(sense.known);
    EXPECT_EQ(sense.key, scsisense::kAbortedCommand);
    EXPECT_FALSE(sense.ReportsCompletion());
    if (!sense.descriptorFormat) {
      EXPECT_FALSE(sense.registers.has_value());
    } else if (sense.registers) {
      EXPECT_NE((*sense.registers)[atareturn::kStatus] & kAtaStatusError, 0);
    }
  }
}

TEST(KernelSgIoAta, ACommandThatOutlastsItsTimeOutEndsAsAFailureWithinIt) {
  RIG_REQUIRE_GUEST();
  GenericNode sata("RIGSATA0001");
  ASSERT_TRUE(sata.ok()) << sata.what();
  // QEMU holds the disk's reads to 16 KiB a second: 128 KiB take 8 s.
  ASSERT_NE(rig::Qmp(R"({"execute":"block_set_io_throttle","arguments":{"id":"satadisk","bps":0,"bps_rd":16384,)"
                     R"("bps_wr":0,"iops":0,"iops_rd":0,"iops_wr":0}})")
                .find("return"),
            std::string::npos);
  // The first read goes through and uses up the allowance for 8 s.
  std::vector<uint8_t> in(128 * 1024);
  ASSERT_TRUE(sata.Send(Lba28(0xC8, 8192, 0, kProtocolDma, kDirectionIn | kCountInBlocks), plat::DataDirection::In,
                        in.data(), static_cast<uint32_t>(in.size()))
                  .succeeded);
  const auto start = std::chrono::steady_clock::now();
  const plat::ScsiResult r = sata.Send(Lba28(0xC8, 8192, 0, kProtocolDma, kDirectionIn | kCountInBlocks),
                                       plat::DataDirection::In, in.data(), static_cast<uint32_t>(in.size()), 2);
  const auto took = std::chrono::steady_clock::now() - start;
  rig::Qmp(R"({"execute":"block_set_io_throttle","arguments":{"id":"satadisk","bps":0,"bps_rd":0,)"
           R"("bps_wr":0,"iops":0,"iops_rd":0,"iops_wr":0}})");
  // A disk behind libata: its error handling ends the command, which comes back
  // as CHECK CONDITION with sense data (a host adapter's own time-out comes back
  // as the time-out error). Either way it is no completion and is not sent again.
  const SenseSummary sense = DecodeSense(r.sense);
  const bool timedOut = r.osError == plat::kErrorSemTimeout;
  const bool checkCondition =
      r.osError == 0 && r.scsiStatus == scsisense::kCheckCondition && sense.known && !sense.ReportsCompletion();
  EXPECT_TRUE(timedOut || checkCondition) << "error " << r.osError << " status " << int(r.scsiStatus) << " key "
                                          << int(sense.key) << " " << int(sense.asc) << "/" << int(sense.ascq);
  EXPECT_FALSE(r.notStarted) << "a timed-out command may have run";
  EXPECT_LT(took, std::chrono::seconds(20));
  // The disk answers again once the error handling is done.
  uint8_t identify[512];
  plat::ScsiResult again;
  ASSERT_TRUE(rig::WaitUntil(
      [&] {
        again = sata.Send(Lba28(0xEC, 0, 1, kProtocolPioIn, kDirectionIn | kCountInBlocks), plat::DataDirection::In,
                          identify, sizeof identify);
        return again.succeeded && again.scsiStatus == 0;
      },
      std::chrono::seconds(30)));
}

TEST(KernelSgIoAta, AUsbDiskWithoutAtaTranslationRefusesThePassThroughAsAnUnknownCommand) {
  RIG_REQUIRE_GUEST();
  GenericNode usb("RIGEROOT1");
  ASSERT_TRUE(usb.ok()) << usb.what();
  uint8_t identify[512];
  const plat::ScsiResult r = usb.Send(Lba28(0xEC, 0, 1, kProtocolPioIn, kDirectionIn | kCountInBlocks),
                                      plat::DataDirection::In, identify, sizeof identify);
  EXPECT_EQ(r.osError, 0u);
  EXPECT_EQ(r.scsiStatus, scsisense::kCheckCondition);
  const SenseSummary sense = DecodeSense(r.sense);
  EXPECT_EQ(sense.key, scsisense::kIllegalRequest);
  EXPECT_EQ(sense.asc, 0x20);
  EXPECT_EQ(sense.ascq, 0x00);
  EXPECT_FALSE(sense.registers.has_value());
}

}  // namespace

namespace {

// The same refusal through the whole path of a slot: the command object, the
// SG_IO transport, its guard (a USB disk holding nothing of the PC's passes)
// and the drive number of the disk.
TEST(KernelSgIoAta, TheCommandObjectSaysTheBridgeDoesNotPassAtaCommands) {
  RIG_REQUIRE_GUEST();
  const std::string disk = rig::DiskNameOfSerial("RIGEROOT1");
  ASSERT_FALSE(disk.empty());
  const std::vector<plat::SystemDisk> disks = plat::ListSystemDisks("/sys");
  int number = -1;
  for (size_t i = 0; i < disks.size(); ++i)
    if (disks[i].name == disk) number = static_cast<int>(i);
  ASSERT_GE(number, 0);

  plat::SetTransport(std::make_shared<plat::SgIoTransport>(plat::SgIoOptions{}));
  const std::string trace = rig::RunFolder() + "/bridge-debug.log";
  plat::SetDebugTarget(plat::DebugTarget::File, trace);
  CDriveCommand command(number, TransportMode::Tester);
  AtaPassThrough16 identify = Lba28(0xEC, 0, 1, kProtocolPioIn, kDirectionIn | kCountInBlocks);
  uint8_t buffer[512];
  const int result =
      command.SendCommand(number, reinterpret_cast<const uint8_t*>(&identify), true, buffer, sizeof buffer, 10);
  plat::SetDebugTarget(plat::DebugTarget::Off);
  plat::SetTransport(nullptr);
  EXPECT_EQ(result, scsisense::kCheckCondition);
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("the bridge does not pass ATA commands"), std::string::npos) << text.str();
}

}  // namespace
