#pragma once
#include <QObject>

/// With EMBLORA_REPORT_FIRST_PAINT=1 the program prints "first-paint" on standard output once its first
/// window has painted (the start-up benchmark waits for that line); with =quit it then quits.
class FirstPaintReporter : public QObject {
  Q_OBJECT
 public:
  static void installIfRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool m_reported = false;
  bool m_quit = false;
};
