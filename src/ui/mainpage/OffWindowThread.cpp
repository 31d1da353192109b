/*
 * Runs the work on a second thread while the caller pumps Qt events until told of its end.
 */
#include "ui/mainpage/OffWindowThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <thread>

#include "platform/ThreadHandOver.h"

namespace mainpage {

void RunOffWindowThread(const std::function<void()>& work) {
  bool ended = false;  // set by the queued call, on this thread
  QCoreApplication* application = QCoreApplication::instance();
  std::thread worker([&] {
    work();
    // Posting the call also wakes the event wait below, which a flag set directly by the worker
    // would not.
    QMetaObject::invokeMethod(application, plat::HandOver([&ended] { ended = true; }), Qt::QueuedConnection);
  });
  while (!ended) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  worker.join();
}

}  // namespace mainpage
