// The meter widget: its percentage text and its fill, and how it paints
// the text inverted where the bar covers it.
#include <QImage>
#include <QtTest>

#include "meter_widget.h"

namespace {

// Counts pixels in area, both edges included, whose colour matches; QColor::rgb() always reports
// full alpha, so alpha plays no part.
int CountPixels(const QImage& image, const QRect& area, const QColor& colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y).rgb() == colour.rgb()) ++count;
    }
  }
  return count;
}

}  // namespace

class BenchMeterTest : public QObject {
  Q_OBJECT

 private slots:
  void readingGivesTextAndFill_data();
  void readingGivesTextAndFill();
  void freshMeterShowsHalf();
  void paintsTheBarAndTheInvertedText_data();
  void paintsTheBarAndTheInvertedText();
};

void BenchMeterTest::readingGivesTextAndFill_data() {
  QTest::addColumn<quint32>("job");
  QTest::addColumn<quint32>("complete");
  QTest::addColumn<int>("width");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("fill");
  QTest::newRow("empty") << 1000u << 0u << 200 << "0%" << 0;
  QTest::newRow("half") << 100u << 50u << 200 << "50%" << 100;
  // 1 of 3 is 33.3% and a third of 100 pixels is 33.3: both the text and the fill are expected
  // rounded down.
  QTest::newRow("truncated") << 3u << 1u << 100 << "33%" << 33;
  // 999 of 1000 is 99.9% and of 213 pixels 212.787, expected as 99% and 212, so neither rounds up
  // to full.
  QTest::newRow("almost all") << 1000u << 999u << 213 << "99%" << 212;
  QTest::newRow("full") << 7u << 7u << 120 << "100%" << 120;
  // A job of 0 is expected to read 0% with no fill, whatever complete says.
  QTest::newRow("job of 0 reads 0%") << 0u << 500u << 200 << "0%" << 0;
  // The reading is not capped: 150% and a fill wider than the width given.
  QTest::newRow("above the job") << 1000u << 1500u << 200 << "150%" << 300;
  // Both values exceed 2^31 - 1; the expected 75% and 300 of 400 pixels hold only if the
  // arithmetic does not overflow.
  QTest::newRow("beyond 31 bits") << 4000000000u << 3000000000u << 400 << "75%" << 300;
}

void BenchMeterTest::readingGivesTextAndFill() {
  QFETCH(quint32, job);
  QFETCH(quint32, complete);
  QFETCH(int, width);
  QFETCH(QString, text);
  QFETCH(int, fill);
  const MeterReading reading = ReadMeter(job, complete, width);
  QCOMPARE(reading.text, text);
  QCOMPARE(reading.fillWidth, fill);
}

void BenchMeterTest::freshMeterShowsHalf() {
  MeterWidget meter;
  // A meter never set reads 50 of 100 and has a handle of 0.
  QCOMPARE(meter.job(), 100);
  QCOMPARE(meter.complete(), 50);
  QCOMPARE(meter.handle(), qintptr(0));
  meter.setHandle(77);
  QCOMPARE(meter.handle(), qintptr(77));
}

void BenchMeterTest::paintsTheBarAndTheInvertedText_data() {
  QTest::addColumn<int>("job");
  QTest::addColumn<int>("complete");
  QTest::addColumn<double>("share");  // of the width that is filled
  QTest::newRow("empty job") << 0 << 0 << 0.0;
  QTest::newRow("a quarter") << 400 << 100 << 0.25;
  QTest::newRow("full") << 10 << 10 << 1.0;
  // 25 of 10 is expected to paint no wider than the widget, unlike the uncapped 150% that
  // ReadMeter gives.
  QTest::newRow("clipped above 100") << 10 << 25 << 1.0;
}

void BenchMeterTest::paintsTheBarAndTheInvertedText() {
  QFETCH(int, job);
  QFETCH(int, complete);
  QFETCH(double, share);
  MeterWidget meter;
  meter.resize(202, 22);
  meter.setJob(job);
  meter.setComplete(complete);
  const QImage image = meter.grab().toImage();
  const QRect client = meter.contentsRect();
  const QColor window = meter.palette().color(QPalette::Base);
  const QColor text = meter.palette().color(QPalette::Text);
  const int fillEnd = client.left() + int(client.width() * share);

  // Columns well away from the centred text show the bar or the background.
  const int y = client.top() + 1;
  // Probes sit two pixels from each edge, so a bar end off by a pixel still passes.
  if (share > 0) QCOMPARE(image.pixelColor(client.left() + 2, y).rgb(), text.rgb());
  if (share < 1) QCOMPARE(image.pixelColor(client.right() - 2, y).rgb(), window.rgb());
  if (share > 0 && share < 1) {
    QCOMPARE(image.pixelColor(fillEnd - 2, y).rgb(), text.rgb());
    QCOMPARE(image.pixelColor(fillEnd + 2, y).rgb(), window.rgb());
  }

  // The percentage sits in the middle: drawn in the window colour over the
  // bar, in the text colour over the rest.
  const QRect middle(client.center().x() - 20, client.top(), 40, client.height());
  // Only the full and empty cases check the text colour; a partial bar could put either colour
  // under the middle.
  if (share >= 1) {
    QVERIFY(CountPixels(image, middle, window) > 0);
  } else if (share <= 0) {
    QVERIFY(CountPixels(image, middle, text) > 0);
  }
}

QTEST_MAIN(BenchMeterTest)
#include "bench_meter_test.moc"
