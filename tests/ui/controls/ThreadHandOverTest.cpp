// Calls queued from a worker thread to the GUI thread, carrying what the worker
// built, and a blocking call whose answer the worker reads back. Qt's event queue
// is not built with the thread sanitizer, so in that build these report races
// unless the hand-over is marked (platform/ThreadHandOver.h); in every build the
// calls must arrive whole and in order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/ThreadHandOver.h"

namespace {

std::string Text(int i) { return "call " + std::to_string(i) + " with a text too long for the small buffer"; }

TEST(ThreadHandOver, QueuedAndBlockingCallsCarryWhatTheWorkerBuilt) {
  QCoreApplication* app = QCoreApplication::instance();
  ASSERT_NE(app, nullptr);
  constexpr int kCalls = 40;
  std::vector<std::string> received;
  std::vector<std::string> answers;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i) {
      std::string text = Text(i);
      QMetaObject::invokeMethod(app, plat::HandOver([&received, text = std::move(text)] { received.push_back(text); }),
                                Qt::QueuedConnection);
      if (i % 8 != 7) continue;
      std::string answer;
      QMetaObject::invokeMethod(app, plat::HandOver([&answer, i] {
                                  answer = Text(-i);
                                  FERRO_HANDOVER_RELEASE(&answer);
                                }),
                                Qt::BlockingQueuedConnection);
      FERRO_HANDOVER_ACQUIRE(&answer);
      answers.push_back(answer);
    }
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < deadline) QCoreApplication::processEvents();
  worker.join();
  QCoreApplication::processEvents();

  ASSERT_EQ(received.size(), static_cast<size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(received[static_cast<size_t>(i)], Text(i));
  ASSERT_EQ(answers.size(), static_cast<size_t>(kCalls / 8));
  for (size_t k = 0; k < answers.size(); ++k) EXPECT_EQ(answers[k], Text(-static_cast<int>(8 * k + 7)));
}

}  // namespace
