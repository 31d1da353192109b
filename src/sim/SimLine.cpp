/*
 * Builds the simulated slots from a scenario and serves opens, queries and commands against them.
 * An open turns a path into a slot plus its generation, and each later command carries that pair,
 * so a handle from before a removal no longer reaches the device. Removals and arrivals are
 * gathered in an event list while the slot's lock is held and are announced after its release,
 * because announcing can rewrite the sysfs tree, which locks the slots again. Command costs and
 * planned returns are both measured on the platform clock's timelines.
 */
#include "sim/SimLine.h"

#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>

#include "devenum/RootDevice.h"
#include "platform/Clock.h"
#include "platform/DiskLink.h"
#include "sim/FaultTransport.h"
#include "sim/SimTransport.h"

namespace sim {
namespace {

constexpr const char* kPhysicalDrivePrefix = "\\\\.\\PhysicalDrive";

// Whole or not at all (the line refuses a sysfs root whose links do not fit).
void CopyText(char* dst, const std::string& text) {
  std::memset(dst, 0, kRootTextSize);
  // The strict comparison leaves at least one of the zero bytes set above as the terminator. A
  // text of exactly kRootTextSize bytes is left out and the field stays empty.
  if (text.size() < kRootTextSize) std::memcpy(dst, text.data(), text.size());
}

// Takes the prefix in any letter case followed by one to three decimal digits, so a 12 after the
// prefix sets `number` to 12. On false, `number` keeps the caller's value.
bool ParsePhysicalDrive(const std::string& path, int& number) {
  const size_t prefix = std::strlen(kPhysicalDrivePrefix);
  if (path.size() <= prefix || strncasecmp(path.c_str(), kPhysicalDrivePrefix, prefix) != 0) { return false; }
  std::string digits = path.substr(prefix);
  // The limit of three digits keeps std::stoi below from overflowing, and the length test above
  // has already ruled out an empty string, on which it would throw.
  if (digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return false;
  number = std::stoi(digits);
  return true;
}

// Location code of port `port` of a hub on port `hubPort` of root hub 1, as the
// enumeration library gives it: "1", the root port as one hexadecimal digit, then
// the hub port as two ("1101" ... "1109", "110A" ... "110F", "1110" ...).
std::string HubPortLocationCode(int hubPort, int port) {
  char code[16];
  std::snprintf(code, sizeof code, "1%X%02X", static_cast<unsigned>(hubPort), static_cast<unsigned>(port));
  return code;
}

}  // namespace

std::string ScsiDiskName(int index) {
  std::string letters;
  int n = index;
  do {
    letters.insert(letters.begin(), static_cast<char>('a' + n % 26));
    // These names have no zero digit, hence the minus one. Index 26 gives "a", then n = 26 / 26 -
    // 1 = 0 puts another "a" in front; index 25 gives "z" and n = -1 ends the loop.
    n = n / 26 - 1;
  } while (n >= 0);
  return "sd" + letters;
}

// Build creates exactly one of the two, by the slot's kind, so without a board the bridge is
// there.
SimDevice& SimSlot::Device() {
  if (board_) return *board_;
  return *bridge_;
}

// Returns a copy made under the lock, because RewriteSysfs may replace the text while another
// thread reads it. The mutex is not recursive, so a caller must not hold it already.
std::string SimSlot::BlockPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blockPath_;
}

std::string SimSlot::Link() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return link_;
}

void SimSlot::Ended(const plat::ScsiRequest& request, const FaultRule& rule, const plat::ScsiResult& result) {
  // Send charges the command time itself and passes false; a command ended by a rule has it
  // charged inside Record, hence the true.
  line_->Record(*this, request, &rule, result, true);
}

// Goes through the line so that the return alarm, the sysfs tree and the listener follow the
// change. The line locks this slot's mutex, so the caller must not hold it.
bool SimSlot::Disconnect(uint32_t backAfterMs) {
  line_->Disconnect(number_, backAfterMs);
  return true;
}

// Only the drive goes. The slot stays connected with the same generation, so open handles still
// reach the board or bridge, and no removal event is sent.
bool SimSlot::RemoveDrive() {
  std::lock_guard<std::mutex> lock(mutex_);
  drive_.Remove();
  return true;
}

