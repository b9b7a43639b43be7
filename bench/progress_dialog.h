// The progress dialog that the library's meter drives while a message is
// sent or retrieved: total, bytes done, elapsed time, time left with the
// rate, and the bar, and a Cancel button that asks the library to stop the
// transfer at its next block. An update only stores the texts; they are
// put on screen at most about 20 times a second, at the next tick after
// they changed (a grown percentage included), and the last ones when the
// job ends. Painting at every block, or at every whole percent of a fast
// transfer, costs more than the transfer itself.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

class QLabel;
class QPushButton;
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
  QPushButton* cancelButton() const { return m_cancel; }
  // How often the texts and the bar were put on screen in this job.
  int refreshes() const { return m_refreshes; }

  // Escape, like Cancel, asks to stop; the dialog goes when the library
  // says the transfer is over.
  void reject() override;

 signals:
  void cancelRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* addLabel(const QString& name, const QString& text, int x, int y, int w, int h);
  QRect dialogUnits(int x, int y, int w, int h) const;
  void showTexts();

  QLabel* m_totalValue = nullptr;      // 1000
  QLabel* m_bytesValue = nullptr;      // 108
  QLabel* m_elapsedValue = nullptr;    // 111
  QLabel* m_remainingValue = nullptr;  // 112
  MeterWidget* m_meter = nullptr;      // 102
  QPushButton* m_cancel = nullptr;     // 2

  QString m_bytesText, m_elapsedText, m_remainingText;
  int m_complete = 0;
  bool m_changed = false;  // stored texts not yet on screen
  int m_refreshes = 0;
  QElapsedTimer m_sinceShown;
  QTimer m_refresh;
};
