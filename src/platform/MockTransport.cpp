/*
 * Plays back scripted device commands in order and records what was sent, so that a caller's
 * command sequence can be checked without a drive. Expect() queues a step and returns its
 * Expectation, which chained setters refine. Open() and Send() look at the front step of the
 * path's script, or of the common one when that has no steps left. A mismatch becomes a problem
 * text and a refused result, not an exception. Verify() belongs at the end and adds unsent steps
 * and unclosed handles. One mutex, shared with the scripts, guards the queues and logs.
 */
#include "platform/MockTransport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/Clock.h"

namespace plat {

namespace {

const char* DirectionName(DataDirection direction) {
  switch (direction) {
    case DataDirection::In: return "in";
    case DataDirection::Out: return "out";
    case DataDirection::None: return "none";
  }
  return "?";
}

// Zero-fills expected blocks to 16 bytes, because Send compares all 16 bytes of the request's
// block. A 6-byte command thus also demands that the other ten bytes are zero.
std::vector<uint8_t> PadTo16(const uint8_t* cdb, size_t size) {
  if (size > 16) throw std::invalid_argument("command block longer than 16 bytes");
  std::vector<uint8_t> block(16, 0);
  if (size) std::memcpy(block.data(), cdb, size);
  return block;
}

}  // namespace

std::vector<uint8_t> HexBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  // The first digit of a pair waits here, -1 meaning none. For "A3" it holds 10, and the 3 then
  // completes 10 * 16 + 3 = 163.
  int high = -1;
  for (char c : text) {
    // Separators may stand between bytes but not inside one: "1200" and "12, 00" give the same two
    // bytes, while "1 2" throws.
    if (c == ' ' || c == ',' || c == '\t' || c == '\n') {
      if (high >= 0) throw std::invalid_argument("odd hex digit in \"" + std::string(text) + "\"");
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      throw std::invalid_argument("not a hex text: \"" + std::string(text) + "\"");
    int value =
        std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex digit in \"" + std::string(text) + "\"");
  return bytes;
}

std::string HexText(const uint8_t* data, size_t size) {
  std::string text;
  char part[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(part, sizeof part, "%02X", data[i]);
    if (i) text += ' ';
    text += part;
  }
  return text;
}

std::string HexText(const std::vector<uint8_t>& bytes) { return HexText(bytes.data(), bytes.size()); }

std::string SentCommand::Describe() const {
  // Only the parts of bounded length go through the fixed buffer; the block and the path, which
  // can be longer, are joined as strings.
  char tail[128];
  std::snprintf(tail, sizeof tail, " dir=%s len=%u timeout=%u path=", DirectionName(direction), length, timeoutSeconds);
  return "[" + HexText(cdb) + "]" + tail + path;
}

// ---- Expectation ----

MockTransport::Expectation& MockTransport::Expectation::In(uint32_t length) {
  direction_ = DataDirection::In;
  length_ = length;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::Out(uint32_t length) {
  direction_ = DataDirection::Out;
  length_ = length;
  // Only the length is checked from here on, even if an earlier Out() gave the bytes.
  checkOutData_ = false;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::Out(std::vector<uint8_t> data) {
  direction_ = DataDirection::Out;
  length_ = static_cast<uint32_t>(data.size());
  outData_ = std::move(data);
  checkOutData_ = true;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::NoData() {
  direction_ = DataDirection::None;
  length_ = 0;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::Timeout(uint32_t seconds) {
  timeout_ = seconds;
  anyTimeout_ = false;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::AnyTimeout() {
  anyTimeout_ = true;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::Times(int count) {
  // Send counts down after each match and drops the step at zero or below, so 3 stands for three
  // commands, and 0 still matches one, like 1.
  remaining_ = count;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::Reply(std::vector<uint8_t> data) {
  reply_ = std::move(data);
  // Kept apart from reply_ so that an empty reply still counts as scripted: Send then zeroes the
  // whole buffer, even for a failing command.
  hasReply_ = true;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::Status(uint8_t scsiStatus) {
  status_ = scsiStatus;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::OsError(uint32_t error) {
  osError_ = error;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::Started() {
  // Has an effect only together with OsError(kErrorGenFailure), which Send otherwise reports as
  // not started.
  started_ = true;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::Residual(uint32_t bytes) {
  residual_ = bytes;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::FailWithoutError() {
  // The result then has succeeded false even though osError may be 0.
  failWithoutError_ = true;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::Sense(std::vector<uint8_t> sense) {
  sense_ = std::move(sense);
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::Throw() {
  // Send throws only after the command has been matched, logged and counted down, so the step is
  // used up all the same.
  throw_ = true;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::TakesMs(uint32_t ms) {
  takesMs_ = ms;
  return *this;
}

MockTransport::Expectation& MockTransport::Expectation::Do(
    std::function<void(const ScsiRequest&, ScsiResult&)> action) {
  action_ = std::move(action);
  return *this;
}

// ---- Script ----

MockTransport::Expectation& MockTransport::Script::Expect(std::string_view hexCdb) {
  std::vector<uint8_t> bytes = HexBytes(hexCdb);
  return Expect(bytes.data(), bytes.size());
}

MockTransport::Expectation& MockTransport::Script::Expect(std::initializer_list<uint8_t> cdb) {
  return Expect(cdb.begin(), cdb.size());
}

MockTransport::Expectation& MockTransport::Script::Expect(const uint8_t* cdb, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  Step step;
  step.command.cdb_ = PadTo16(cdb, size);
  steps_.push_back(std::move(step));
  // The setters chained on this reference run after the lock is released, so finish them before a
  // command can reach the step. The reference dies when Send removes the step.
  return steps_.back().command;
}

void MockTransport::Script::ExpectOpenFailures(int count, uint32_t osError) {
  std::lock_guard<std::mutex> lock(mutex_);
  Step step;
  // An open failure takes its place in the same queue as the commands, so it takes effect only
  // once the steps before it are used up.
  step.openFailure = true;
  step.remaining = count;
  step.openError = osError;
  steps_.push_back(std::move(step));
}

// ---- Handle ----

class MockTransport::Handle : public IDeviceHandle {
 public:
  // The owner must outlive calls to Send and Dismount. The live count is held by shared ownership,
  // so it still exists when a handle is destroyed later than the transport.
  Handle(MockTransport& owner, std::string path, std::shared_ptr<int> live)
      : owner_(owner), path_(std::move(path)), live_(std::move(live)) {
    ++*live_;
  }
  ~Handle() override { --*live_; }
  ScsiResult Send(const ScsiRequest& request) override { return owner_.Send(path_, request); }
  void Dismount() override {
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    ++owner_.dismounts_;
  }

 private:
  MockTransport& owner_;
  std::string path_;
  std::shared_ptr<int> live_;
};

// ---- MockTransport ----

MockTransport::MockTransport() : common_(mutex_), liveHandles_(std::make_shared<int>(0)) {}

MockTransport::~MockTransport() = default;

MockTransport::Script& MockTransport::ForPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& script = perPath_[path];
  // Created on first use and handed the transport's own mutex, so adding steps and sending
  // commands exclude each other.
  if (!script) script.reset(new Script(mutex_));
  return *script;
}

// The caller must hold mutex_. A path's own script goes first, and once it is used up, commands to
// that path draw on the common script.
MockTransport::Script& MockTransport::ScriptFor(const std::string& path) {
  auto found = perPath_.find(path);
  if (found != perPath_.end() && !found->second->steps_.empty()) return *found->second;
  return common_;
}

void MockTransport::FailOpen(const std::string& path, uint32_t osError) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Lasts until AllowOpen, unlike ExpectOpenFailures, which runs out after its count.
  failingPaths_[path] = osError;
}

void MockTransport::AllowOpen(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  failingPaths_.erase(path);
}

void MockTransport::SetDeviceNumber(const std::string& path, uint32_t number) {
  std::lock_guard<std::mutex> lock(mutex_);
  deviceNumbers_[path] = number;
}

void MockTransport::SetGeometry(const std::string& path, const DiskGeometry& geometry) {
  std::lock_guard<std::mutex> lock(mutex_);
  geometries_[path] = geometry;
}

std::vector<SentCommand> MockTransport::Sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

std::vector<std::string> MockTransport::OpenAttempts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return openAttempts_;
}

int MockTransport::DismountCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dismounts_;
}

int MockTransport::OpenHandleCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return *liveHandles_;
}

std::vector<std::string> MockTransport::Problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problems_;
}

void MockTransport::SetProblemHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

// Called with mutex_ held. The handler therefore must not call back into methods that lock it,
// such as Problems() or Sent(), or the thread would deadlock.
void MockTransport::Report(const std::string& problem) {
  problems_.push_back(problem);
  if (handler_) {
    handler_(problem);
  } else {
    std::fprintf(stderr, "MockTransport: %s\n", problem.c_str());
  }
}

// Leftovers are added to the problems already recorded, so one earlier mismatch is enough for
// false. Nothing is cleared, and a second call reports the same leftovers again.
bool MockTransport::Verify() {
  std::lock_guard<std::mutex> lock(mutex_);
  auto reportLeftovers = [this](const Script& script, const std::string& where) {
    for (const Script::Step& step : script.steps_) {
      if (step.openFailure) {
        Report("expected " + std::to_string(step.remaining) + " more open failure(s)" + where);
      } else {
        const Expectation& e = step.command;
        char tail[96];
        std::snprintf(tail, sizeof tail, " dir=%s len=%u (%d time(s))", DirectionName(e.direction_), e.length_,
                      e.remaining_);
        Report("expected command never sent: [" + HexText(e.cdb_) + "]" + tail + where);
      }
    }
  };
  reportLeftovers(common_, "");
  for (const auto& [path, script] : perPath_) reportLeftovers(*script, " on " + path);
  if (*liveHandles_ != 0) Report(std::to_string(*liveHandles_) + " device handle(s) never closed");
  return problems_.empty();
}

std::unique_ptr<IDeviceHandle> MockTransport::Open(const std::string& path, uint32_t& osError) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Logged before the checks, so refused attempts are listed too.
  openAttempts_.push_back(path);
  auto failing = failingPaths_.find(path);
  // A standing failure is tested before the script, so it uses up no scripted open failures.
  if (failing != failingPaths_.end()) {
    osError = failing->second;
    return nullptr;
  }
  Script& script = ScriptFor(path);
  if (!script.steps_.empty() && script.steps_.front().openFailure) {
    Script::Step& step = script.steps_.front();
    osError = step.openError;
    // With a count of 2, the first open leaves 1, the second reaches 0 and removes the step, and
    // the third can succeed.
    if (--step.remaining <= 0) script.steps_.pop_front();
    return nullptr;
  }
  osError = 0;
  return std::make_unique<Handle>(*this, path, liveHandles_);
}

bool MockTransport::QueryDeviceNumber(const std::string& path, uint32_t& number, uint32_t& osError) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = deviceNumbers_.find(path);
  if (found == deviceNumbers_.end()) {
    number = 0;
    osError = kErrorFileNotFound;
    return false;
  }
  number = found->second;
  osError = 0;
  return true;
}

bool MockTransport::QueryGeometry(const std::string& path, DiskGeometry& geometry, uint32_t& osError) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = geometries_.find(path);
  if (found == geometries_.end()) {
    geometry = {};
    osError = kErrorFileNotFound;
    return false;
  }
  geometry = found->second;
  osError = 0;
  return true;
}

ScsiResult MockTransport::Send(const std::string& path, const ScsiRequest& request) {
  SentCommand sent;
  sent.path = path;
  // Copies 16 bytes whatever cdbLength says, so the request's block must be that large. A
  // different cdbLength is reported as a difference below.
  sent.cdb.assign(request.cdb, request.cdb + 16);
  sent.cdbLength = request.cdbLength;
  sent.direction = request.direction;
  sent.length = request.length;
  sent.timeoutSeconds = request.timeoutSeconds;
  sent.bufferNull = request.data == nullptr;
  if (request.direction == DataDirection::Out && request.data)
    sent.outData.assign(request.data, request.data + request.length);

  // A copy of the matched step, because the original may be removed from the queue. It lets the
  // delay, the throw and the action below run without the lock, so sends from several threads can
  // overlap and an action may use the transport.
  Expectation expectation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Script& script = ScriptFor(path);
    std::string mismatch;
    if (script.steps_.empty()) {
      mismatch = "unexpected command " + sent.Describe();
    } else if (script.steps_.front().openFailure) {
      mismatch = "command " + sent.Describe() + " sent while " + std::to_string(script.steps_.front().remaining) +
                 " open failure(s) were expected";
    } else {
      const Expectation& e = script.steps_.front().command;
      std::vector<std::string> differences;
      if (sent.cdb != e.cdb_) differences.push_back("block [" + HexText(e.cdb_) + "]");
      if (request.cdbLength != 16) differences.push_back("block length 16");
      if (request.direction != e.direction_) differences.push_back(std::string("dir=") + DirectionName(e.direction_));
      if (request.length != e.length_) differences.push_back("len=" + std::to_string(e.length_));
      if (!e.anyTimeout_ && request.timeoutSeconds != e.timeout_)
        differences.push_back("timeout=" + std::to_string(e.timeout_));
      // A request must have a null buffer exactly when its length is 0; either one without the
      // other is a difference.
      if ((request.length == 0) != sent.bufferNull)
        differences.push_back(request.length == 0 ? "no buffer with length 0" : "a buffer");
      // Bytes are compared only when all else agrees, so the lengths are already equal and the
      // message shows at most the first 16 bytes of each side.
      if (e.checkOutData_ && differences.empty() && sent.outData != e.outData_)
        differences.push_back("other data out (first bytes expected " +
                              HexText(e.outData_.data(), std::min<size_t>(16, e.outData_.size())) + ", sent " +
                              HexText(sent.outData.data(), std::min<size_t>(16, sent.outData.size())) + ")");
      if (!differences.empty()) {
        mismatch = "command " + sent.Describe() + " does not match the expected one:";
        for (const std::string& d : differences) mismatch += " " + d + ";";
      }
    }
    // A mismatch leaves the front step in place, so the expected command can still arrive later
    // and match. The stray command is logged as well, without being marked as matched.
    if (!mismatch.empty()) {
      Report(mismatch);
      sent_.push_back(sent);
      ScsiResult refused;
      refused.osError = kErrorInvalidFunction;
      refused.succeeded = false;
      return refused;
    }
    Script::Step& step = script.steps_.front();
    expectation = step.command;
    if (--step.command.remaining_ <= 0) script.steps_.pop_front();
    sent.matched = true;
    sent_.push_back(sent);
    if (expectation.hasReply_) {
      // These are mistakes in the script rather than in the command, so they are reported but the
      // command still completes.
      if (request.direction != DataDirection::In) {
        Report("reply data scripted for a command without data in: " + sent.Describe());
      } else if (expectation.reply_.size() > request.length) {
        Report("scripted reply of " + std::to_string(expectation.reply_.size()) +
               " bytes is longer than the buffer: " + sent.Describe());
      }
    }
  }

  if (expectation.takesMs_) SleepMs(expectation.takesMs_);
  if (expectation.throw_) throw std::runtime_error("scripted failure during send");

  ScsiResult result;
  result.osError = expectation.osError_;
  result.scsiStatus = expectation.status_;
  result.sense = expectation.sense_;
  result.succeeded = expectation.osError_ == 0 && !expectation.failWithoutError_;
  // Other error numbers never set notStarted, whatever started_ says.
  result.notStarted = expectation.osError_ == kErrorGenFailure && !expectation.started_;
  // No more can be left over than was asked for: 600 scripted for a 512-byte request gives 512.
  result.residual = std::min(expectation.residual_, request.length);
  // A 4-byte reply to a 512-byte read copies 4 bytes and zeroes the other 508. A failed command
  // without a scripted reply leaves the buffer untouched.
  if (request.direction == DataDirection::In && request.data && request.length &&
      (expectation.hasReply_ || result.succeeded)) {
    // An overlong reply was only reported above, so the copy has to be cut to the buffer here.
    size_t copied = std::min<size_t>(expectation.reply_.size(), request.length);
    if (copied) std::memcpy(request.data, expectation.reply_.data(), copied);
    std::memset(request.data + copied, 0, request.length - copied);
  }
  // Runs last, so the action sees the finished result and can override both it and the data.
  if (expectation.action_) expectation.action_(request, result);
  return result;
}

}  // namespace plat