SimLine::SimLine(Scenario scenario, bool u2aMode) : scenario_(std::move(scenario)) {
  // An explicit mode in the scenario wins; the argument counts only for Auto.
  u2a_ = scenario_.mode == LineMode::U2A || (scenario_.mode == LineMode::Auto && u2aMode);
}

// The line must be owned by a shared_ptr, because MakeTransport calls shared_from_this and a
// planned return takes weak_from_this.
std::shared_ptr<SimLine> SimLine::Create(Scenario scenario, bool u2aMode) {
  std::shared_ptr<SimLine> line(new SimLine(std::move(scenario), u2aMode));
  line->Build();
  return line;
}

void SimLine::Build() {
  std::string root = scenario_.sysfsRoot;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // Read once and kept, so that the drives and a transport made later work with the same pattern.
  const AccessKeyPattern key = CurrentAccessKey().value_or(kDefaultAccessKey);
  accessKey_ = key;

  // Numbers given in the scenario are collected before any slot is built, so an automatic number
  // cannot collide with one given to a later slot. With a system disk and three slots set to
  // automatic, 2 and automatic, the set starts as 0 and 2, and the automatic slots get 1 and 3.
  std::set<int> taken;
  for (const auto& spec : scenario_.slots) {
    if (spec.driveNumber >= 0) taken.insert(spec.driveNumber);
  }
  int next = 0;
  if (scenario_.systemDisk) {
    systemDisk_ = std::make_unique<SystemDisk>();
    systemDiskName_ = "nvme0n1";
    taken.insert(0);
  }
  const int firstScsi = scenario_.systemDisk ? 1 : 0;

  for (auto& spec : scenario_.slots) {
    auto slot = std::make_unique<SimSlot>();
    SimSlot& s = *slot;
    s.line_ = this;
    s.number_ = spec.number;
    // A kind given for the slot wins over the line's mode, so one line can mix boards and bridges.
    s.kind_ = spec.kindGiven ? spec.kind : (u2a_ ? SlotKind::Bridge : SlotKind::Board);
    if (spec.driveNumber >= 0) {
      s.driveNumber_ = spec.driveNumber;
    } else {
      while (taken.count(next) != 0) ++next;
      s.driveNumber_ = next;
      taken.insert(next);
    }
    // The system disk has an NVMe name and uses up no sd letter: with it drive number 1 becomes
    // "sda", without it number 0 does. The floor of 0 keeps the index from going negative.
    s.diskName_ = ScsiDiskName(std::max(0, s.driveNumber_ - firstScsi));
    s.hubPort_ = 1;
    s.port_ = spec.number;
    s.portName_ = HubPortLocationCode(s.hubPort_, s.port_);
    const std::string usb = "1-" + std::to_string(s.hubPort_) + "." + std::to_string(s.port_);
    const std::string host = "host" + std::to_string(spec.number + 1);
    const std::string target = std::to_string(spec.number + 1) + ":0:0";
    // Slot 3, for example, sits at usb1/1-1/1-1.3/1-1.3:1.0/host4/target4:0:0/4:0:0:0/block. This
    // path and the link made from it hold until an attached writer reports others.
    s.blockPath_ = root + "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(s.hubPort_) + "/" + usb + "/" +
                   usb + ":1.0/" + host + "/target" + target + "/" + target + ":0/block/" + s.diskName_;
    s.link_ = plat::MakeDiskLink(s.blockPath_);

    DriveState state = spec.drive;
    state.accessKey = key;
    if (s.kind_ == SlotKind::Bridge) state.powered = true;
    // A bridge powers its drive when the line is built: a drive whose burn-in
    // waits for power starts with it, as at a board's power-on.
    const bool starting = spec.startingAtBuild || (s.kind_ == SlotKind::Bridge && BurnInWaitsForPower(state));
    // A drive powered when the line is built counts as started then.
    if (state.powered && !starting) state.starts = 1;
    s.drive_ = SimDrive(std::move(state));
    // The timeline is set after the assignment, which replaces the whole drive, and before
    // BeginStart, so that the start runs on the slot's own timeline.
    s.drive_.SetTimeline(s.Timeline());
    if (starting) s.drive_.BeginStart();
    if (s.kind_ == SlotKind::Board) {
      s.board_ = std::make_unique<TesterBoard>(spec.board, s.drive_);
    } else {
      s.bridge_ = std::make_unique<UsbAtaBridge>(s.drive_, spec.bridge);
    }
    s.log_.SetCapacity(scenario_.commandLogEntries.value_or(kFullCommandLog));
    for (const auto& rule : spec.faults) s.Faults().Add(rule);
    // Gives each slot its own seed from the scenario's one: with seed 1, slot 2 gets 7919 + 2 =
    // 7921.
    s.Seed(scenario_.seed * 7919u + static_cast<uint64_t>(spec.number));
    s.StartClock();
    // A slot that begins away from the bus has no return time, so it stays away until Reconnect is
    // called.
    s.connected_ = spec.connected;
    // Slot() finds a slot by its position, so the scenario has to list the slots numbered 1, 2, 3
    // and so on in order. The list does not change after Build, which is why it is walked without
    // a lock.
    slots_.push_back(std::move(slot));
  }
}

