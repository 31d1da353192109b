/*
 * Presents a mass-storage device to an emulator over a usbredir connection on a Unix socket. The
 * I/O thread accepts one connection at a time, feeds the protocol parser and answers control
 * requests inside the parser's callbacks, while bulk transfers go into two queues that the command
 * thread works through by way of the bulk pipes. One mutex guards the parser, the queues, the
 * halts and the bus state, and one condition variable reports changes to them. An epoch number
 * ties a running command to the bus state it began under: raising it makes the command's waits
 * return as interrupted, and the command thread starts afresh. Start comes before any traffic, and
 * Stop joins both threads before it closes the descriptors they poll.
 */
#include "redir/RedirSlot.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gadget/FfsDescriptors.h"
#include "redir/UsbDescriptors.h"

namespace redir {
namespace {

// Upper bound on one poll of the I/O thread, so stop_ is looked at again even without a wake-up; a
// write to wake_ normally ends the poll sooner.
constexpr int kPollMs = 200;
constexpr auto kPresentPoll = std::chrono::milliseconds(20);

// Standard and class requests (bmRequestType, bRequest).
constexpr uint8_t kDeviceIn = 0x80, kInterfaceIn = 0x81, kEndpointIn = 0x82;
constexpr uint8_t kDeviceOut = 0x00, kInterfaceOut = 0x01, kEndpointOut = 0x02;
// Bit 7 is the direction, bits 6-5 the type and bits 4-0 the recipient: 0xA1 is 0x80 (IN) + 0x20
// (class) + 0x01 (interface).
constexpr uint8_t kClassInterfaceIn = 0xA1, kClassInterfaceOut = 0x21;
constexpr uint8_t kGetStatus = 0, kClearFeature = 1, kSetFeature = 3, kGetDescriptor = 6;
constexpr uint16_t kEndpointHalt = 0;

constexpr uint8_t kInterfaceNumber = 0;

}  // namespace

// The bulk pipes of one epoch: every wait ends once the epoch has passed.
class RedirSlot::Pipes : public gadget::BulkPipes {
 public:
  // The epoch must have been read under mutex_ together with the target being served; a later
  // reading could hide a reset that came in between.
  Pipes(RedirSlot& slot, uint64_t epoch) : slot_(slot), epoch_(epoch) {}

  // Hands out the front OUT transfer in pieces no larger than capacity. With 512 bytes queued and
  // a capacity of 31, the first call answers the host for all 512 and returns 31 bytes; the next
  // call goes on at offset 31 with up to 481 left and sends no second answer. An empty transfer is
  // answered and removed, and gives Done with got at 0.
  Io ReadOut(uint8_t* buffer, size_t capacity, size_t& got) override {
    got = 0;
    std::unique_lock<std::mutex> lock(slot_.mutex_);
    slot_.changed_.wait(lock, [&] { return Stale() || !slot_.out_.empty(); });
    // Stale is tested before the queue is touched, because a transfer that is there now may belong
    // to the time after a reset.
    if (Stale()) return Io::Interrupted;
    OutTransfer& transfer = slot_.out_.front();
    // The host's transfer is done once the device takes its first byte.
    if (slot_.outTaken_ == 0)
      slot_.ReplyBulk(transfer.id, kBulkOut, usb_redir_success, nullptr, static_cast<uint32_t>(transfer.data.size()));
    got = std::min(capacity, transfer.data.size() - slot_.outTaken_);
    std::memcpy(buffer, transfer.data.data() + slot_.outTaken_, got);
    slot_.outTaken_ += got;
    if (slot_.outTaken_ == transfer.data.size()) {
      slot_.out_.pop_front();
      slot_.outTaken_ = 0;
    }
    slot_.Flush();
    return Io::Done;
  }

