/*
 * Runs the non-modal progress window for a transfer. begin shows it and resets it, update records
 * the newest texts and completion, and finish shows any pending change and hides it. Updates are
 * throttled so labels and the meter change at most once per refresh interval: a single-shot timer
 * shows changes that arrive too soon. Cancel and the close box do not close the window; they
 * disable Cancel and emit cancelRequested once, and the owner ends the transfer with finish.
 */
#include "progress_dialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "meter_widget.h"

namespace {
constexpr int kWidthUnits = 250;
constexpr int kHeightUnits = 104;
// About 20 times a second.
constexpr int kRefreshMs = 50;
}  // namespace

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("progressDialog"));
  setWindowTitle(QStringLiteral("WRENMAIL"));
  setModal(false);
  // Every position and size is in dialog units, so the layout scales with the font.
  setFixedSize(dialogUnits(0, 0, kWidthUnits, kHeightUnits).size());

  addLabel(QStringLiteral("totalCaption"), QStringLiteral("Total bytes: "), 5, 4, 64, 10);
  addLabel(QStringLiteral("bytesCaption"), QStringLiteral("Bytes transferred: "), 5, 16, 64, 10);
  m_meter = new MeterWidget(this);
  m_meter->setObjectName(QStringLiteral("meter"));
  m_meter->setGeometry(dialogUnits(18, 62, 213, 12));
  addLabel(QStringLiteral("elapsedCaption"), QStringLiteral("Elapsed time:"), 5, 30, 46, 10);
  m_elapsedValue = addLabel(QStringLiteral("elapsedValue"), QString(), 75, 30, 151, 10);
  addLabel(QStringLiteral("remainingCaption"), QStringLiteral("Estimated time left:"), 5, 45, 63,
           10);
  m_remainingValue = addLabel(QStringLiteral("remainingValue"), QString(), 75, 45, 151, 10);
  m_totalValue = addLabel(QStringLiteral("totalValue"), QString(), 75, 4, 151, 10);
  m_bytesValue = addLabel(QStringLiteral("bytesValue"), QString(), 75, 16, 151, 10);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setObjectName(QStringLiteral("cancel"));
  m_cancel->setGeometry(dialogUnits(181, 82, 50, 14));
  connect(m_cancel, &QPushButton::clicked, this, &ProgressDialog::reject);

  m_refresh.setSingleShot(true);
  m_refresh.setInterval(kRefreshMs);
  connect(&m_refresh, &QTimer::timeout, this, &ProgressDialog::showTexts);

  // Centred across, a third of the way down the screen.
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 3);
  }
}

// Dialog units follow the font: a quarter of the average character width
// across (measured over the alphabet, as the font's own average is too
// narrow for proportional text), an eighth of the character height down.
QRect ProgressDialog::dialogUnits(int x, int y, int w, int h) const {
  // Example: an alphabet advance of 312 px gives an average of 6 and a unitX of 1.5, and a height
  // of 16 gives a unitY of 2, so the 250 by 104 dialog becomes 375 by 208 pixels.
  const QFontMetrics metrics(font());
  const double averageWidth =
      metrics.horizontalAdvance(
          QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
      52.0;
  const double unitX = averageWidth / 4.0;
  const double unitY = metrics.height() / 8.0;
  return QRect(qRound(x * unitX), qRound(y * unitY), qRound(w * unitX), qRound(h * unitY));
}

QLabel* ProgressDialog::addLabel(const QString& name, const QString& text, int x, int y, int w,
                                 int h) {
  auto* label = new QLabel(text, this);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(dialogUnits(x, y, w, h));
  return label;
}

void ProgressDialog::showEvent(QShowEvent* event) {
  m_totalValue->clear();
  m_bytesValue->clear();
  // A job of 0 reads as "0%", so a fresh showing shows an empty meter until begin sets the job.
  m_meter->setComplete(0);
  m_meter->setJob(0);
  QDialog::showEvent(event);
}

// Closing the window asks to stop, as Cancel does.
void ProgressDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  reject();
}

void ProgressDialog::reject() {
  // Ignoring hidden or already-cancelled states means repeated clicks or close attempts emit
  // cancelRequested only once per transfer.
  if (!isVisible() || !m_cancel->isEnabled()) return;
  m_cancel->setEnabled(false);  // once is enough; it takes a block to stop
  emit cancelRequested();
}

void ProgressDialog::showTexts() {
  // Stopping the timer and clearing the flag here means a pending tick or a finish will not show
  // the same texts again.
  m_refresh.stop();
  m_changed = false;
  m_bytesValue->setText(m_bytesText);
  m_elapsedValue->setText(m_elapsedText);
  m_remainingValue->setText(m_remainingText);
  if (m_complete != m_meter->complete()) m_meter->setComplete(m_complete);
  // The elapsed-time clock update uses for throttling restarts at each showing.
  m_sinceShown.restart();
  ++m_refreshes;
}

void ProgressDialog::begin(const QString& title, const QString& totalText,
                           const QString& elapsedText, const QString& remainingText, int job) {
  setWindowTitle(title);
  // show comes before the texts are set because showEvent clears the total and bytes labels;
  // showing later would wipe what begin writes.
  show();
  m_cancel->setEnabled(true);
  m_totalValue->setText(totalText);
  m_bytesText = QStringLiteral("0");
  m_elapsedText = elapsedText;
  m_remainingText = remainingText;
  m_complete = 0;
  m_refreshes = 0;
  m_meter->setJob(job);
  m_meter->setComplete(0);
  // Showing right away also starts the throttle clock that update reads.
  showTexts();
}

void ProgressDialog::update(const QString& bytesText, const QString& elapsedText,
                            const QString& remainingText, int complete) {
  m_bytesText = bytesText;
  m_elapsedText = elapsedText;
  m_remainingText = remainingText;
  m_complete = complete;
  m_changed = true;
  // While the timer runs, only the stored values change, and the tick shows the latest ones.
  if (m_refresh.isActive()) return;  // the tick shows these
  const qint64 since = m_sinceShown.elapsed();
  if (since >= kRefreshMs) {
    showTexts();
  } else {
    // Example: 20 ms after the last showing, the timer waits the remaining 30 ms.
    m_refresh.start(kRefreshMs - static_cast<int>(since));
  }
}

// The last texts stay in the dialog for the next showing; a hidden dialog
// does not paint them.
void ProgressDialog::finish() {
  // A change still waiting for the timer is shown before hiding, so the last values are in place
  // for the next showing.
  if (m_changed) showTexts();
  m_refresh.stop();
  hide();
}