SimLine::~SimLine() {
  for (auto& slot : slots_) {
    // The alarm's callback holds only a weak pointer to the line, so one that fires late does
    // nothing.
    if (slot->reconnectAlarm_ != 0) plat::Clock().CancelAlarm(slot->reconnectAlarm_);
  }
}

void SimLine::SetPassEndAction(std::function<std::string()> action) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  passEndAction_ = std::move(action);
}

std::string SimLine::PassEnded() {
  std::function<std::string()> action;
  {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    // Copied so that the action runs without listenerMutex_. It may then set a new action or cause
    // removals, whose Notify takes the same mutex, without a deadlock.
    action = passEndAction_;
  }
  return action ? action() : std::string();
}

SimSlot& SimLine::Slot(int number) {
  if (number < 1 || number > SlotCount()) throw std::out_of_range("no such slot on the line");
  return *slots_[static_cast<size_t>(number - 1)];
}

// The drive number is fixed by Build, so no slot lock is needed here, unlike for the link.
SimSlot* SimLine::SlotByDriveNumber(int driveNumber) {
  for (auto& slot : slots_) {
    if (slot->driveNumber_ == driveNumber) return slot.get();
  }
  return nullptr;
}

SimSlot* SimLine::SlotByLink(const std::string& link) {
  std::string block = plat::DiskLinkBlockPath(link);
  for (auto& slot : slots_) {
    std::lock_guard<std::mutex> lock(slot->mutex_);
    // Matches the link text itself or, for another text, the block path it stands for. An empty
    // block path is not compared.
    if (link == slot->link_ || (!block.empty() && block == slot->blockPath_)) return slot.get();
  }
  return nullptr;
}

SimSlot* SimLine::SlotForPath(const std::string& path) {
  int number = -1;
  // Number 0 belongs to the system disk when there is one and gives nullptr, the same as an
  // unknown path. Resolve therefore tests for the system disk before it calls this.
  if (ParsePhysicalDrive(path, number)) return number == 0 && systemDisk_ ? nullptr : SlotByDriveNumber(number);
  return SlotByLink(path);
}

std::shared_ptr<plat::IDeviceTransport> SimLine::MakeTransport() {
  std::shared_ptr<SimLine> self = shared_from_this();
  // The rule lookup holds the line weakly, so it does not keep the line alive by itself. Once the
  // line is gone it finds no site.
  std::weak_ptr<SimLine> weak = self;
  return std::make_shared<FaultTransport>(
      std::make_shared<SimTransport>(self),
      [weak](const std::string& path) -> std::shared_ptr<FaultSite> {
        std::shared_ptr<SimLine> line = weak.lock();
        SimSlot* slot = line ? line->SlotForPath(path) : nullptr;
        if (slot == nullptr) return nullptr;
        return std::shared_ptr<FaultSite>(line, slot);  // keeps the line alive with the site
      },
      accessKey_);
}

void SimLine::Install() { plat::SetTransport(MakeTransport()); }

