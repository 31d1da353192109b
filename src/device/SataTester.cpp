/*
 * Scans the physical drives for tester boards and turns the slot number each board reports into a
 * drive table and bindings. The queries go through Query, which opens the drive, builds the
 * request, sends it, closes the drive and leaves the reply in m_DataArea. The next query zeroes
 * that one buffer once its drive is open, so callers check the result and take what they need
 * first. DetectSATATesters scans once to see whether a tester exists, then again to identify
 * boards, settle their slots and bind them.
 */
#include "device/SataTester.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/ByteOrder.h"
#include "device/TesterBinding.h"
#include "device/layouts/BoardReplyLayout.h"
#include "platform/Debug.h"
#include "platform/Profile.h"

namespace {

// 44 header bytes, 4 of padding and 32 of sense put the data at offset 80, the size of
// PassThroughBlock.
constexpr uint32_t kDataBufferOffset = 80;
static_assert(CSataTester::kPageBytes == testerpage::kBytes);

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string TrimSpaces(const std::string& text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

// "PhysicalDrive4 (USB 1-1.3)": the drive number and, where the transport tells
// it, the USB port of the board.
std::string BoardName(int driveNumber, const plat::DiskIdentity& identity) {
  std::string name = "PhysicalDrive" + std::to_string(driveNumber);
  const std::string& path = identity.devicePath;
  // The USB port is the folder before the interface ("1-1.3" of ".../1-1.3/1-1.3:1.0/...").
  const size_t colon = path.find(":1.");
  if (colon != std::string::npos) {
    const size_t slash = path.rfind('/', colon);
    if (slash != std::string::npos) name += " (USB " + path.substr(slash + 1, colon - slash - 1) + ")";
  }
  return name;
}

}  // namespace

CSataTester::CSataTester() : m_DataArea(kDataAreaBytes, 0) {}

CSataTester::~CSataTester() = default;

CSataTester::DriveHandle CSataTester::OpenDrive(int driveNumber, uint32_t& osError) {
  char path[40];
  std::snprintf(path, sizeof path, "\\\\.\\PhysicalDrive%d", driveNumber);
  osError = 0;
  std::shared_ptr<plat::IDeviceTransport> transport = plat::CurrentTransport();
  DriveHandle handle = transport->Open(path, osError);
  // Query hands this number back as its result, where 0 means good, so an open that fails without
  // an error number must still give a nonzero one.
  if (!handle && osError == 0) osError = plat::kErrorFileNotFound;
  return handle;
}

void CSataTester::CloseDrive(DriveHandle& handle) { handle.reset(); }

int CSataTester::BuildPassThrough(uint32_t cdbLength, const uint8_t* cdb, bool dataIn, uint32_t length,
                                  uint32_t timeoutSeconds) {
  if (cdbLength > 16) return -1;
  std::memset(&m_Request, 0, sizeof m_Request);
  // Zeroed in full, so a reply shorter than asked for leaves zeros and not bytes of the previous
  // drive.
  std::fill(m_DataArea.begin(), m_DataArea.end(), 0);
  PassThroughHeader& h = m_Request.header;
  h.Length = sizeof(PassThroughHeader);
  h.PathId = 0;
  h.TargetId = 1;
  h.Lun = 0;
  h.CdbLength = 16;
  h.SenseInfoLength = kPassThroughSenseLength;
  h.DataIn = dataIn ? kPassThroughDataIn : kPassThroughDataOut;
  h.DataTransferLength = length;
  h.TimeOutValue = timeoutSeconds;
  h.DataBuffer = kDataBufferOffset;  // buffered form: the data area follows the block
  h.SenseInfoOffset = kPassThroughSenseOffset;
  // A shorter command stays padded with the zeros set above, which matters because CdbLength is 16
  // whatever cdbLength says.
  std::memcpy(h.Cdb, cdb, cdbLength);
  return 0;
}

// Needs a length of at most kDataAreaBytes; the callers ask for 0, 36 and 528. When the open fails
// it returns before the buffer is touched, so m_pData still points at an earlier reply, or is null
// if there was none.
int CSataTester::Query(int driveNumber, const uint8_t* cdb, uint32_t length) {
  uint32_t openError = 0;
  m_Handle = OpenDrive(driveNumber, openError);
  if (!m_Handle) return static_cast<int>(openError);
  BuildPassThrough(16, cdb, true, length, kTimeoutSeconds);

  plat::ScsiRequest request;
  std::memcpy(request.cdb, m_Request.header.Cdb, 16);
  request.cdbLength = 16;
  request.direction = plat::DataDirection::In;
  request.data = length != 0 ? m_DataArea.data() : nullptr;
  request.length = length;
  request.timeoutSeconds = kTimeoutSeconds;
  plat::ScsiResult result = m_Handle->Send(request);
  m_Request.header.ScsiStatus = result.scsiStatus;
  if (!result.sense.empty()) {
    std::memcpy(m_Request.sense, result.sense.data(), std::min<size_t>(result.sense.size(), sizeof m_Request.sense));
  }
  CloseDrive(m_Handle);
  m_pData = m_DataArea.data();

  if (!result.succeeded || result.osError != 0) {
    // A request that failed without an error number is still a failure.
    return result.osError != 0 ? static_cast<int>(result.osError) : 1;
  }
  return result.scsiStatus;
}

int CSataTester::TestUnitReady(int driveNumber) {
  const uint8_t cdb[16] = {};
  return Query(driveNumber, cdb, 0);
}

int CSataTester::ReadUSBPage(int driveNumber) {
  const uint8_t cdb[16] = {0x08, 0xF2, 0xA0};
  return Query(driveNumber, cdb, kPageBytes);
}

int CSataTester::Inquiry(int driveNumber) {
  // Byte 4 is the allocation length, 0x24 = 36, and has to agree with kInquiryBytes.
  const uint8_t cdb[16] = {0x12, 0x00, 0x00, 0x00, 0x24};
  return Query(driveNumber, cdb, kInquiryBytes);
}

// "2A" gives 2 * 16 + 10 = 42. A first character that is no digit counts as 0, so "G1" gives 1. In
// a text longer than two characters only the first one is used.
int CSataTester::HexDigitsToInt(const std::string& text) {
  if (text.empty()) return 0;
  int first = DigitValue(text[0]);
  int result = first < 0 ? 0 : first;
  if (text.size() == 2) {
    int second = DigitValue(text[1]);
    if (second >= 0) result = result * 16 + second;
  }
  return result;
}

std::string CSataTester::ProductText(const uint8_t* inquiry) {
  // The product identification of the standard INQUIRY data: 16 characters at byte 16.
  constexpr size_t kProductId = 16;
  constexpr size_t kProductIdLength = 16;
  std::string product(reinterpret_cast<const char*>(inquiry + kProductId), kProductIdLength);
  // The field is cut at its first zero byte, if it has one, before the blanks go: "SATA3-TESTER"
  // followed by four spaces becomes "SATA3-TESTER".
  product = product.substr(0, product.find('\0'));
  return TrimSpaces(product);
}

bool CSataTester::IdentifyBoard(int driveNumber, const std::string& product, plat::DiskIdentity& identity) {
  identity = {};
  char path[40];
  std::snprintf(path, sizeof path, "\\\\.\\PhysicalDrive%d", driveNumber);
  uint32_t error = 0;
  if (!plat::CurrentTransport()->QueryIdentity(path, identity, error)) {
    // Drops whatever a failed query may have filled in, since an empty identity is what later
    // leaves the slot unbound.
    identity = {};
    return true;  // the transport cannot tell: the drive number alone stands for the board
  }
  if (identity.product != product) {
    // The disk behind the number is no longer the board that answered.
    plat::DebugPrintf("Tester discovery: drive %d answered as \"%s\" but is now \"%s\"; not used\n", driveNumber,
                      product.c_str(), identity.product.c_str());
    identity = {};
    return false;
  }
  return true;
}

bool CSataTester::IsTesterProduct(const uint8_t* inquiry) {
  // The 15th byte stays zero as terminator. Only the first 13 or 12 characters are compared, so a
  // product that begins with "SATA3-TESTER" passes whatever follows.
  char product[15] = {};
  std::memcpy(product, inquiry + 16, 14);
  return std::strncmp(product, "SATA TESTER-S", 13) == 0 || std::strncmp(product, "SATA3-TESTER", 12) == 0;
}

bool CSataTester::DetectSATATesters(int /*flag*/, const std::string& /*text*/) { return DetectSATATesters(); }

bool CSataTester::DetectSATATesters(const std::string& /*unused*/) { return DetectSATATesters(); }

bool CSataTester::DetectSATATesters() {
  // The setting is read into a 3-byte buffer: at most two characters.
  char buffer[3] = {};
  plat::GetPrivateProfileString("Options", "Assign_Tester", "", buffer, sizeof buffer, kSettingsFile);
  const std::string assignText = TrimSpaces(buffer);
  const bool assigned = !assignText.empty();
  // Read as decimal, whereas boards report hexadecimal digits: "12" selects the board that reports
  // "0C". Text that does not start with a number gives 0, a slot no board can take, so no slot is
  // kept.
  const int assignedSlot = assigned ? std::atoi(assignText.c_str()) : 0;

  // The last results go before the scan, so that finding no board leaves no old slot in the table.
  for (int& entry : m_SlotDrive) entry = 0;
  for (plat::DiskIdentity& identity : m_SlotIdentity) identity = {};
  ClearTesterBindings();
  m_Error.clear();

  bool anyTester = false;
  for (int n = 0; n < kScanDrives && !anyTester; ++n) {
    if (Inquiry(n) == 0 && IsTesterProduct(m_pData)) anyTester = true;
  }
  if (!anyTester) return false;

  m_ExpectedIds[0] = kBoardVendorId;
  m_ExpectedIds[1] = kBoardProductId;

  for (int n = 0; n < kScanDrives; ++n) {
    if (Inquiry(n) != 0 || !IsTesterProduct(m_pData)) continue;
    // Copied now, because ReadUSBPage overwrites the INQUIRY reply that m_pData points to.
    const std::string product = ProductText(m_pData);
    if (ReadUSBPage(n) != 0) continue;
    const uint8_t* page = m_pData;
    const uint8_t* tag = page + testerpage::kMakerTag;
    const bool maker = std::memcmp(tag, "VORTEL", testerpage::kMakerTagLength) == 0 ||
                       std::memcmp(tag, "ZiReDi", testerpage::kMakerTagLength) == 0;
    const uint16_t vid = byteorder::GetLe16(page + testerpage::kVendorId);
    const uint16_t pid = byteorder::GetLe16(page + testerpage::kProductId);
    if (!maker || vid != m_ExpectedIds[0] || pid != m_ExpectedIds[1]) continue;
    const std::string high(1, static_cast<char>(page[testerpage::kSlotDigitHigh]));
    const std::string low(1, static_cast<char>(page[testerpage::kSlotDigitLow]));
    // Digits '3' and '0' give 48, the highest slot. '3' and '1' give 49, which ends the whole
    // discovery, as 0 does.
    const int slot = (16 * HexDigitsToInt(high) + HexDigitsToInt(low)) & 0xFF;
    if (slot == 0 || slot > kMaxSlot) return false;
    plat::DiskIdentity identity;
    if (!IdentifyBoard(n, product, identity)) continue;
    // With an assigned slot, a clash in another slot is let through: the later board overwrites
    // the entry, and the loop after the scan clears it.
    if (m_SlotDrive[slot] != 0 && (!assigned || slot == assignedSlot)) {
      // Both boards are labelled alike: neither may take the slot, or one of two
      // drives would go untested under the other's verdict.
      m_Error = "two tester boards report slot " + std::to_string(slot) + ": " +
                BoardName(m_SlotDrive[slot], m_SlotIdentity[slot]) + " and " + BoardName(n, identity);
      for (int& entry : m_SlotDrive) entry = 0;
      for (plat::DiskIdentity& kept : m_SlotIdentity) kept = {};
      return false;
    }
    m_SlotDrive[slot] = n;
    m_SlotIdentity[slot] = identity;
  }

  if (assigned) {
    for (int s = 0; s <= kMaxSlot; ++s) {
      if (s != assignedSlot) {
        m_SlotDrive[s] = 0;
        m_SlotIdentity[s] = {};
      }
    }
  }
  for (int s = 1; s <= kMaxSlot; ++s) {
    // Binding waits until unassigned slots are cleared, so only boards that keep a slot are bound.
    // A board without an identity keeps its drive number in the table but gets no binding.
    if (m_SlotDrive[s] != 0 && !m_SlotIdentity[s].empty()) BindTesterDrive(m_SlotDrive[s], m_SlotIdentity[s]);
  }
  return true;
}
