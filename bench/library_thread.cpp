#include "library_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>

namespace {

class LibraryThread {
 public:
  LibraryThread() {
    m_thread.setObjectName(QStringLiteral("wrenmail"));
    m_thread.start();
    m_worker.moveToThread(&m_thread);
  }
  ~LibraryThread() { stop(); }

  void stop() {
    if (!m_thread.isRunning()) return;
    m_thread.quit();
    m_thread.wait();
  }

  QThread* thread() { return &m_thread; }
  QObject* worker() { return &m_worker; }

 private:
  QThread m_thread;
  QObject m_worker;
};

LibraryThread* g_thread = nullptr;
std::atomic<int> g_busy{0};

// The thread must end before the application object goes; a QThread that
// is destroyed while it runs takes the program down.
void StopLibraryThread() {
  delete g_thread;
  g_thread = nullptr;
}

LibraryThread& Thread() {
  if (g_thread == nullptr) {
    g_thread = new LibraryThread;
    qAddPostRoutine(StopLibraryThread);
  }
  return *g_thread;
}

}  // namespace

bool OnLibraryThread() {
  return g_thread != nullptr && QThread::currentThread() == g_thread->thread();
}

bool LibraryThreadBusy() { return g_busy.load() > 0; }

void RunOnLibraryThread(const std::function<void()>& job) {
  if (OnLibraryThread() || QCoreApplication::instance() == nullptr) {
    job();
    return;
  }
  LibraryThread& thread = Thread();
  ++g_busy;
  QEventLoop loop;
  // The loop outlives the job: it ends only on the quit the job posts.
  QEventLoop* waiting = &loop;
  QMetaObject::invokeMethod(
      thread.worker(),
      [&job, waiting] {
        job();
        // Posted, not called: the loop belongs to the GUI thread.
        QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
  loop.exec();
  --g_busy;
}
