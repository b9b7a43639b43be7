// The progress dialog that the library's meter drives while a message is
// sent or retrieved: total, bytes done, elapsed time, time left with the
// rate, and the bar. It has no button: a transfer cannot be stopped from it.
#pragma once

#include <QDialog>

class QLabel;
class MeterWidget;

class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ProgressDialog(QWidget* parent = nullptr);

  // A job of `job` bytes starts under the title; the texts are the library's.
  void begin(const QString& title, const QString& totalText, const QString& elapsedText,
             const QString& remainingText, int job);
  void update(const QString& bytesText, const QString& elapsedText,
              const QString& remainingText, int complete);
  void finish();

  MeterWidget* meter() const { return m_meter; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* addLabel(const QString& name, const QString& text, int x, int y, int w, int h);
  QRect dialogUnits(int x, int y, int w, int h) const;
  void paintNow();

  QLabel* m_totalValue = nullptr;      // 1000
  QLabel* m_bytesValue = nullptr;      // 108
  QLabel* m_elapsedValue = nullptr;    // 111
  QLabel* m_remainingValue = nullptr;  // 112
  MeterWidget* m_meter = nullptr;      // 102
};
