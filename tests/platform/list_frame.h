// What the list-box drawing tests share: waiting for the list's next frame.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace list_test {

// Runs the event loop long enough for the list's next frame (repaints are
// coalesced for up to 33 ms).
inline void next_frame() {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 80) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace list_test
