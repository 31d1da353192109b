// The device end of the USB mass-storage Bulk-Only Transport: the 31-byte
// Command Block Wrapper (CBW) the host sends on the bulk-out pipe, the data
// phase in the direction and length the host gave, and the 13-byte Command
// Status Wrapper (CSW) on the bulk-in pipe.
//
// One command at a time: read a CBW; a CBW that is not valid and meaningful
// stalls both pipes, and everything the host sends after it is ignored until
// the host's reset recovery (the class's Bulk-Only Mass Storage Reset, then
// clearing both halts). A meaningful CBW goes to the command target with a
// buffer of the host's length: for data out the buffer holds what the host sent,
// for data in the target fills it and says how much it did not move (residue).
// Data in shorter than the host asked for is sent and the bulk-in pipe stalled,
// as the transport wants it, so the host never waits for bytes that will not
// come; the CSW then carries the residue.
//
// A target may also say the command never ends (the host's time-out and reset
// recovery must end it: no CSW is sent), the device leaves the bus, or the
// command ran into a phase error (CSW status 2, which makes the host reset the
// device).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gadget {

// Byte places of the Command Block Wrapper (little-endian fields).
namespace cbw {
inline constexpr size_t kBytes = 31;
inline constexpr size_t kSignature = 0;  // "USBC"
inline constexpr size_t kTag = 4;
inline constexpr size_t kDataLength = 8;    // bytes the host expects to move
inline constexpr size_t kFlags = 12;        // bit 7: data in (device to host)
inline constexpr size_t kLun = 13;          // low 4 bits
inline constexpr size_t kBlockLength = 14;  // low 5 bits: 1 to 16
inline constexpr size_t kBlock = 15;        // the command block, 16 bytes
inline constexpr uint32_t kMagic = 0x43425355;
inline constexpr uint8_t kFlagDataIn = 0x80;
}  // namespace cbw

// Byte places of the Command Status Wrapper.
namespace csw {
inline constexpr size_t kBytes = 13;
inline constexpr size_t kSignature = 0;  // "USBS"
inline constexpr size_t kTag = 4;        // the CBW's tag
inline constexpr size_t kResidue = 8;    // host's length minus what moved
inline constexpr size_t kStatus = 12;
inline constexpr uint32_t kMagic = 0x53425355;
}  // namespace csw

// The class requests on the control pipe (to the interface).
inline constexpr uint8_t kRequestReset = 0xFF;      // Bulk-Only Mass Storage Reset, host to device
inline constexpr uint8_t kRequestGetMaxLun = 0xFE;  // one byte back: the highest LUN (0)

enum class CswStatus : uint8_t { Passed = 0, Failed = 1, PhaseError = 2 };

struct CommandWrapper {
  uint32_t tag = 0;
  uint32_t dataLength = 0;
  bool dataIn = false;
  uint8_t lun = 0;
  uint8_t blockLength = 0;
  std::array<uint8_t, 16> block{};
};

// Why a CBW is refused (None: it is valid and meaningful).
enum class CbwFault : uint8_t { None, WrongSize, WrongSignature, ReservedBits, NoSuchLun, WrongBlockLength };

// Reads a CBW of `size` bytes; the highest LUN this device has is 0.
CbwFault ParseCommandWrapper(const uint8_t* bytes, size_t size, CommandWrapper& out);
// Lays out the CBW of `wrapper` (for tests and host-side tools).
std::array<uint8_t, cbw::kBytes> LayCommandWrapper(const CommandWrapper& wrapper);
std::array<uint8_t, csw::kBytes> LayStatusWrapper(uint32_t tag, uint32_t residue, CswStatus status);
const char* CbwFaultText(CbwFault fault);

// The device's two bulk pipes. Each call blocks until done, or until a reset
// of the function (or the end of the server) interrupts it.
class BulkPipes {
 public:
  enum class Io : uint8_t { Done, Interrupted };
  virtual ~BulkPipes() = default;
  // Reads one transfer from bulk-out (up to `capacity` bytes; a short packet ends it).
  virtual Io ReadOut(uint8_t* buffer, size_t capacity, size_t& got) = 0;
  virtual Io WriteIn(const uint8_t* data, size_t size) = 0;
  virtual void StallIn() = 0;
  virtual void StallOut() = 0;
};

// What became of a command on the device.
struct CommandOutcome {
  enum class Kind : uint8_t {
    Status,      // it ended with a SCSI status (0 good, 2 check condition, ...)
    NeverEnds,   // it does not end: no data, no CSW, until the host resets
    Disconnect,  // the device leaves the bus in the middle of it
    PhaseError,  // it cannot be carried out in the phases the host gave
  };
  Kind kind = Kind::Status;
  uint8_t scsiStatus = 0;
  uint32_t residue = 0;  // bytes of the host's length that did not move
};

class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // `data` holds wrapper.dataLength bytes: what the host sent (data out), or room
  // for the reply (data in).
  virtual CommandOutcome Execute(const CommandWrapper& wrapper, std::vector<uint8_t>& data) = 0;
};

class BulkOnlyFunction {
 public:
  // Commands longer than this are refused with a phase error.
  static constexpr uint32_t kMaxDataLength = 16u << 20;

  // What serving one command came to.
  enum class Step : uint8_t {
    Served,       // a CSW went out
    Refused,      // the CBW was refused: both pipes stall until reset recovery
    Ignored,      // waiting for reset recovery: what the host sent was dropped
    AwaitReset,   // the command never ends; nothing more until the host resets
    Disconnect,   // the device is to leave the bus now
    Interrupted,  // a reset or the end interrupted a transfer
  };

  BulkOnlyFunction(BulkPipes& pipes, CommandTarget& target) : pipes_(pipes), target_(target) {}

  // Reads one CBW and serves it.
  Step ServeOne();
  // The host's Bulk-Only Mass Storage Reset: ready for the next CBW.
  void Reset() { awaitingReset_ = false; }
  bool AwaitingReset() const { return awaitingReset_; }
  CbwFault LastRefusal() const { return lastRefusal_; }

 private:
  Step Refuse(CbwFault fault);
  BulkPipes& pipes_;
  CommandTarget& target_;
  bool awaitingReset_ = false;
  CbwFault lastRefusal_ = CbwFault::None;
};

}  // namespace gadget
