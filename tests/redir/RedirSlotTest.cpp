// One slot's device over a usbredir connection, driven by a scripted emulator
// (the protocol's other side, over the slot's Unix socket): what the device
// announces, its descriptors and class requests, Bulk-Only commands with short
// replies, halts and resets, a device that leaves the bus and comes back, and an
// emulator that connects anew.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <usbredirparser.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gadget/BulkOnly.h"
#include "redir/RedirSlot.h"
#include "redir/UsbDescriptors.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// FakeTarget has no case for it, so it takes the default path: the data is filled whole and the
// outcome keeps its initial values.
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kShortReply = 0xF0;  // 4 bytes of what the host asked for
constexpr uint8_t kNeverEnds = 0xF1;
constexpr uint8_t kLeaves = 0xF2;
constexpr uint8_t kCheckCondition = 0xF3;

// Answers by the command block's first byte; data in is a count from 1.
class FakeTarget : public gadget::CommandTarget {
 public:
  gadget::CommandOutcome Execute(const gadget::CommandWrapper& wrapper, Bytes& data) override {
    gadget::CommandOutcome outcome;
    // The count wraps at a byte: element 255 holds 0, and the last of 5000 bytes holds 5000 - 19 *
    // 256 = 136. The tests rely on this to see that the end of a reply is really its end.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    switch (wrapper.block[0]) {
      // The buffer stays at full size; the residue alone says how much of it counts. For 64 bytes
      // it is 60, which leaves 4 to send. The request must be for at least 4 bytes or the
      // subtraction wraps.
      case kShortReply: outcome.residue = static_cast<uint32_t>(data.size() - 4); break;
      case kNeverEnds: outcome.kind = gadget::CommandOutcome::Kind::NeverEnds; break;
      case kLeaves: outcome.kind = gadget::CommandOutcome::Kind::Disconnect; break;
      // SCSI status 2 is CHECK CONDITION; the host sees it as status 1 in the CSW, not as a failed
      // transfer.
      case kCheckCondition: outcome.scsiStatus = 2; break;
      default: break;
    }
    return outcome;
  }
};

struct Reply {
  // Stays 0xFF when no reply came, which keeps "nothing yet" apart from success, stall and
  // cancelled.
  uint8_t status = 0xFF;
  Bytes data;
  // The length field of the reply's header, kept apart from data: a bulk-out reply carries no
  // bytes but tells here how many the device took.
  uint32_t length = 0;
};

