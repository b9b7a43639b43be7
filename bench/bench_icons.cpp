/*
 * Draws every icon with QPainter on transparent square pixmaps from Canvas, so no image files are
 * read. DrawPage paints the folded sheet that the two file icons and the new, copy and paste tool
 * icons start from. The file and application icons are painted once, on first use, into
 * function-local statics and handed out from there. ToolIcon paints a fresh 16-pixel icon on every
 * call.
 */
#include "bench_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A sheet of paper with a folded corner, the base of both file icons.
void DrawPage(QPainter& p, const QRectF& r) {
  // The fold is 30% of the width. For the 32-pixel file icons the page is 20.48 wide, so the
  // corner cut is about 6.1.
  const qreal fold = r.width() * 0.3;
  QPainterPath page;
  page.moveTo(r.left(), r.top());
  page.lineTo(r.right() - fold, r.top());
  page.lineTo(r.right(), r.top() + fold);
  page.lineTo(r.right(), r.bottom());
  page.lineTo(r.left(), r.bottom());
  page.closeSubpath();
  p.setPen(QPen(QColor(70, 70, 70), 1.2));
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.setBrush(QColor(220, 220, 220));
  // Drawn after the page so the grey triangle sits over the cut corner; the grey brush is still
  // set when this returns.
  p.drawPolygon(QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                           QPointF(r.right(), r.top() + fold)}));
}

QPixmap Canvas(int size) {
  QPixmap pixmap(size, size);
  // A new QPixmap's pixels are undefined, so it is cleared to transparent and only the drawn
  // shapes show.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QIcon TextPage(int size) {
  QPixmap pixmap = Canvas(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The page is given in fractions of the size so both sizes look alike: at 32 this is 5.76, 1.92,
  // 20.48 wide, 28.16 high.
  const QRectF r(size * 0.18, size * 0.06, size * 0.64, size * 0.88);
  DrawPage(p, r);
  p.setPen(QPen(QColor(40, 80, 160), size / 16.0));
  for (int i = 0; i < 5; ++i) {
    // Five lines at 38%, 50%, 62%, 74% and 86% of the page height. The last one stops 45% short of
    // the right edge, like a paragraph's end.
    const qreal y = r.top() + r.height() * (0.38 + i * 0.12);
    p.drawLine(QPointF(r.left() + r.width() * 0.15, y),
               QPointF(r.right() - r.width() * (i == 4 ? 0.45 : 0.15), y));
  }
  return QIcon(pixmap);
}

QIcon BinaryPage(int size) {
  QPixmap pixmap = Canvas(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(size * 0.18, size * 0.06, size * 0.64, size * 0.88);
  DrawPage(p, r);
  // A paper clip across the page: something attached that is not text.
  p.setPen(QPen(QColor(150, 60, 40), size / 14.0));
  // Without this the clip would be filled with the grey brush that DrawPage leaves set.
  p.setBrush(Qt::NoBrush);
  const QRectF clip(r.left() + r.width() * 0.3, r.top() + r.height() * 0.3, r.width() * 0.4,
                    r.height() * 0.55);
  p.drawRoundedRect(clip, clip.width() / 2, clip.width() / 2);
  p.drawLine(QPointF(clip.center().x(), clip.top() + clip.height() * 0.25),
             QPointF(clip.center().x(), clip.bottom() - clip.height() * 0.2));
  return QIcon(pixmap);
}

}  // namespace

QIcon TextFileIcon() {
  static const QIcon icon = [] {
    QIcon i = TextPage(32);
    // The 16-pixel picture is painted at that size rather than scaled down from 32, and QIcon
    // picks the closer size.
    i.addPixmap(TextPage(16).pixmap(16, 16));
    return i;
  }();
  return icon;
}

QIcon OtherFileIcon() {
  static const QIcon icon = [] {
    QIcon i = BinaryPage(32);
    i.addPixmap(BinaryPage(16).pixmap(16, 16));
    return i;
  }();
  return icon;
}

QIcon ApplicationIcon() {
  static const QIcon icon = [] {
    QPixmap pixmap = Canvas(32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(250, 236, 180));
    const QRectF envelope(3, 8, 26, 17);
    p.drawRect(envelope);
    p.drawPolyline(QPolygonF({envelope.topLeft(), QPointF(16, 18), envelope.topRight()}));
    return QIcon(pixmap);
  }();
  return icon;
}

QIcon ToolIcon(const QString& name) {
  QPixmap pixmap = Canvas(16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QPen ink(QColor(40, 40, 40), 1.2);
  p.setPen(ink);
  // Any other name gives a blank transparent icon.
  if (name == QLatin1String("new")) {
    DrawPage(p, QRectF(3, 1, 10, 14));
  } else if (name == QLatin1String("open")) {
    p.setBrush(QColor(240, 200, 90));
    p.drawPolygon(QPolygonF({QPointF(1, 4), QPointF(6, 4), QPointF(7, 6), QPointF(14, 6),
                             QPointF(14, 14), QPointF(1, 14)}));
  } else if (name == QLatin1String("save")) {
    p.setBrush(QColor(70, 100, 170));
    p.drawRect(QRectF(2, 2, 12, 12));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 2, 7, 5));
  } else if (name == QLatin1String("cut")) {
    p.drawEllipse(QRectF(2, 10, 4, 4));
    p.drawEllipse(QRectF(10, 10, 4, 4));
    p.drawLine(QPointF(5, 10), QPointF(11, 2));
    p.drawLine(QPointF(11, 10), QPointF(5, 2));
  } else if (name == QLatin1String("copy")) {
    DrawPage(p, QRectF(1, 1, 9, 11));
    DrawPage(p, QRectF(6, 4, 9, 11));
  } else if (name == QLatin1String("paste")) {
    p.setBrush(QColor(190, 150, 90));
    p.drawRect(QRectF(2, 3, 10, 12));
    DrawPage(p, QRectF(7, 6, 8, 9));
  } else if (name == QLatin1String("print")) {
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(1, 6, 14, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 1, 8, 5));
    p.drawRect(QRectF(4, 10, 8, 5));
  } else if (name == QLatin1String("about")) {
    p.setBrush(QColor(230, 240, 255));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
  }
  return QIcon(pixmap);
}
