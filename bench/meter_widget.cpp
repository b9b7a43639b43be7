/*
 * Turns a job size and a completed amount into a percentage string and a fill width with
 * ReadMeter, and paints it as a sunken bar. Setting the job or the complete value stores it and
 * schedules a repaint. Each paint draws the text twice through two clip rectangles, so the part of
 * the text over the bar looks inverted.
 */
#include "meter_widget.h"

#include <QEvent>
#include <QPainter>

// Example: job 200, complete 50, width 213 gives a ratio of 0.25, the text "25%" and a fill width
// of 53, because 53.25 is truncated.
MeterReading ReadMeter(quint32 job, quint32 complete, int width) {
  if (job == 0) {
    job = 1;
    complete = 0;
  }
  // A complete value larger than the job gives a ratio above 1, a text above 100% and a fill wider
  // than the bar.
  const double ratio = static_cast<double>(complete) / static_cast<double>(job);
  return MeterReading{QStringLiteral("%1%").arg(static_cast<int>(ratio * 100)),
                      static_cast<int>(width * ratio)};
}

MeterWidget::MeterWidget(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  // The paint fills the whole contents rectangle itself, so Qt is told it need not clear the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Returning early when nothing changed avoids a repaint for every repeated value.
void MeterWidget::setJob(int job) {
  if (job == m_job) return;
  m_job = job;
  update();
}

void MeterWidget::setComplete(int complete) {
  if (complete == m_complete) return;
  m_complete = complete;
  update();
}

void MeterWidget::changeEvent(QEvent* event) {
  // The colours come from the palette and the text size from the font, so a change in either needs
  // a repaint.
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) update();
  QFrame::changeEvent(event);
}

void MeterWidget::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const QRect client = contentsRect();
  const MeterReading reading =
      ReadMeter(static_cast<quint32>(m_job), static_cast<quint32>(m_complete), client.width());
  const QColor window = palette().color(QPalette::Base);
  const QColor windowText = palette().color(QPalette::Text);

  QPainter painter(this);
  painter.setFont(font());
  const QFontMetrics metrics(font());
  const int textWidth = metrics.horizontalAdvance(reading.text);
  // The text box is centred on the whole client rectangle, not on the filled part, so it stays in
  // place as the bar grows.
  const QPoint textTopLeft(client.left() + client.width() / 2 - textWidth / 2,
                           client.top() + (client.height() - metrics.height()) / 2);
  const QRect textBox(textTopLeft, QSize(textWidth, metrics.height()));

  // Clamping keeps a fill above 100% or below zero inside the client rectangle, so the rest
  // rectangle never has a negative width.
  const int fill = qBound(0, reading.fillWidth, client.width());
  const QRect filled(client.left(), client.top(), fill, client.height());
  const QRect rest(client.left() + fill, client.top(), client.width() - fill, client.height());

  // The bar: colours swapped, the text in the window colour.
  painter.save();
  painter.setClipRect(filled);
  painter.fillRect(filled, windowText);
  painter.setPen(window);
  painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop, reading.text);
  // Restoring brings back the pen and clip from before the filled part, so the rest is painted
  // under its own clip.
  painter.restore();

  // The rest of the bar in the normal colours, with the same text.
  painter.setClipRect(rest);
  painter.fillRect(rest, window);
  painter.setPen(windowText);
  painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop, reading.text);
}