// The emulator's side of the protocol.
class Emulator {
 public:
  // A failed connect leaves fd_ at -1 and parser_ null, so callers ask Connected() before they use
  // the object. The callbacks must be in place before usbredirparser_init, which queues the hello;
  // the write at the end sends it.
  explicit Emulator(const std::string& socketPath) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and one byte less than the field is copied, so the path stays
    // terminated even when it is cut.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    parser_ = usbredirparser_create();
    // The callbacks are plain C function pointers and can capture nothing; priv is how they get
    // back to this object.
    parser_->priv = this;
    parser_->log_func = [](void*, int, const char*) {};
    parser_->read_func = [](void* priv, uint8_t* data, int count) {
      const ssize_t n = ::recv(static_cast<Emulator*>(priv)->fd_, data, static_cast<size_t>(count), MSG_DONTWAIT);
      // The parser takes 0 as "nothing more for now" and -1 as an error. recv gives 0 when the
      // other side has closed, so that must become -1, or PumpUntil would go on polling a dead
      // connection until its limit.
      return n > 0 ? static_cast<int>(n) : (n < 0 && errno == EAGAIN ? 0 : -1);
    };
    parser_->write_func = [](void* priv, uint8_t* data, int count) {
      // MSG_NOSIGNAL turns a write to a closed socket into an error; otherwise SIGPIPE would end
      // the whole test process.
      const ssize_t n = ::send(static_cast<Emulator*>(priv)->fd_, data, static_cast<size_t>(count), MSG_NOSIGNAL);
      return n >= 0 ? static_cast<int>(n) : -1;
    };
    parser_->hello_func = [](void* priv, usb_redir_hello_header*) { static_cast<Emulator*>(priv)->hello = true; };
    parser_->device_connect_func = [](void* priv, usb_redir_device_connect_header* h) {
      auto* e = static_cast<Emulator*>(priv);
      e->connect = *h;
      // The header holds the latest announcement only; the counter is what lets a test tell a
      // second arrival from the first.
      ++e->connects;
    };
    parser_->device_disconnect_func = [](void* priv) { ++static_cast<Emulator*>(priv)->disconnects; };
    parser_->interface_info_func = [](void* priv, usb_redir_interface_info_header* h) {
      static_cast<Emulator*>(priv)->interfaces = *h;
    };
    parser_->ep_info_func = [](void* priv, usb_redir_ep_info_header* h) {
      static_cast<Emulator*>(priv)->endpoints = *h;
    };
    parser_->configuration_status_func = [](void* priv, uint64_t id, usb_redir_configuration_status_header* h) {
      static_cast<Emulator*>(priv)->replies[id] = {h->status, {h->configuration}, 1};
    };
    parser_->alt_setting_status_func = [](void* priv, uint64_t id, usb_redir_alt_setting_status_header* h) {
      static_cast<Emulator*>(priv)->replies[id] = {h->status, {h->alt}, 1};
    };
    parser_->control_packet_func = [](void* priv, uint64_t id, usb_redir_control_packet_header* h, uint8_t* data,
                                      int length) {
      auto* e = static_cast<Emulator*>(priv);
      // The parser hands the buffer over to the callback, so the bytes are copied first and the
      // buffer is then freed here.
      e->replies[id] = {h->status, Bytes(data, data + length), h->length};
      usbredirparser_free_packet_data(e->parser_, data);
    };
    parser_->bulk_packet_func = [](void* priv, uint64_t id, usb_redir_bulk_packet_header* h, uint8_t* data,
                                   int length) {
      auto* e = static_cast<Emulator*>(priv);
      e->replies[id] = {h->status, Bytes(data, data + length),
                        static_cast<uint32_t>(h->length) | static_cast<uint32_t>(h->length_high) << 16};
      usbredirparser_free_packet_data(e->parser_, data);
    };
    // A capability applies when both sides announce it. Without these the endpoint info would lack
    // the packet sizes the first test checks, and length_high would carry no meaning.
    uint32_t caps[USB_REDIR_CAPS_SIZE] = {};
    for (int cap : {usb_redir_cap_connect_device_version, usb_redir_cap_ep_info_max_packet_size,
                    usb_redir_cap_64bits_ids, usb_redir_cap_32bits_bulk_length})
      usbredirparser_caps_set_cap(caps, cap);
    // Flags 0 leave out usbredirparser_fl_usb_host, so this parser takes the guest's part and the
    // slot the device's.
    usbredirparser_init(parser_, "test emulator", caps, USB_REDIR_CAPS_SIZE, 0);
    usbredirparser_do_write(parser_);
  }
  ~Emulator() {
    // Both checks matter after a failed connect, where there is neither a parser nor an open
    // socket.
    if (parser_ != nullptr) usbredirparser_destroy(parser_);
    if (fd_ >= 0) ::close(fd_);
  }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  bool Connected() const { return fd_ >= 0; }

  // Reads and writes until `done` holds; false after `limit` (a bound, not a measure).
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 120s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds returns true at once.
    // Callbacks run inside usbredirparser_do_read on the calling thread, which is why the counters
    // and replies need no lock.
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      // The 20 ms wait keeps the loop from spinning and bounds how late the time limit is noticed
      // when nothing arrives.
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 20) > 0 && usbredirparser_do_read(parser_) == usbredirparser_read_io_error) return false;
      if (usbredirparser_has_data_to_write(parser_)) usbredirparser_do_write(parser_);
    }
    return true;
  }

  // Sends a request without waiting; the id returned is the key under which the answer lands in
  // replies. No data stage is sent, so a host-to-device request must have length 0, as those in
  // these tests do.
  uint64_t Control(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length) {
    usb_redir_control_packet_header header{};
    // Bit 7 of the request type is the direction: 0x80 and 0xA1 give endpoint 0x80 (in), 0x21 and
    // 0x02 give 0 (out).
    header.endpoint = type & 0x80;
    header.requesttype = type;
    header.request = request;
    header.value = value;
    header.index = index;
    header.length = length;
    usbredirparser_send_control_packet(parser_, ++id_, &header, nullptr, 0);
    usbredirparser_do_write(parser_);
    return id_;
  }
  uint64_t BulkOut(Bytes data) {
    usb_redir_bulk_packet_header header{};
    header.endpoint = redir::kBulkOut;
    // Only the low half of the length is set, so the data must stay below 65536 bytes; a CBW has
    // 31.
    header.length = static_cast<uint16_t>(data.size());
    usbredirparser_send_bulk_packet(parser_, ++id_, &header, data.data(), static_cast<int>(data.size()));
    usbredirparser_do_write(parser_);
    return id_;
  }
  uint64_t BulkIn(uint32_t length) {
    usb_redir_bulk_packet_header header{};
    header.endpoint = redir::kBulkIn;
    // The same 16-bit bound holds for what is asked for; the largest request in these tests is
    // 5000.
    header.length = static_cast<uint16_t>(length);
    usbredirparser_send_bulk_packet(parser_, ++id_, &header, nullptr, 0);
    usbredirparser_do_write(parser_);
    return id_;
  }
  // The cancelled transfer is still answered under its own id, with status usb_redir_cancelled, so
  // the caller awaits the same id again.
  void Cancel(uint64_t id) {
    usbredirparser_send_cancel_data_packet(parser_, id);
    usbredirparser_do_write(parser_);
  }
  // The reply to `id`, once it came (status 0xFF: none within `limit`).
  Reply Await(uint64_t id, std::chrono::milliseconds limit = 120s) {
    PumpUntil([&] { return replies.count(id) != 0; }, limit);
    // Replies stay in the map and ids are not used twice, so awaiting an id again returns the same
    // reply without reading. A connection that broke gives the empty Reply just as a time-out
    // does.
    return replies.count(id) != 0 ? replies[id] : Reply{};
  }

  bool hello = false;
  int connects = 0, disconnects = 0;
  usb_redir_device_connect_header connect{};
  usb_redir_interface_info_header interfaces{};
  usb_redir_ep_info_header endpoints{};
  std::map<uint64_t, Reply> replies;

 private:
  int fd_ = -1;
  usbredirparser* parser_ = nullptr;
  uint64_t id_ = 0;
};