void SimLine::SetChangeListener(std::function<void(const std::string&, bool)> listener) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listener_ = std::move(listener);
}

// Call it with no slot mutex held: with a writer attached the rewrite locks every slot, and the
// listener may call back into the line. The tree is rewritten first, so a listener told of a
// change finds the tree already brought up to date.
void SimLine::Notify(const std::vector<std::pair<std::string, bool>>& events) {
  if (events.empty()) return;
  RewriteSysfs();
  std::function<void(const std::string&, bool)> listener;
  {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listener = listener_;
  }
  if (!listener) return;
  for (const auto& [link, arrived] : events) listener(link, arrived);
}

// Needs slot.mutex_ held and only collects the event; the caller passes it to Notify after
// unlocking. A slot already away is left alone, so a return planned earlier keeps its time.
void SimLine::DisconnectLocked(SimSlot& slot, uint64_t backAfterMs, std::vector<std::pair<std::string, bool>>& events) {
  if (!slot.connected_) return;
  slot.connected_ = false;
  ++slot.generation_;
  slot.reconnectAtMs_ = 0;
  if (backAfterMs != 0) {
    // The due time is on the drive's clock, the one CheckReconnect compares it with: at 5000 ms
    // with 2000 ms to wait, the device is due at 7000.
    slot.reconnectAtMs_ = slot.drive_.NowMs() + backAfterMs;
    // The device comes back at its time whether or not anything looks at the slot.
    std::weak_ptr<SimLine> self = weak_from_this();
    const int number = slot.number_;
    slot.reconnectAlarm_ = plat::Clock().SetAlarm(slot.Timeline(), slot.reconnectAtMs_, [self, number] {
      if (auto line = self.lock()) line->ReconnectWhenDue(number);
    });
  }
  events.emplace_back(slot.link_, false);
}

// Runs from the clock's alarm. It makes the same check as a command or an open, so whichever comes
// first brings the device back and the other finds it connected.
void SimLine::ReconnectWhenDue(int number) {
  SimSlot& slot = Slot(number);
  std::vector<std::pair<std::string, bool>> events;
  {
    std::lock_guard<std::mutex> lock(slot.mutex_);
    CheckReconnect(slot, events);
  }
  Notify(events);
}

// Needs slot.mutex_ held. Resolve, Send and FillRootDevice call this before they read connected_,
// so a device whose time has come counts as back even if its alarm has not fired yet. The
// generation stays as the disconnect left it, and new opens pick up that value.
void SimLine::CheckReconnect(SimSlot& slot, std::vector<std::pair<std::string, bool>>& events) {
  if (slot.connected_ || slot.reconnectAtMs_ == 0 || slot.drive_.NowMs() < slot.reconnectAtMs_) return;
  slot.connected_ = true;
  slot.reconnectAtMs_ = 0;
  // The alarm may still be pending when a command or Reconnect got here first. Clearing its number
  // keeps the destructor from cancelling it a second time.
  if (slot.reconnectAlarm_ != 0) plat::Clock().CancelAlarm(slot.reconnectAlarm_);
  slot.reconnectAlarm_ = 0;
  // Back on the bus: the board or bridge starts over, and so does the drive.
  if (slot.drive_.State().powered) slot.drive_.Restart();
  events.emplace_back(slot.link_, true);
}

void SimLine::Disconnect(int number, uint64_t backAfterMs) {
  SimSlot& slot = Slot(number);
  std::vector<std::pair<std::string, bool>> events;
  {
    std::lock_guard<std::mutex> lock(slot.mutex_);
    DisconnectLocked(slot, backAfterMs, events);
  }
  Notify(events);
}

// Replaces any planned return time, and CheckReconnect then cancels the alarm that went with it. A
// slot already on the bus gives no event.
void SimLine::Reconnect(int number) {
  SimSlot& slot = Slot(number);
  std::vector<std::pair<std::string, bool>> events;
  {
    std::lock_guard<std::mutex> lock(slot.mutex_);
    if (!slot.connected_) {
      slot.reconnectAtMs_ = 1;  // due at once
      CheckReconnect(slot, events);
    }
  }
  Notify(events);
}

