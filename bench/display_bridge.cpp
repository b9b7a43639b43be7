#include "display_bridge.h"

#include <QApplication>
#include <QThread>

#include "library_text.h"
#include "progress_dialog.h"
#include "prompts.h"

namespace {

// The dialog shows at most about 20 refreshes a second, so it is asked as
// often for the latest texts.
constexpr int kPollMs = 50;

DisplayBridge& BridgeOf(void* context) { return *static_cast<DisplayBridge*>(context); }

bool OnGuiThread() { return QThread::currentThread() == qApp->thread(); }

// On the GUI thread at once; from the library's thread queued, in order.
template <typename Job>
void OnGui(QObject* receiver, Job job) {
  if (OnGuiThread()) {
    job();
  } else {
    QMetaObject::invokeMethod(receiver, std::move(job), Qt::QueuedConnection);
  }
}

void MeterBegin(void* context, const char* title, const char* totalText, const char* elapsedText,
                const char* remainingText, int job) {
  BridgeOf(context).begin(FromLibraryText(title), FromLibraryText(totalText),
                          FromLibraryText(elapsedText), FromLibraryText(remainingText), job);
}

void MeterUpdate(void* context, const char* bytesText, const char* elapsedText,
                 const char* remainingText, int complete) {
  BridgeOf(context).update(bytesText, elapsedText, remainingText, complete);
}

void MeterHide(void* context) { BridgeOf(context).hide(); }

int AskYesNo(void* context, const char* caption, const char* text) {
  return BridgeOf(context).ask(FromLibraryText(caption), FromLibraryText(text)) ? 1 : 0;
}

int Cancelled(void* context) { return BridgeOf(context).stopRequested() ? 1 : 0; }

// Cut to fit; the library's texts are a few digits and a rate.
template <std::size_t N>
void CopyText(std::array<char, N>& to, const char* from) {
  std::size_t i = 0;
  for (; from != nullptr && i + 1 < N && from[i] != '\0'; ++i) to[i] = from[i];
  to[i] = '\0';
}

}  // namespace

DisplayBridge::DisplayBridge(ProgressDialog& dialog) : m_dialog(dialog) {
  m_display.context = this;
  m_display.meter_begin = MeterBegin;
  m_display.meter_update = MeterUpdate;
  m_display.meter_hide = MeterHide;
  m_display.ask_yes_no = AskYesNo;
  wrenmail_SetDisplay(&m_display);
  wrenmail_SetDisplayCancel(Cancelled);
  // Cancel is read on the library's thread at the next block.
  QObject::connect(&m_dialog, &ProgressDialog::cancelRequested, &m_dialog,
                   [this] { m_stop.store(true); });
  m_poll.setInterval(kPollMs);
  QObject::connect(&m_poll, &QTimer::timeout, &m_dialog, [this] { showLatest(); });
}

DisplayBridge::~DisplayBridge() {
  wrenmail_SetDisplayCancel(nullptr);
  wrenmail_SetDisplay(nullptr);
}

int (*DisplayBridge::cancelled() const)(void*) { return Cancelled; }

void DisplayBridge::begin(const QString& title, const QString& totalText,
                          const QString& elapsedText, const QString& remainingText, int job) {
  // A Cancel pressed for an earlier transfer does not stop this one.
  m_stop.store(false);
  int transfer = 0;
  {
    QMutexLocker lock(&m_mutex);
    transfer = ++m_transfer;
  }
  OnGui(&m_dialog, [this, title, totalText, elapsedText, remainingText, job, transfer] {
    m_shownTransfer = transfer;
    m_dialog.begin(title, totalText, elapsedText, remainingText, job);
    m_poll.start();
  });
}

// Called for every block of a transfer: a copy into the slot, under a lock
// that the GUI thread also holds only for a copy. Nothing is posted; the
// GUI thread's timer takes the latest texts.
void DisplayBridge::update(const char* bytesText, const char* elapsedText,
                           const char* remainingText, int complete) {
  if (OnGuiThread()) {
    m_dialog.update(FromLibraryText(bytesText), FromLibraryText(elapsedText),
                    FromLibraryText(remainingText), complete);
    return;
  }
  QMutexLocker lock(&m_mutex);
  CopyText(m_latest.bytesText, bytesText);
  CopyText(m_latest.elapsedText, elapsedText);
  CopyText(m_latest.remainingText, remainingText);
  m_latest.complete = complete;
  m_latest.transfer = m_transfer;
  m_fresh = true;
}

void DisplayBridge::showLatest() {
  Update latest;
  {
    QMutexLocker lock(&m_mutex);
    // An update of the next transfer waits for that transfer's begin.
    if (!m_fresh || m_latest.transfer != m_shownTransfer) return;
    latest = m_latest;
    m_fresh = false;
  }
  m_dialog.update(FromLibraryText(latest.bytesText.data()),
                  FromLibraryText(latest.elapsedText.data()),
                  FromLibraryText(latest.remainingText.data()), latest.complete);
}

// Queued behind the transfer's begin: its last update, still in the slot
// unless the next transfer has already replaced it, is shown before the
// dialog goes.
void DisplayBridge::hide() {
  OnGui(&m_dialog, [this] {
    m_poll.stop();
    showLatest();
    m_dialog.finish();
  });
}

// The library waits for the answer, so the library's thread waits here
// while the GUI thread asks.
bool DisplayBridge::ask(const QString& caption, const QString& text) {
  bool yes = false;
  auto question = [&] {
    yes = ActivePrompts().askYesNo(QApplication::activeWindow(), caption, text);
  };
  if (OnGuiThread()) {
    question();
  } else {
    QMetaObject::invokeMethod(&m_dialog, question, Qt::BlockingQueuedConnection);
  }
  return yes;
}