// The tests compare against these values: both ids in the device announcement, and the serial's 11
// characters as a string descriptor of 2 + 2 * 11 = 24 bytes.
gadget::DeviceIdentity Identity() {
  gadget::DeviceIdentity identity;
  identity.vendorId = 0xF1A0;
  identity.productId = 0x0577;
  identity.manufacturer = "Ferrodan";
  identity.product = "USB to ATA Bridge";
  identity.serial = "FERROSLOT01";
  return identity;
}

class RedirSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side from sharing a socket path.
    folder_ = fs::temp_directory_path() / ("redir-slot-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    slot_ = std::make_unique<redir::RedirSlot>(1, (folder_ / "slot1.sock").string());
    std::string error;
    ASSERT_TRUE(slot_->Start(error)) << error;
  }
  void TearDown() override {
    // The slot goes first: it holds a callback that reads present_ through this fixture, and its
    // socket lies in the folder removed next. Left to the destructor, slot_ would outlive target_
    // and present_, which are declared after it.
    slot_.reset();
    fs::remove_all(folder_);
  }
  // The emulator connects before the device is plugged, and the wait for the device connect means
  // that callers start with a device already announced.
  std::unique_ptr<Emulator> ConnectAndPlug() {
    auto emulator = std::make_unique<Emulator>((folder_ / "slot1.sock").string());
    EXPECT_TRUE(emulator->Connected());
    slot_->Plug(Identity(), target_, [this] { return present_.load(); });
    EXPECT_TRUE(emulator->PumpUntil([&] { return emulator->connects == 1; })) << "no device connect";
    return emulator;
  }
  // One command: the CBW, the data phase (in) and the CSW; clears a halt of
  // bulk-in on the way, as the host does. The data that came and the CSW.
  struct Served {
    Bytes data;
    Bytes csw;
    bool stalledData = false;
    bool stalledStatus = false;
  };
  // Each phase is awaited before the next is sent, so a reply belongs to one phase without doubt.
  // The opcode picks FakeTarget's behaviour, and the tag must come back in the CSW.
  Served Command(Emulator& e, uint8_t opcode, uint32_t length, uint32_t tag) {
    Served served;
    gadget::CommandWrapper wrapper;
    wrapper.tag = tag;
    wrapper.dataLength = length;
    wrapper.dataIn = true;
    wrapper.blockLength = 6;
    wrapper.block[0] = opcode;
    const auto cbw = gadget::LayCommandWrapper(wrapper);
    const Reply sent = e.Await(e.BulkOut(Bytes(cbw.begin(), cbw.end())));
    EXPECT_EQ(sent.status, usb_redir_success);
    EXPECT_EQ(sent.length, 31u);
    // Without data there is no data phase; a bulk-in sent here would take the CSW in its place.
    if (length != 0) {
      const Reply data = e.Await(e.BulkIn(length));
      served.stalledData = data.status == usb_redir_stall;
      served.data = data.data;
    }
    Reply status = e.Await(e.BulkIn(13));
    // A stall here is part of the protocol after a short reply: the CSW waits behind the halt.
    // Request 1 of type 0x02 is CLEAR_FEATURE with value 0, ENDPOINT_HALT, for the endpoint in the
    // index; the second read then gets the CSW.
    if (status.status == usb_redir_stall) {
      served.stalledStatus = true;
      EXPECT_EQ(e.Await(e.Control(0x02, 1, 0, redir::kBulkIn, 0)).status, usb_redir_success);
      status = e.Await(e.BulkIn(13));
    }
    served.csw = status.data;
    return served;
  }

  fs::path folder_;
  std::unique_ptr<redir::RedirSlot> slot_;
  std::shared_ptr<FakeTarget> target_ = std::make_shared<FakeTarget>();
  // Atomic because the slot may ask for it from its own thread while a test changes it.
  std::atomic<bool> present_{true};
};