  // Spreads the data over as many IN transfers as the host queues. For 1000 bytes and transfers of
  // 512, the first carries 512 and the second 488, and being short it ends the data. A size of 0
  // still uses up one transfer and answers it with no bytes.
  Io WriteIn(const uint8_t* data, size_t size) override {
    std::unique_lock<std::mutex> lock(slot_.mutex_);
    size_t sent = 0;
    for (;;) {
      slot_.changed_.wait(lock, [&] { return Stale() || (!slot_.haltIn_ && !slot_.in_.empty()); });
      if (Stale()) return Io::Interrupted;
      // Copied before the pop, since a reference to the front element would dangle after it.
      const InTransfer transfer = slot_.in_.front();
      slot_.in_.pop_front();
      const auto part = static_cast<uint32_t>(std::min<size_t>(transfer.length, size - sent));
      slot_.ReplyBulk(transfer.id, kBulkIn, usb_redir_success, data + sent, part);
      slot_.Flush();
      sent += part;
      // A short transfer ends the data; so does the last byte.
      if (sent == size || part < transfer.length) return Io::Done;
    }
  }

  void StallIn() override { Stall(kBulkIn); }
  void StallOut() override { Stall(kBulkOut); }

 private:
  // Sets the halt and answers what is already queued in one locked step, so no transfer can slip
  // in between; BulkCallback stalls those that come later. A stale pipe must not halt an endpoint
  // of the next epoch.
  void Stall(uint8_t endpoint) {
    std::lock_guard<std::mutex> lock(slot_.mutex_);
    if (Stale()) return;
    (endpoint == kBulkIn ? slot_.haltIn_ : slot_.haltOut_) = true;
    slot_.StallQueued(endpoint);
    slot_.Flush();
  }
  // Reads epoch_, so the caller must hold mutex_.
  bool Stale() const { return slot_.stop_ || slot_.epoch_ != epoch_; }

  RedirSlot& slot_;
  uint64_t epoch_;
};

RedirSlot::RedirSlot(int number, std::string socketPath) : number_(number), socketPath_(std::move(socketPath)) {}

RedirSlot::~RedirSlot() { Stop(); }

// A descriptor opened before a failure stays in its member, where Stop finds and closes it.
bool RedirSlot::Start(std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero as well, so a path exactly as long as sun_path is
  // refused.
  if (socketPath_.size() >= sizeof address.sun_path) {
    error = "the socket path " + socketPath_ + " is too long";
    return false;
  }
  std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
  ::unlink(socketPath_.c_str());
  listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_, 1) != 0) {
    error = "cannot listen on " + socketPath_ + ": " + std::strerror(errno);
    return false;
  }
  // Non-blocking, so draining it cannot hold up the I/O thread when the count is already zero.
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    error = std::string("no eventfd: ") + std::strerror(errno);
    return false;
  }
  io_ = std::thread([this] { IoLoop(); });
  command_ = std::thread([this] { CommandLoop(); });
  return true;
}

