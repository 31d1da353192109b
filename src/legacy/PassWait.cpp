#include "legacy/PassWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <atomic>
#include <thread>
#include <utility>

#include "platform/ThreadHandOver.h"

namespace legacy {

namespace {

// Holds back the application's quit events while it lives (a closed last window
// posts one).
class QuitHold : public QObject {
 public:
  explicit QuitHold(std::function<void()> onQuit) : onQuit_(std::move(onQuit)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~QuitHold() override { QCoreApplication::instance()->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit) return false;
    onQuit_();
    return true;
  }

 private:
  std::function<void()> onQuit_;
};

}  // namespace

bool RunWhilePumping(const std::function<void()>& work, const std::function<void()>& onQuit) {
  bool quit = false;
  const auto held = [&] {
    if (quit) return;
    quit = true;
    if (onQuit) onQuit();
  };
  QuitHold hold(held);
  std::atomic<bool> done{false};
  QEventLoop loop;
  std::thread helper([&] {
    work();
    done = true;
    QMetaObject::invokeMethod(&loop, plat::HandOver([&loop] { loop.quit(); }), Qt::QueuedConnection);
  });
  while (!done) {
    if (!quit) {
      loop.exec();
      // Ended before the work: the application was told to exit, which ends
      // every event loop of this thread (and each one started after it at once).
      if (!done) held();
    } else {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  }
  helper.join();
  QCoreApplication::sendPostedEvents(&loop);
  return quit;
}

}  // namespace legacy