// Writes a hub entry whenever the hub port changes, then one port entry per slot while the table
// has room. Build puts all slots on hub port 1, so three slots with one away give, room
// permitting, portCount 4, mapCount 3 and diskCount 2.
void SimLine::FillRootDevice(ROOT_Device& record) {
  std::memset(&record, 0, sizeof record);
  uint32_t ports = 0, disks = 0;
  int lastHub = 0;
  for (auto& slot : slots_) {
    bool connected;
    std::string link;
    {
      std::lock_guard<std::mutex> lock(slot->mutex_);
      std::vector<std::pair<std::string, bool>> ignored;
      CheckReconnect(*slot, ignored);
      connected = slot->connected_;
      link = slot->link_;
    }
    if (slot->hubPort_ != lastHub && ports < kRootMaxPorts) {
      ROOT_PortEntry& hub = record.ports[ports++];
      hub.isHub = 1;
      CopyText(hub.name, "1" + std::to_string(slot->hubPort_));
      lastHub = slot->hubPort_;
    }
    if (ports < kRootMaxPorts) {
      ROOT_PortEntry& port = record.ports[ports++];
      port.massStorage = connected ? 1 : 0;
      CopyText(port.name, slot->portName_);
      if (connected) CopyText(port.link, link);
    }
    ROOT_MapEntry& entry = record.map[slot->number_ - 1];
    CopyText(entry.name, slot->portName_);
    CopyText(entry.link, connected ? link : std::string("NULL"));
    if (connected) ++disks;
  }
  record.portCount = ports;
  record.mapCount = static_cast<uint32_t>(slots_.size());
  record.diskCount = disks;
}

sysfstree::SysfsTree SimLine::UsbTree() {
  sysfstree::UsbNode hub = sysfstree::Hub(std::max(4, SlotCount()));
  for (auto& slot : slots_) {
    // An away slot still adds its empty node, so that the position among the children keeps
    // matching the hub port.
    sysfstree::UsbNode node;
    std::lock_guard<std::mutex> lock(slot->mutex_);
    if (slot->connected_) {
      // The size is given in 512-byte sectors with a floor of 1, so a device that reports no
      // capacity does not appear with size zero.
      node = sysfstree::Bridge(
          slot->kind_ == SlotKind::Board ? sysfstree::BridgeKind::TesterBoard : sysfstree::BridgeKind::UsbStorage,
          slot->diskName_, "sg" + std::to_string(slot->driveNumber_), slot->number_ + 1,
          std::max<uint64_t>(slot->Device().CapacityBytes() / 512, 1),
          slot->board_ ? slot->board_->Config().inquiryProduct : slot->drive_.State().model);
    }
    hub.children.push_back(std::move(node));
  }
  sysfstree::UsbRootHub root;
  root.bus = 1;
  root.ports = 1;
  root.children.push_back(std::move(hub));
  sysfstree::SysfsTree tree;
  tree.rootHubs.push_back(std::move(root));
  return tree;
}

// Holds sysfsMutex_ for the whole write, so two rewrites cannot mix. Slot mutexes are taken inside
// it, so calling this with one held could deadlock.
bool SimLine::RewriteSysfs() {
  std::lock_guard<std::mutex> lock(sysfsMutex_);
  if (!sysfs_) return true;
  bool ok = true;
  std::vector<sysfstree::WrittenDisk> disks = sysfs_->Write(UsbTree(), &ok);
  for (const auto& disk : disks) {
    for (auto& slot : slots_) {
      if (slot->diskName_ != disk.disk) continue;  // fixed when the line is built
      std::lock_guard<std::mutex> slotLock(slot->mutex_);
      if (slot->link_ == disk.link) continue;  // the usual case: nothing to change
      slot->blockPath_ = disk.blockPath;
      slot->link_ = disk.link;
    }
  }
  return ok;
}

bool SimLine::AttachSysfs(std::shared_ptr<sysfstree::SysfsTreeWriter> writer) {
  {
    // Released before RewriteSysfs, which locks the same mutex.
    std::lock_guard<std::mutex> lock(sysfsMutex_);
    sysfs_ = std::move(writer);
  }
  return RewriteSysfs();
}