void RedirSlot::Stop() {
  // The first call does the work and later ones return at once, so the destructor may follow an
  // explicit Stop.
  if (stop_.exchange(true)) return;
  {
    // Taking the mutex before notifying closes a gap: a waiter that tested stop_ just before it
    // was set is asleep by the time the lock is free, and so gets the notification.
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }
  if (wake_ >= 0) (void)::eventfd_write(wake_, 1);
  // Both threads must have ended before the descriptors go, because the I/O thread polls listen_
  // and wake_. The joinable tests cover a Start that failed before it made the threads.
  if (io_.joinable()) io_.join();
  if (command_.joinable()) command_.join();
  for (int* fd : {&listen_, &wake_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  ::unlink(socketPath_.c_str());
}

// Any earlier device leaves the bus first, so its command is interrupted before identity and
// target change; the command thread holds its own reference to the old target until it lets go.
// Without a connection that has said hello, wanted_ stays set and HelloCallback makes the
// announcement. Clearing leftBus_ also ends the wait in ServeEpoch for the old device's return.
void RedirSlot::Plug(const gadget::DeviceIdentity& identity, std::shared_ptr<gadget::CommandTarget> target,
                     std::function<bool()> present) {
  std::lock_guard<std::mutex> lock(mutex_);
  LeaveBus();
  identity_ = identity;
  target_ = std::move(target);
  present_ = std::move(present);
  wanted_ = true;
  leftBus_ = false;
  if (parser_ != nullptr && helloSeen_ && !closed_) Announce();
}

// The target stays stored, but with onBus_ false the command thread does not serve it.
void RedirSlot::Unplug() {
  std::lock_guard<std::mutex> lock(mutex_);
  wanted_ = false;
  leftBus_ = false;
  LeaveBus();
}

bool RedirSlot::OnBus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return onBus_;
}

// --- with mutex_ held ------------------------------------------------------

void RedirSlot::NewEpoch() {
  ++epoch_;
  changed_.notify_all();
}

// Tries to write at once on the calling thread, then wakes the I/O thread, which asks poll for
// POLLOUT if data remains and leaves its loop if the write set closed_.
void RedirSlot::Flush() {
  if (parser_ != nullptr && !closed_ && usbredirparser_has_data_to_write(parser_)) {
    if (usbredirparser_do_write(parser_) < 0) closed_ = true;
    // What did not fit goes when the socket can take it (the I/O thread).
    if (wake_ >= 0) (void)::eventfd_write(wake_, 1);
  }
}

// Needs a live parser whose peer has said hello; each caller checks this. Interface and endpoint
// information go ahead of the connect, so the emulator knows the device's layout when the device
// appears.
void RedirSlot::Announce() {
  usb_redir_interface_info_header interfaces{};
  interfaces.interface_count = 1;
  interfaces.interface[0] = kInterfaceNumber;
  interfaces.interface_class[0] = gadget::kMassStorageClass;
  interfaces.interface_subclass[0] = gadget::kScsiTransparent;
  interfaces.interface_protocol[0] = gadget::kBulkOnlyProtocol;
  usbredirparser_send_interface_info(parser_, &interfaces);

  // Endpoint places: OUT endpoints 0-15, IN endpoints 16-31.
  usb_redir_ep_info_header endpoints{};
  // Places not filled in below must read as invalid, so the emulator sees no endpoints the device
  // lacks.
  for (uint8_t& type : endpoints.type) type = usb_redir_type_invalid;
  auto endpoint = [&](int place, uint8_t type) {
    endpoints.type[place] = type;
    endpoints.interface[place] = kInterfaceNumber;
    endpoints.max_packet_size[place] = kMaxPacket;
  };
  endpoint(0, usb_redir_type_control);
  endpoint(16, usb_redir_type_control);
  // The low four bits of the address give the place and IN adds 16: address 0x02 would go to place
  // 2, and 0x82 to 16 + 2 = 18.
  endpoint(kBulkOut & 0x0F, usb_redir_type_bulk);
  endpoint(16 | (kBulkIn & 0x0F), usb_redir_type_bulk);
  usbredirparser_send_ep_info(parser_, &endpoints);

  usb_redir_device_connect_header connect{};
  connect.speed = usb_redir_speed_full;
  connect.vendor_id = identity_.vendorId;
  connect.product_id = identity_.productId;
  connect.device_version_bcd = 0x0100;
  usbredirparser_send_device_connect(parser_, &connect);

  onBus_ = true;
  configuration_ = 0;
  haltIn_ = haltOut_ = false;
  // Also wakes the command thread, which waits for onBus_ to become true.
  NewEpoch();
  Flush();
}

// May be called with no device on the bus: no disconnect is sent then, but the queues are still
// emptied and the epoch still rises. wanted_ and leftBus_ are left to the caller.
void RedirSlot::LeaveBus() {
  if (onBus_ && parser_ != nullptr && !closed_) usbredirparser_send_device_disconnect(parser_);
  onBus_ = false;
  // The emulator takes back every transfer of a device that left.
  out_.clear();
  in_.clear();
  outTaken_ = 0;
  NewEpoch();
  Flush();
}

// Only queues the packet in the parser. Code on the command thread calls Flush afterwards; for the
// callbacks, the loop in Serve writes the replies once the read returns.
void RedirSlot::ReplyBulk(uint64_t id, uint8_t endpoint, uint8_t status, const uint8_t* data, uint32_t length) {
  if (parser_ == nullptr || closed_) return;
  usb_redir_bulk_packet_header header{};
  header.endpoint = endpoint;
  header.status = status;
  // The length travels in two halves: 70000 is 0x11170, so length gets 0x1170 (4464) and
  // length_high gets 1.
  header.length = static_cast<uint16_t>(length & 0xFFFF);
  header.length_high = static_cast<uint16_t>(length >> 16);
  // Only IN replies carry data; an OUT reply says how much was taken.
  const bool in = (endpoint & 0x80) != 0;
  usbredirparser_send_bulk_packet(parser_, id, &header, in ? const_cast<uint8_t*>(data) : nullptr,
                                  in ? static_cast<int>(length) : 0);
}

// An OUT transfer that was partly taken goes too, so outTaken_ has to return to 0 with the queue.
void RedirSlot::StallQueued(uint8_t endpoint) {
  if (endpoint == kBulkIn) {
    for (const InTransfer& t : in_) ReplyBulk(t.id, kBulkIn, usb_redir_stall, nullptr, 0);
    in_.clear();
  } else {
    for (const OutTransfer& t : out_) ReplyBulk(t.id, kBulkOut, usb_redir_stall, nullptr, 0);
    out_.clear();
    outTaken_ = 0;
  }
}

// --- the I/O thread ----------------------------------------------------------

void RedirSlot::IoLoop() {
  while (!stop_) {
    pollfd wait[2] = {{listen_, POLLIN, 0}, {wake_, POLLIN, 0}};
    // A timeout and an interrupted poll both lead back to the test of stop_.
    if (::poll(wait, 2, kPollMs) <= 0) continue;
    if (wait[1].revents != 0) {
      eventfd_t drained = 0;
      (void)::eventfd_read(wake_, &drained);
    }
    if ((wait[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // Returns only when this connection is over, so another client waits in the listen backlog
    // until then.
    if (fd >= 0) Serve(fd);
  }
}

void RedirSlot::Serve(int fd) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The callbacks reach the socket through fd_, and the flags of the previous connection must be
    // reset before the parser can run.
    fd_ = fd;
    closed_ = false;
    helloSeen_ = false;
    parser_ = usbredirparser_create();
    if (parser_ == nullptr) {
      ::close(fd);
      fd_ = -1;
      return;
    }
    parser_->priv = this;
    parser_->log_func = LogCallback;
    parser_->read_func = ReadCallback;
    parser_->write_func = WriteCallback;
    parser_->hello_func = HelloCallback;
    parser_->reset_func = ResetCallback;
    parser_->set_configuration_func = SetConfigurationCallback;
    parser_->get_configuration_func = GetConfigurationCallback;
    parser_->set_alt_setting_func = SetAltSettingCallback;
    parser_->get_alt_setting_func = GetAltSettingCallback;
    parser_->cancel_data_packet_func = CancelCallback;
    parser_->control_packet_func = ControlCallback;
    parser_->bulk_packet_func = BulkCallback;
    // What a mass-storage device never gets from the emulator; taken and dropped.
    parser_->start_iso_stream_func = [](void*, uint64_t, usb_redir_start_iso_stream_header*) {};
    parser_->stop_iso_stream_func = [](void*, uint64_t, usb_redir_stop_iso_stream_header*) {};
    parser_->start_interrupt_receiving_func = [](void*, uint64_t, usb_redir_start_interrupt_receiving_header*) {};
    parser_->stop_interrupt_receiving_func = [](void*, uint64_t, usb_redir_stop_interrupt_receiving_header*) {};
    parser_->alloc_bulk_streams_func = [](void*, uint64_t, usb_redir_alloc_bulk_streams_header*) {};
    parser_->free_bulk_streams_func = [](void*, uint64_t, usb_redir_free_bulk_streams_header*) {};
    parser_->start_bulk_receiving_func = [](void*, uint64_t, usb_redir_start_bulk_receiving_header*) {};
    parser_->stop_bulk_receiving_func = [](void*, uint64_t, usb_redir_stop_bulk_receiving_header*) {};
    parser_->filter_reject_func = [](void*) {};
    // The rules are handed over to the callback, which must free them even though it makes no use
    // of them.
    parser_->filter_filter_func = [](void*, usbredirfilter_rule* rules, int) { std::free(rules); };
    parser_->device_disconnect_ack_func = [](void*) {};
    // Packet data belongs to the callback that receives it, so even an ignored packet has to be
    // freed through the parser.
    parser_->iso_packet_func = [](void* priv, uint64_t, usb_redir_iso_packet_header*, uint8_t* data, int) {
      usbredirparser_free_packet_data(static_cast<RedirSlot*>(priv)->parser_, data);
    };
    parser_->interrupt_packet_func = [](void* priv, uint64_t, usb_redir_interrupt_packet_header*, uint8_t* data, int) {
      usbredirparser_free_packet_data(static_cast<RedirSlot*>(priv)->parser_, data);
    };
    parser_->buffered_bulk_packet_func = [](void* priv, uint64_t, usb_redir_buffered_bulk_packet_header*, uint8_t* data,
                                            int) {
      usbredirparser_free_packet_data(static_cast<RedirSlot*>(priv)->parser_, data);
    };
    uint32_t caps[USB_REDIR_CAPS_SIZE] = {};
    // These back fields used elsewhere: the device version and packet sizes in Announce, the
    // 64-bit transfer ids, and length_high in the bulk headers.
    for (int cap : {usb_redir_cap_connect_device_version, usb_redir_cap_ep_info_max_packet_size,
                    usb_redir_cap_64bits_ids, usb_redir_cap_32bits_bulk_length})
      usbredirparser_caps_set_cap(caps, cap);
    // Initialising queues our hello, which the Flush below sends off; the device is announced only
    // after the peer's hello arrives.
    usbredirparser_init(parser_, "ferrodan-redir", caps, USB_REDIR_CAPS_SIZE, usbredirparser_fl_usb_host);
    Flush();
  }
  while (!stop_) {
    short events = POLLIN;
    {
      // Held only to look at the state and not during the poll, so the command thread can queue
      // replies while this thread sleeps.
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) break;
      // POLLOUT is asked for only with data pending; an idle socket is nearly always writable, and
      // the loop would spin.
      if (usbredirparser_has_data_to_write(parser_)) events |= POLLOUT;
    }
    pollfd wait[2] = {{fd, events, 0}, {wake_, POLLIN, 0}};
    if (::poll(wait, 2, kPollMs) < 0) continue;
    if (wait[1].revents != 0) {
      eventfd_t drained = 0;
      (void)::eventfd_read(wake_, &drained);
    }
    // The callbacks run inside usbredirparser_do_read and so under this lock; they must not take
    // mutex_ themselves.
    std::lock_guard<std::mutex> lock(mutex_);
    // A hang-up or error also goes through the read, where ReadCallback sees the end of the
    // connection and sets closed_.
    if ((wait[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
        usbredirparser_do_read(parser_) == usbredirparser_read_io_error)
      closed_ = true;
    // Sends the replies the callbacks have just queued without waiting for another poll.
    if (!closed_ && usbredirparser_has_data_to_write(parser_) && usbredirparser_do_write(parser_) < 0) closed_ = true;
  }
  // The parser is destroyed under the lock and its pointer cleared, so a late reply from the
  // command thread finds nullptr and does nothing. wanted_ is kept, which lets the next
  // connection's hello announce the device again.
  std::lock_guard<std::mutex> lock(mutex_);
  // The emulator is gone (or the slot stops): the device with it.
  onBus_ = false;
  helloSeen_ = false;
  out_.clear();
  in_.clear();
  outTaken_ = 0;
  NewEpoch();
  usbredirparser_destroy(parser_);
  parser_ = nullptr;
  ::close(fd);
  fd_ = -1;
}

// For the parser, 0 means nothing to read now and a negative value means failure. recv returning 0
// is the end of the stream, so it must be turned into -1 and not passed on.
int RedirSlot::ReadCallback(void* priv, uint8_t* data, int count) {
  auto* slot = static_cast<RedirSlot*>(priv);
  const ssize_t n = ::recv(slot->fd_, data, static_cast<size_t>(count), MSG_DONTWAIT);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  slot->closed_ = true;  // the end of the connection, or an error on it
  return -1;
}

int RedirSlot::WriteCallback(void* priv, uint8_t* data, int count) {
  auto* slot = static_cast<RedirSlot*>(priv);
  // MSG_NOSIGNAL makes a vanished peer an EPIPE error here; otherwise SIGPIPE could end the
  // process. After a short count the parser keeps the rest for a later write.
  const ssize_t n = ::send(slot->fd_, data, static_cast<size_t>(count), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0) return static_cast<int>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  slot->closed_ = true;
  return -1;
}

void RedirSlot::LogCallback(void* priv, int level, const char* message) {
  // Lower levels are more severe, so errors and warnings are printed and the chattier levels
  // dropped.
  if (level <= usbredirparser_warning)
    std::fprintf(stderr, "ferrodan-redir: slot %d: %s\n", static_cast<RedirSlot*>(priv)->number_, message);
}

void RedirSlot::HelloCallback(void* priv, usb_redir_hello_header*) {
  auto* slot = static_cast<RedirSlot*>(priv);
  slot->helloSeen_ = true;
  // A device that left by itself is not announced here, even on a new connection; ServeEpoch does
  // that once the device is back.
  if (slot->wanted_ && !slot->leftBus_) slot->Announce();
}

void RedirSlot::ResetCallback(void* priv) {
  auto* slot = static_cast<RedirSlot*>(priv);
  // A port reset: the device starts over, unconfigured, with no halt.
  ++slot->resets_;
  slot->configuration_ = 0;
  slot->haltIn_ = slot->haltOut_ = false;
  slot->out_.clear();
  slot->in_.clear();
  slot->outTaken_ = 0;
  // onBus_ stays true, so the command thread goes straight on with the same target under the new
  // epoch.
  slot->NewEpoch();
}

// Value 0 takes the device back to unconfigured. A value the device lacks changes nothing, and the
// stall reply reports the configuration still in force.
void RedirSlot::SetConfigurationCallback(void* priv, uint64_t id, usb_redir_set_configuration_header* header) {
  auto* slot = static_cast<RedirSlot*>(priv);
  usb_redir_configuration_status_header status{};
  if (header->configuration == 0 || header->configuration == kConfigurationValue) {
    slot->configuration_ = header->configuration;
    slot->haltIn_ = slot->haltOut_ = false;
    slot->NewEpoch();
    status.status = usb_redir_success;
  } else {
    status.status = usb_redir_stall;
  }
  status.configuration = slot->configuration_;
  usbredirparser_send_configuration_status(slot->parser_, id, &status);
}

void RedirSlot::GetConfigurationCallback(void* priv, uint64_t id) {
  auto* slot = static_cast<RedirSlot*>(priv);
  usb_redir_configuration_status_header status{};
  status.status = usb_redir_success;
  status.configuration = slot->configuration_;
  usbredirparser_send_configuration_status(slot->parser_, id, &status);
}

void RedirSlot::SetAltSettingCallback(void* priv, uint64_t id, usb_redir_set_alt_setting_header* header) {
  auto* slot = static_cast<RedirSlot*>(priv);
  usb_redir_alt_setting_status_header status{};
  status.interface = header->interface;
  status.alt = 0;
  // The interface has alternate setting 0 only, so selecting 0 succeeds and any other setting or
  // interface is stalled.
  status.status = header->interface == kInterfaceNumber && header->alt == 0 ? usb_redir_success : usb_redir_stall;
  usbredirparser_send_alt_setting_status(slot->parser_, id, &status);
}

void RedirSlot::GetAltSettingCallback(void* priv, uint64_t id, usb_redir_get_alt_setting_header* header) {
  auto* slot = static_cast<RedirSlot*>(priv);
  usb_redir_alt_setting_status_header status{};
  status.interface = header->interface;
  status.alt = 0;
  status.status = header->interface == kInterfaceNumber ? usb_redir_success : usb_redir_stall;
  usbredirparser_send_alt_setting_status(slot->parser_, id, &status);
}

// Looks for the id in both queues. An id found in neither gets no reply here, as a transfer leaves
// its queue when it is answered or dropped.
void RedirSlot::CancelCallback(void* priv, uint64_t id) {
  auto* slot = static_cast<RedirSlot*>(priv);
  for (auto it = slot->out_.begin(); it != slot->out_.end(); ++it) {
    if (it->id != id) continue;
    // outTaken_ counts bytes of the front transfer only, so it is reset when that one goes and
    // kept when a later one does.
    if (it == slot->out_.begin()) slot->outTaken_ = 0;
    slot->out_.erase(it);
    slot->ReplyBulk(id, kBulkOut, usb_redir_cancelled, nullptr, 0);
    return;
  }
  for (auto it = slot->in_.begin(); it != slot->in_.end(); ++it) {
    if (it->id != id) continue;
    slot->in_.erase(it);
    slot->ReplyBulk(id, kBulkIn, usb_redir_cancelled, nullptr, 0);
    return;
  }
}

void RedirSlot::BulkCallback(void* priv, uint64_t id, usb_redir_bulk_packet_header* header, uint8_t* data, int length) {
  auto* slot = static_cast<RedirSlot*>(priv);
  // Joins the two halves again: 4464 with length_high 1 gives 70000. For an IN transfer this is
  // the most the host will accept.
  const uint32_t asked = static_cast<uint32_t>(header->length) | static_cast<uint32_t>(header->length_high) << 16;
  if (header->endpoint == kBulkOut) {
    if (slot->haltOut_) {
      slot->ReplyBulk(id, kBulkOut, usb_redir_stall, nullptr, 0);
    } else {
      // The bytes are copied because the packet's buffer is freed at the end of this callback,
      // long before the command thread may read them.
      slot->out_.push_back({id, std::vector<uint8_t>(data, data + (length > 0 ? length : 0))});
      slot->changed_.notify_all();
    }
  } else if (header->endpoint == kBulkIn) {
    if (slot->haltIn_) {
      slot->ReplyBulk(id, kBulkIn, usb_redir_stall, nullptr, 0);
    } else {
      slot->in_.push_back({id, asked});
      slot->changed_.notify_all();
    }
  } else {
    slot->ReplyBulk(id, header->endpoint, usb_redir_inval, nullptr, 0);
  }
  if (data != nullptr) usbredirparser_free_packet_data(slot->parser_, data);
}

void RedirSlot::ControlCallback(void* priv, uint64_t id, usb_redir_control_packet_header* header, uint8_t* data,
                                int length) {
  auto* slot = static_cast<RedirSlot*>(priv);
  slot->Control(id, *header, data, length);
  if (data != nullptr) usbredirparser_free_packet_data(slot->parser_, data);
}

// The header is a copy that becomes the reply, so the request fields go back unchanged with only
// status and length adjusted. Requests that are not recognised leave done false and are stalled.
void RedirSlot::Control(uint64_t id, usb_redir_control_packet_header header, const uint8_t*, int) {
  std::vector<uint8_t> reply;
  bool done = true;
  const uint8_t type = header.requesttype, request = header.request;
  if (type == kDeviceIn && request == kGetDescriptor) {
    const auto descriptor = Descriptor(identity_, header.value);
    done = descriptor.has_value();
    if (done) reply = *descriptor;
  } else if ((type == kDeviceIn || type == kInterfaceIn) && request == kGetStatus) {
    reply = {type == kDeviceIn ? uint8_t{1} : uint8_t{0}, 0};  // self-powered
  } else if (type == kEndpointIn && request == kGetStatus) {
    const uint8_t endpoint = static_cast<uint8_t>(header.index);
    // The first status byte is 1 for a halted bulk endpoint and 0 for any other, including
    // endpoint 0.
    reply = {static_cast<uint8_t>((endpoint == kBulkIn && haltIn_) || (endpoint == kBulkOut && haltOut_)), 0};
  } else if (type == kEndpointOut && (request == kClearFeature || request == kSetFeature) &&
             header.value == kEndpointHalt) {
    const bool halt = request == kSetFeature;
    const uint8_t endpoint = static_cast<uint8_t>(header.index);
    // For endpoint 0 (0x00 or 0x80) the request succeeds without effect; an endpoint the device
    // lacks is stalled.
    if (endpoint == kBulkIn) haltIn_ = halt;
    else if (endpoint == kBulkOut) haltOut_ = halt;
    else if ((endpoint & 0x7F) != 0) done = false;
    if (halt && endpoint == kBulkIn) StallQueued(kBulkIn);
    if (halt && endpoint == kBulkOut) StallQueued(kBulkOut);
    // A cleared halt may let a WriteIn that is waiting on haltIn_ go on.
    changed_.notify_all();
  } else if ((type == kDeviceOut || type == kInterfaceOut) && (request == kClearFeature || request == kSetFeature)) {
    // Remote wake-up and the like: nothing to do.
  } else if (type == kClassInterfaceIn && request == gadget::kRequestGetMaxLun) {
    // The reply is the highest unit number and not a count, so 0 means a single unit.
    reply = {0};
  } else if (type == kClassInterfaceOut && request == gadget::kRequestReset) {
    // Bulk-Only Mass Storage Reset: the command in hand is dropped; the halts
    // stay until the host clears them.
    ++resets_;
    out_.clear();
    outTaken_ = 0;
    // Makes the pipes of the current command stale, which is what actually drops it.
    NewEpoch();
  } else {
    done = false;
  }
  if (!done) {
    header.status = usb_redir_stall;
    header.length = 0;
    usbredirparser_send_control_packet(parser_, id, &header, nullptr, 0);
    return;
  }
  header.status = usb_redir_success;
  if ((header.requesttype & 0x80) != 0) {
    // The host may ask for less than there is: an 18-byte descriptor asked for with length 8 is
    // cut to 8, while a length of 255 yields all 18 and the header then says 18.
    if (reply.size() > header.length) reply.resize(header.length);
    header.length = static_cast<uint16_t>(reply.size());
    usbredirparser_send_control_packet(parser_, id, &header, reply.data(), static_cast<int>(reply.size()));
  } else {
    // For an OUT request the header keeps the host's own length, which reports all of its data as
    // taken.
    usbredirparser_send_control_packet(parser_, id, &header, nullptr, 0);
  }
}

// --- the command thread --------------------------------------------------------

void RedirSlot::CommandLoop() {
  for (;;) {
    std::shared_ptr<gadget::CommandTarget> target;
    uint64_t epoch = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || (onBus_ && target_ != nullptr); });
      if (stop_) return;
      // Target and epoch are read under one lock so that they belong together. The shared pointer
      // keeps the target alive even if Plug replaces it while a command runs.
      target = target_;
      epoch = epoch_;
    }
    ServeEpoch(epoch, *target);
  }
}

