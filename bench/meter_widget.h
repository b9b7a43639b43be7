// The bar of the progress dialog: the share done as a filled bar with the
// percentage centred over the whole bar, drawn inverted where the bar
// covers it.
#pragma once

#include <QFrame>
#include <QString>

struct MeterReading {
  QString text;   // "%d%%", truncated
  int fillWidth;  // may exceed the width; painting clips it
};

// A job of 0 counts as a job of 1 with nothing complete, so it reads "0%".
MeterReading ReadMeter(quint32 job, quint32 complete, int width);

class MeterWidget : public QFrame {
  Q_OBJECT

 public:
  explicit MeterWidget(QWidget* parent = nullptr);

  // Changing the job or the complete value schedules a paint, which the
  // event loop merges with the dialog's other changes.
  void setJob(int job);
  int job() const { return m_job; }
  void setComplete(int complete);
  int complete() const { return m_complete; }
  // A value kept for the owner's use.
  void setHandle(qintptr handle) { m_handle = handle; }
  qintptr handle() const { return m_handle; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int m_job = 100;
  int m_complete = 50;  // a fresh control shows 50%
  qintptr m_handle = 0;
};