bool SimLine::Resolve(const std::string& path, Target& target, uint32_t& osError, bool open) {
  int number = -1;
  if (ParsePhysicalDrive(path, number) && number == 0 && systemDisk_) {
    target = Target{};
    osError = 0;
    return true;
  }
  SimSlot* slot = SlotForPath(path);
  // Stands for both failures, an unknown path and a slot whose device is away, and is cleared only
  // once the slot proves connected.
  osError = plat::kErrorFileNotFound;
  if (slot == nullptr) return false;

  std::vector<std::pair<std::string, bool>> events;
  bool ok = false;
  // Only an open brings the caller's and the slot's timelines together; a query leaves them as
  // they are.
  if (open) plat::Clock().Meet(slot->Timeline());
  {
    std::lock_guard<std::mutex> lock(slot->mutex_);
    CheckReconnect(*slot, events);
    if (slot->connected_) {
      ok = true;
      if (open) ++slot->opens_;
      target = Target{slot, slot->generation_};
      osError = 0;
    }
  }
  Notify(events);
  return ok;
}

uint64_t SimLine::CapacityBytes(const Target& target) {
  if (target.slot == nullptr) return systemDisk_ ? systemDisk_->CapacityBytes() : 0;
  std::lock_guard<std::mutex> lock(target.slot->mutex_);
  // A target from before a disconnect gives 0 even after the device has come back.
  if (!target.slot->connected_ || target.generation != target.slot->generation_) return 0;
  return target.slot->Device().CapacityBytes();
}

namespace {

// Cuts at the last "/block/", so a path ending in 4:0:0:0/block/sdb gives the folder 4:0:0:0. A
// path without it comes back whole.
std::string UnitFolderOf(const std::string& blockPath) {
  const size_t block = blockPath.rfind("/block/");
  return block == std::string::npos ? blockPath : blockPath.substr(0, block);
}

}  // namespace

// Checks neither connected_ nor the generation, so a slot keeps its identity while its device is
// away. PathOfIdentity relies on this and passes generation 0.
plat::DiskIdentity SimLine::IdentityOf(const Target& target) {
  if (target.slot == nullptr) {
    if (!systemDisk_) return {};
    std::string root = scenario_.sysfsRoot;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return {root + "/devices/pci0000:00/0000:00:1d.0/nvme/nvme0", "SYSTEM DISK"};
  }
  SimSlot& slot = *target.slot;
  std::lock_guard<std::mutex> lock(slot.mutex_);
  // As INQUIRY carries it: 16 characters at most, blanks at the end trimmed.
  std::string product = (slot.board_ ? slot.board_->Config().inquiryProduct : slot.drive_.State().model).substr(0, 16);
  while (!product.empty() && product.back() == ' ') product.pop_back();
  return {UnitFolderOf(slot.blockPath_), product};
}

std::string SimLine::PathOfIdentity(const plat::DiskIdentity& identity) {
  if (identity.empty()) return {};
  // A device away from the bus keeps its place: the open says whether it is back.
  for (auto& slot : slots_) {
    Target target{slot.get(), 0};
    if (IdentityOf(target) == identity) return std::string(kPhysicalDrivePrefix) + std::to_string(slot->driveNumber_);
  }
  return {};
}