// Reads a little-endian field of the CSW; at + 3 must lie within b, so callers assert the size
// first. The casts come before the shifts because a byte promoted to int could overflow its sign
// bit at << 24.
uint32_t Le32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(RedirSlotTest, AnnouncesAMassStorageDeviceAndAnswersItsDescriptors) {
  auto e = ConnectAndPlug();
  EXPECT_EQ(e->connect.vendor_id, 0xF1A0);
  EXPECT_EQ(e->connect.product_id, 0x0577);
  EXPECT_EQ(e->connect.speed, usb_redir_speed_full);
  ASSERT_EQ(e->interfaces.interface_count, 1u);
  // In USB's class codes 0x08 is mass storage, 0x06 the SCSI command set and 0x50 the Bulk-Only
  // transport.
  EXPECT_EQ(e->interfaces.interface_class[0], 0x08);
  EXPECT_EQ(e->interfaces.interface_subclass[0], 0x06);
  EXPECT_EQ(e->interfaces.interface_protocol[0], 0x50);
  // Bulk-out endpoint 1 at place 1, bulk-in endpoint 2 at place 16 + 2.
  EXPECT_EQ(e->endpoints.type[1], usb_redir_type_bulk);
  EXPECT_EQ(e->endpoints.type[18], usb_redir_type_bulk);
  EXPECT_EQ(e->endpoints.max_packet_size[18], 64);
  // Place 2 is out endpoint 2. Endpoint 2 exists for the in direction alone, so a mix-up of the
  // two halves of the table would show here.
  EXPECT_EQ(e->endpoints.type[2], usb_redir_type_invalid);

  // A string descriptor is its total length, type 3, then the text in UTF-16LE. Adding a zero byte
  // after each character is right for ASCII text only.
  const auto utf16 = [](const std::string& text) {
    Bytes out = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char c : text) out.insert(out.end(), {static_cast<uint8_t>(c), 0});
    return out;
  };
  const struct {
    const char* what;
    uint8_t type, request;
    // For a descriptor request the high byte is the type and the low byte the index: 0x0303 is
    // string 3, 0x0200 the first configuration. The reply is the shorter of the descriptor and the
    // length asked for, so 18 bytes become 8 when the host asks for 8.
    uint16_t value, length;
    uint8_t status;
    Bytes expected;  // empty: only the size is checked
    size_t size;
  } cases[] = {
      {"device", 0x80, 6, 0x0100, 64, usb_redir_success, {}, 18},
      {"device, first 8 bytes", 0x80, 6, 0x0100, 8, usb_redir_success, {}, 8},
      {"configuration", 0x80, 6, 0x0200, 255, usb_redir_success, {}, 32},
      {"languages", 0x80, 6, 0x0300, 255, usb_redir_success, {4, 3, 0x09, 0x04}, 4},
      {"serial number", 0x80, 6, 0x0303, 255, usb_redir_success, utf16("FERROSLOT01"), 24},
      {"no such string", 0x80, 6, 0x0309, 255, usb_redir_stall, {}, 0},
      {"device qualifier (full speed only)", 0x80, 6, 0x0600, 10, usb_redir_stall, {}, 0},
      {"Get Max LUN", 0xA1, 0xFE, 0, 1, usb_redir_success, {0}, 1},
      {"an unknown vendor request", 0xC0, 0x42, 0, 4, usb_redir_stall, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply reply = e->Await(e->Control(c.type, c.request, c.value, 0, c.length));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.data.size(), c.size);
    if (!c.expected.empty()) { EXPECT_EQ(reply.data, c.expected); }
  }
  const Reply device = e->Await(e->Control(0x80, 6, 0x0100, 0, 18));
  ASSERT_EQ(device.data.size(), 18u);
  // idVendor lies at offset 8, low byte first: 0xA0, then 0xF1.
  EXPECT_EQ(device.data[8] | device.data[9] << 8, 0xF1A0);
  const Reply config = e->Await(e->Control(0x80, 6, 0x0200, 0, 255));
  // 9 bytes for the configuration, 9 for the interface and 7 for each of the two endpoints make
  // 32.
  ASSERT_EQ(config.data.size(), 32u);
  EXPECT_EQ(config.data[2], 32);  // wTotalLength
  // The interface descriptor starts after the 9 bytes of the configuration descriptor; its byte 5
  // is the class.
  EXPECT_EQ(config.data[9 + 5], 0x08);
}

