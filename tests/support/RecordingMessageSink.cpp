/*
 * Each box takes its answer from the queue, else from the default, and is stored together with
 * that answer. One mutex guards queue, default and record, so boxes may come from several threads
 * while a test reads copies.
 */
#include "support/RecordingMessageSink.h"

namespace testsupport {

int RecordingMessageSink::Show(const std::string& text, const std::string& caption, int buttons) {
  std::lock_guard lock(mutex_);
  // A default of 0 means none is set; a queued 0 is still returned as it is.
  int answer = defaultAnswer_ ? defaultAnswer_ : plat::FirstButtonAnswer(buttons);
  if (!queued_.empty()) {
    answer = queued_.front();
    queued_.pop_front();
  }
  shown_.push_back(ShownMessage{text, caption, buttons, answer});
  return answer;
}

void RecordingMessageSink::QueueAnswers(std::initializer_list<int> answers) {
  std::lock_guard lock(mutex_);
  queued_.insert(queued_.end(), answers.begin(), answers.end());
}

void RecordingMessageSink::SetDefaultAnswer(int answer) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = answer;
}

std::vector<ShownMessage> RecordingMessageSink::Shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

size_t RecordingMessageSink::Count() const {
  std::lock_guard lock(mutex_);
  return shown_.size();
}

bool RecordingMessageSink::Saw(const std::string& part) const {
  std::lock_guard lock(mutex_);
  for (const auto& m : shown_)
    if (m.text.find(part) != std::string::npos) return true;
  return false;
}

// The default answer survives; only the record and unused queued answers go.
void RecordingMessageSink::Clear() {
  std::lock_guard lock(mutex_);
  shown_.clear();
  queued_.clear();
}

ScopedMessageSink::ScopedMessageSink() : sink_(std::make_shared<RecordingMessageSink>()) {
  plat::SetMessageSink(sink_);
}

// Passing null brings back the default sink, not one installed earlier.
ScopedMessageSink::~ScopedMessageSink() { plat::SetMessageSink(nullptr); }

}  // namespace testsupport
