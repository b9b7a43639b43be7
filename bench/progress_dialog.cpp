#include "progress_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>

#include "meter_widget.h"

namespace {
constexpr int kWidthUnits = 250;
constexpr int kHeightUnits = 87;
}  // namespace

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("progressDialog"));
  setWindowTitle(QStringLiteral("WRENMAIL"));
  setModal(false);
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
  m_meter->setComplete(0);
  m_meter->setJob(0);
  QDialog::showEvent(event);
}

// The user cannot stop a transfer; closing the window would only hide it.
void ProgressDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

void ProgressDialog::paintNow() {
  // The library holds the event loop during a transfer: let the window
  // system map and expose the dialog, but run no user command meanwhile.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  repaint();
}

void ProgressDialog::begin(const QString& title, const QString& totalText,
                           const QString& elapsedText, const QString& remainingText, int job) {
  setWindowTitle(title);
  show();
  m_totalValue->setText(totalText);
  m_bytesValue->setText(QStringLiteral("0"));
  m_elapsedValue->setText(elapsedText);
  m_remainingValue->setText(remainingText);
  m_meter->setJob(job);
  m_meter->setComplete(0);
  paintNow();
}

void ProgressDialog::update(const QString& bytesText, const QString& elapsedText,
                            const QString& remainingText, int complete) {
  m_bytesValue->setText(bytesText);
  m_elapsedValue->setText(elapsedText);
  m_remainingValue->setText(remainingText);
  if (complete != m_meter->complete()) m_meter->setComplete(complete);
  paintNow();
}

void ProgressDialog::finish() { hide(); }