// Pipes and transport function are built anew for each epoch, so no half-finished command carries
// over a reset. Returning sends the thread back to CommandLoop, which waits until a device is on
// the bus.
void RedirSlot::ServeEpoch(uint64_t epoch, gadget::CommandTarget& target) {
  Pipes pipes(*this, epoch);
  gadget::BulkOnlyFunction function(pipes, target);
  while (!stop_) {
    const gadget::BulkOnlyFunction::Step step = function.ServeOne();
    if (step == gadget::BulkOnlyFunction::Step::Served) ++commands_;
    if (step == gadget::BulkOnlyFunction::Step::Interrupted) return;
    if (step != gadget::BulkOnlyFunction::Step::Disconnect) continue;
    // The device leaves the bus; it is announced again once it is back.
    ++disconnects_;
    // Copied out so that it can be called without the lock, while Plug may be replacing present_.
    std::function<bool()> present;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A reset or a new Plug since the command ended makes this disconnect outdated, and it must
      // not take the new device off the bus.
      if (epoch_ != epoch) return;
      LeaveBus();
      leftBus_ = true;
      present = present_;
    }
    // With no present function the device never counts as back, and only Plug, Unplug or Stop ends
    // the wait.
    while (!stop_ && !(present && present())) {
      std::this_thread::sleep_for(kPresentPoll);
      std::lock_guard<std::mutex> lock(mutex_);
      if (!leftBus_) return;  // unplugged or plugged anew meanwhile
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested again because Plug or Unplug may have run between the last look and this lock; a
    // second announcement must not follow the one Plug made.
    if (!leftBus_) return;
    leftBus_ = false;
    // With no emulator connected, clearing leftBus_ is enough, since the next hello then announces
    // the device.
    if (wanted_ && parser_ != nullptr && helloSeen_ && !closed_) Announce();
    return;
  }
}

}  // namespace redir