TEST_F(RedirSlotTest, RunsBulkOnlyCommandsWithShortRepliesAndHalts) {
  auto e = ConnectAndPlug();
  const struct {
    const char* what;
    uint8_t opcode;
    uint32_t length;
    size_t dataCame;
    bool stalledData, stalledStatus;
    // What the host asked for less what came: 64 - 4 = 60 for the short reply, 0 for the whole
    // ones.
    uint32_t residue;
    uint8_t cswStatus;
  } cases[] = {
      {"a whole reply", kInquiry, 36, 36, false, false, 0, 0},
      // Short: the data that came, then bulk-in halted until the host clears it.
      {"a short reply", kShortReply, 64, 4, false, true, 60, 0},
      {"a failed command", kCheckCondition, 0, 0, false, false, 0, 1},
      {"a reply larger than one transfer", kInquiry, 5000, 5000, false, false, 0, 0},
  };
  // The tags run from 101 to 104, one per command, so a CSW left over from the command before
  // would fail the tag check.
  uint32_t tag = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Served served = Command(*e, c.opcode, c.length, ++tag);
    EXPECT_EQ(served.data.size(), c.dataCame);
    // The failed command brings no data, and front() and back() on an empty vector are undefined.
    if (!served.data.empty()) {
      EXPECT_EQ(served.data.front(), 1);
      // The count makes the last byte equal the size modulo 256: 36 for 36 bytes, 136 for 5000.
      // Lost or shifted bytes in a split transfer would change it.
      EXPECT_EQ(served.data.back(), static_cast<uint8_t>(served.data.size()));
    }
    EXPECT_EQ(served.stalledData, c.stalledData);
    EXPECT_EQ(served.stalledStatus, c.stalledStatus);
    // An ASSERT, since the fields below are read at fixed offsets up to 12.
    ASSERT_EQ(served.csw.size(), 13u);
    EXPECT_EQ(Le32(served.csw, 0), gadget::csw::kMagic);
    EXPECT_EQ(Le32(served.csw, 4), tag);
    EXPECT_EQ(Le32(served.csw, 8), c.residue);
    EXPECT_EQ(served.csw[12], c.cswStatus);
  }
  // Counted once the command thread is back from its last CSW.
  const auto limit = std::chrono::steady_clock::now() + 120s;  // a bound, not a measure
  while (slot_->Commands() < 4 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(slot_->Commands(), 4u);
}

