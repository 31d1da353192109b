// A message-box sink for tests: records every box and answers from a script
// (queued answers first, then the default answer). Thread-safe.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace testsupport {

struct ShownMessage {
  std::string text;
  std::string caption;
  int buttons = 0;
  int answer = 0;
};

class RecordingMessageSink : public plat::IMessageSink {
 public:
  int Show(const std::string& text, const std::string& caption, int buttons) override;

  // Answer of the next boxes, in order; afterwards the default answer.
  void QueueAnswers(std::initializer_list<int> answers);
  // 0 (the initial setting) answers with the first button of each box.
  void SetDefaultAnswer(int answer);

  std::vector<ShownMessage> Shown() const;
  size_t Count() const;
  // True when some box's text contains `part`.
  bool Saw(const std::string& part) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<int> queued_;
  int defaultAnswer_ = 0;
  std::vector<ShownMessage> shown_;
};

// Installs a RecordingMessageSink for the scope and restores the default sink.
class ScopedMessageSink {
 public:
  ScopedMessageSink();
  ~ScopedMessageSink();
  ScopedMessageSink(const ScopedMessageSink&) = delete;
  ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;
  RecordingMessageSink& sink() { return *sink_; }
  RecordingMessageSink* operator->() { return sink_.get(); }

 private:
  std::shared_ptr<RecordingMessageSink> sink_;
};

}  // namespace testsupport
