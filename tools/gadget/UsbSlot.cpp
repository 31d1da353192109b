#include "gadget/UsbSlot.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/usb/functionfs.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "gadget/FfsDescriptors.h"

namespace gadget {
namespace {

constexpr int kInterruptSignal = SIGUSR1;
constexpr uint8_t kClassInterfaceIn = 0xA1;
constexpr uint8_t kClassInterfaceOut = 0x21;
// How long the control thread keeps interrupting the command thread for one
// reset before it answers the host anyway (the command may still be on the device).
constexpr auto kInterruptFor = std::chrono::milliseconds(500);
constexpr auto kPoll = std::chrono::milliseconds(20);

void OnInterrupt(int) {}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

}  // namespace

void UsbSlot::InstallInterruptSignal() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking transfer ends with EINTR
  ::sigaction(kInterruptSignal, &action, nullptr);
}

// The bulk pipes of the function; a transfer is refused once the epoch it was
// started in has passed.
class UsbSlot::Pipes : public BulkPipes {
 public:
  Pipes(UsbSlot& slot, uint64_t epoch) : slot_(slot), epoch_(epoch) {}
  Io ReadOut(uint8_t* buffer, size_t capacity, size_t& got) override {
    got = 0;
    if (Stale()) return Io::Interrupted;
    const ssize_t n = ::read(slot_.out_, buffer, capacity);
    if (n < 0 || Stale()) return Io::Interrupted;
    got = static_cast<size_t>(n);
    return Io::Done;
  }
  Io WriteIn(const uint8_t* data, size_t size) override {
    if (Stale()) return Io::Interrupted;
    const ssize_t n = ::write(slot_.in_, data, size);
    return n == static_cast<ssize_t>(size) ? Io::Done : Io::Interrupted;
  }
  // FunctionFS halts an endpoint on a transfer in the wrong direction.
  void StallIn() override {
    uint8_t none = 0;
    if (!Stale()) (void)::read(slot_.in_, &none, 0);
  }
  void StallOut() override {
    uint8_t none = 0;
    if (!Stale()) (void)::write(slot_.out_, &none, 0);
  }

 private:
  bool Stale() const { return slot_.stop_ || slot_.epoch_ != epoch_; }
  UsbSlot& slot_;
  uint64_t epoch_;
};

UsbSlot::UsbSlot(int number, std::string mountRoot, std::shared_ptr<CommandTarget> target,
                 std::function<bool()> present)
    : number_(number),
      name_("slot" + std::to_string(number)),
      gadget_(name_, std::move(mountRoot)),
      target_(std::move(target)),
      present_(std::move(present)) {}

UsbSlot::~UsbSlot() { Stop(); }

bool UsbSlot::Start(const DeviceIdentity& identity, const std::string& udc, std::string& error) {
  if (!gadget_.Create(identity, error)) return false;
  const std::string folder = gadget_.FunctionFolder();
  ep0_ = ::open((folder + "/ep0").c_str(), O_RDWR | O_CLOEXEC);
  if (ep0_ < 0) {
    error = "cannot open " + folder + "/ep0: " + std::strerror(errno);
    return false;
  }
  if (!WriteAll(ep0_, MassStorageDescriptors()) || !WriteAll(ep0_, MassStorageStrings("Bulk-Only"))) {
    error = "FunctionFS refused the descriptors of " + name_ + ": " + std::strerror(errno);
    return false;
  }
  out_ = ::open((folder + "/ep1").c_str(), O_RDWR | O_CLOEXEC);
  in_ = ::open((folder + "/ep2").c_str(), O_RDWR | O_CLOEXEC);
  if (out_ < 0 || in_ < 0) {
    error = "cannot open the bulk endpoints of " + name_ + ": " + std::strerror(errno);
    return false;
  }
  control_ = std::thread([this] {
    ControlLoop();
    controlDone_ = true;
  });
  command_ = std::thread([this] {
    CommandLoop();
    commandDone_ = true;
  });
  return gadget_.Bind(udc, error);
}

void UsbSlot::Interrupt(std::thread& thread) {
  if (thread.joinable()) ::pthread_kill(thread.native_handle(), kInterruptSignal);
}

void UsbSlot::BumpEpoch() {
  const uint64_t epoch = ++epoch_;
  // The command thread may be about to block: interrupt it until it has seen the
  // new epoch, for a bounded time.
  const auto until = std::chrono::steady_clock::now() + kInterruptFor;
  while (seenEpoch_ < epoch && !stop_ && std::chrono::steady_clock::now() < until) {
    Interrupt(command_);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void UsbSlot::ControlLoop() {
  usb_functionfs_event events[4];
  while (!stop_) {
    const ssize_t n = ::read(ep0_, events, sizeof events);
    if (n <= 0) {
      if (n < 0 && errno != EINTR) std::this_thread::sleep_for(kPoll);
      continue;
    }
    for (size_t i = 0; i < static_cast<size_t>(n) / sizeof events[0]; ++i) {
      const usb_functionfs_event& event = events[i];
      switch (event.type) {
        case FUNCTIONFS_ENABLE:
        case FUNCTIONFS_DISABLE: BumpEpoch(); break;
        case FUNCTIONFS_SETUP: {
          const usb_ctrlrequest& setup = event.u.setup;
          uint8_t none = 0;
          if (setup.bRequestType == kClassInterfaceIn && setup.bRequest == kRequestGetMaxLun) {
            const uint8_t maxLun = 0;
            (void)::write(ep0_, &maxLun, 1);
          } else if (setup.bRequestType == kClassInterfaceOut && setup.bRequest == kRequestReset) {
            ++resets_;
            BumpEpoch();
            (void)::read(ep0_, &none, 0);  // status stage: done
          } else if (setup.bRequestType & 0x80) {
            (void)::read(ep0_, &none, 0);  // wrong direction: stalls the request
          } else {
            (void)::write(ep0_, &none, 0);
          }
          break;
        }
        default: break;
      }
    }
  }
}

void UsbSlot::CommandLoop() {
  uint64_t epoch = epoch_;
  while (!stop_) {
    epoch = epoch_;
    Pipes pipes(*this, epoch);
    BulkOnlyFunction function(pipes, *target_);
    seenEpoch_ = epoch;
    // One epoch: commands until a reset (or the end) interrupts.
    while (!stop_ && epoch_ == epoch) {
      const BulkOnlyFunction::Step step = function.ServeOne();
      if (step == BulkOnlyFunction::Step::Served) ++commands_;
      if (step != BulkOnlyFunction::Step::Disconnect) continue;
      ++disconnects_;
      std::string error;
      if (!gadget_.Connect(false, error)) std::fprintf(stderr, "ferrodan-gadget: %s\n", error.c_str());
      while (!stop_ && !present_()) std::this_thread::sleep_for(kPoll);
      if (!stop_ && !gadget_.Connect(true, error)) std::fprintf(stderr, "ferrodan-gadget: %s\n", error.c_str());
      break;  // a new connection: a new epoch of the function
    }
  }
}

void UsbSlot::Stop() {
  if (stop_.exchange(true)) return;
  // Each thread is interrupted until it has seen the stop, then joined.
  const std::pair<std::thread*, std::atomic<bool>*> threads[] = {{&control_, &controlDone_},
                                                                 {&command_, &commandDone_}};
  for (const auto& [thread, done] : threads) {
    if (!thread->joinable()) continue;
    while (!*done) {
      Interrupt(*thread);
      std::this_thread::sleep_for(kPoll);
    }
    thread->join();
  }
  for (int* fd : {&out_, &in_, &ep0_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  gadget_.Remove();
}

}  // namespace gadget