TEST_F(RedirSlotTest, TheHostsResetEndsACommandThatNeverEnds) {
  auto e = ConnectAndPlug();
  gadget::CommandWrapper wrapper;
  wrapper.tag = 7;
  wrapper.dataLength = 64;
  wrapper.dataIn = true;
  wrapper.blockLength = 6;
  wrapper.block[0] = kNeverEnds;
  const auto cbw = gadget::LayCommandWrapper(wrapper);
  EXPECT_EQ(e->Await(e->BulkOut(Bytes(cbw.begin(), cbw.end()))).status, usb_redir_success);
  // Sent without a wait because no answer is due; the id is kept to cancel the transfer later.
  const uint64_t data = e->BulkIn(64);
  // Nothing comes: the host's time-out takes the transfer back.
  EXPECT_EQ(e->Await(data, 300ms).status, 0xFF);
  e->Cancel(data);
  EXPECT_EQ(e->Await(data).status, usb_redir_cancelled);
  // Until the reset recovery the device takes what comes and halts both pipes.
  EXPECT_EQ(e->Await(e->BulkOut(Bytes(31, 0))).status, usb_redir_success);
  EXPECT_EQ(e->Await(e->BulkIn(13)).status, usb_redir_stall);
  EXPECT_EQ(e->Await(e->BulkOut(Bytes(31, 0))).status, usb_redir_stall);
  // The class reset, then both halts cleared: the next command is served.
  EXPECT_EQ(e->Await(e->Control(0x21, 0xFF, 0, 0, 0)).status, usb_redir_success);
  for (uint8_t endpoint : {redir::kBulkIn, redir::kBulkOut})
    EXPECT_EQ(e->Await(e->Control(0x02, 1, 0, endpoint, 0)).status, usb_redir_success);
  // Tag 8 differs from the 7 of the command that was ended, so a late CSW of that one could not
  // pass for this answer.
  const Served served = Command(*e, kInquiry, 36, 8);
  EXPECT_EQ(served.data.size(), 36u);
  ASSERT_EQ(served.csw.size(), 13u);
  EXPECT_EQ(Le32(served.csw, 4), 8u);
  EXPECT_EQ(served.csw[12], 0);
}

TEST_F(RedirSlotTest, ADeviceThatLeavesTheBusComesBackOnceItIsThere) {
  auto e = ConnectAndPlug();
  // Set before the command that makes the device leave; otherwise the device could be back before
  // the test looks, and the check that it stays away would depend on timing.
  present_ = false;
  gadget::CommandWrapper wrapper;
  wrapper.tag = 9;
  wrapper.blockLength = 6;
  wrapper.block[0] = kLeaves;
  const auto cbw = gadget::LayCommandWrapper(wrapper);
  // The reply is not awaited: the test waits for the disconnect, whether or not the transfer was
  // answered before it.
  e->BulkOut(Bytes(cbw.begin(), cbw.end()));
  ASSERT_TRUE(e->PumpUntil([&] { return e->disconnects == 1; })) << "the device did not leave";
  EXPECT_FALSE(e->PumpUntil([&] { return e->connects == 2; }, 300ms)) << "back before it was there";
  present_ = true;
  EXPECT_TRUE(e->PumpUntil([&] { return e->connects == 2; })) << "not back";
  EXPECT_EQ(slot_->Disconnects(), 1u);
  // A reconnect alone does not prove that commands run again, so one more is served over the same
  // connection.
  EXPECT_EQ(Command(*e, kInquiry, 36, 10).data.size(), 36u);

  // Unplugged for good: it leaves and stays away.
  slot_->Unplug();
  EXPECT_TRUE(e->PumpUntil([&] { return e->disconnects == 2; }));
  EXPECT_FALSE(e->PumpUntil([&] { return e->connects == 3; }, 300ms));
}

TEST_F(RedirSlotTest, AnEmulatorThatConnectsAnewFindsTheDeviceAgain) {
  {
    // The inner block destroys the first emulator, which closes its socket before the second one
    // connects.
    auto first = ConnectAndPlug();
    EXPECT_EQ(Command(*first, kInquiry, 36, 1).data.size(), 36u);
  }
  // The first connection ended (a guest booted once more): the device is
  // announced on the next one without a new Plug.
  Emulator second((folder_ / "slot1.sock").string());
  ASSERT_TRUE(second.Connected());
  // The counter belongs to the new Emulator and starts at 0, so 1 means the announcement came over
  // this connection.
  EXPECT_TRUE(second.PumpUntil([&] { return second.connects == 1; }));
  EXPECT_EQ(Command(second, kInquiry, 36, 2).data.size(), 36u);
}

}  // namespace