void SimLine::ChargeCommandTime(SimSlot* slot) {
  const uint32_t commandMs = scenario_.commandMs;
  if (commandMs == 0) return;
  // Virtual time wakes exactly when asked (and a timeline another thread moves
  // must not shorten a command).
  if (slot == nullptr || dynamic_cast<plat::VirtualClock*>(&plat::Clock()) != nullptr) {
    // The system disk has no slot to keep late time in, so its commands sleep the full time too.
    plat::SleepMs(commandMs);
    return;
  }
  uint64_t owed = slot->lateMs_.load();
  // Takes the smaller of the owed time and commandMs off in one atomic step; a failed exchange
  // reloads `owed`, so time added by another thread is not lost. With commandMs 10, an owed 4
  // leaves a wait of 6, and an owed 25 leaves 15 owed and no wait.
  while (!slot->lateMs_.compare_exchange_weak(owed, owed - std::min<uint64_t>(owed, commandMs))) {}
  const uint32_t wait = commandMs - static_cast<uint32_t>(std::min<uint64_t>(owed, commandMs));
  if (wait == 0) return;
  // Spent as device time: the real clock lets the thread owe it and sleeps once for
  // a run of commands (plat/Clock.h); what a sleep overslept shows in the device
  // time read after it.
  plat::IClock& clock = plat::Clock();
  const int timeline = plat::CurrentTimeline();
  const uint64_t start = clock.DeviceNowMs(timeline);
  clock.SpendDeviceMs(wait);
  const uint64_t took = clock.DeviceNowMs(timeline) - start;
  // A wait of 6 that took 9 adds 3, which the slot's next command takes off.
  if (took > wait) slot->lateMs_ += took - wait;
}

void SimLine::Record(SimSlot& slot, const plat::ScsiRequest& request, const FaultRule* rule,
                     const plat::ScsiResult& result, bool chargeTime) {
  // Charged before the entry is filled, so that its time includes the command's own cost, as it
  // does for entries from Send.
  if (chargeTime) {
    // A command the rules ended still took the line's command time.
    plat::Clock().Meet(slot.Timeline());
    ChargeCommandTime(&slot);
  }
  LoggedCommand entry;
  entry.timeMs = slot.drive_.NowMs();
  // Copies 16 bytes whatever the command's length, so request.cdb must be readable that far.
  std::memcpy(entry.cdb.data(), request.cdb, 16);
  entry.direction = request.direction;
  entry.length = request.length;
  entry.timeoutSeconds = request.timeoutSeconds;
  entry.osError = result.osError;
  entry.scsiStatus = result.scsiStatus;
  if (rule != nullptr) entry.fault = rule->text;
  slot.log_.Add(std::move(entry));
}

plat::ScsiResult SimLine::Send(const Target& target, const plat::ScsiRequest& request, const FaultRule* rule) {
  plat::ScsiResult result;
  // A command takes the line's command time on the slot's timeline, met with the
  // caller's first.
  if (target.slot != nullptr) plat::Clock().Meet(target.slot->Timeline());
  ChargeCommandTime(target.slot);
  if (target.slot == nullptr) {
    if (systemDisk_) systemDisk_->Execute(request, result);
    return result;
  }
  SimSlot& slot = *target.slot;
  // The cost was spent on the caller's timeline, so the two meet again before the slot's clock
  // decides whether a return is due.
  plat::Clock().Meet(slot.Timeline());
  std::vector<std::pair<std::string, bool>> events;
  uint32_t hostWaitMs = 0;
  {
    std::lock_guard<std::mutex> lock(slot.mutex_);
    CheckReconnect(slot, events);
    // The device may have left since the open or during the wait above; the failed command is
    // still logged below.
    if (!slot.connected_ || target.generation != slot.generation_) {
      result.osError = plat::kErrorDeviceNotConnected;
      result.succeeded = false;
    } else {
      // The drive's own part of a fault: an outcome it reports, a sector it cannot read.
      if (rule != nullptr && rule->effect == FaultEffectKind::DriveOutcome) {
        slot.drive_.InjectOutcome(rule->driveStatus, rule->driveError, rule->Scaled(rule->busyMs));
      } else if (rule != nullptr && rule->effect == FaultEffectKind::Unreadable) {
        slot.drive_.InjectUnreadable(rule->lba);
      }
      slot.Device().Execute(request, result);
      hostWaitMs = slot.Device().TakeHostWaitMs();
      // An injected fault lasts for one command. The lock is held from the injection to here, so
      // another thread's command cannot pick it up.
      slot.drive_.ClearInjected();
    }
    Record(slot, request, rule, result, false);
  }
  // A device that leaves the host waiting (a data phase that never comes) is waited
  // with the slot free.
  if (hostWaitMs != 0) plat::SleepMs(hostWaitMs);
  // Runs on the sender's thread, so the listener hears of an arrival before the sender gets its
  // result.
  Notify(events);
  return result;
}

}  // namespace sim
