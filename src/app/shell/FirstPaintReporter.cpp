/*
 * Watches the events of the whole application through a filter on the application object and
 * reports the first paint of a top-level window, if an environment variable asks for it.
 */
#include "FirstPaintReporter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

void FirstPaintReporter::installIfRequested() {
  const QByteArray mode = qgetenv("EMBLORA_REPORT_FIRST_PAINT");
  if (mode.isEmpty() || !QCoreApplication::instance()) return;
  auto* reporter = new FirstPaintReporter();
  reporter->m_quit = mode == "quit";
  reporter->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(reporter);
}

bool FirstPaintReporter::eventFilter(QObject* watched, QEvent* event) {
  if (!m_reported && event->type() == QEvent::Paint) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->isWindow()) {
      // Set before the timer is started, so further paints that arrive ahead of it do not report
      // again.
      m_reported = true;
      // Report after this paint has finished.
      QTimer::singleShot(0, this, [this] {
        std::fputs("first-paint\n", stdout);
        std::fflush(stdout);
        if (m_quit) QCoreApplication::exit(0);
      });
    }
  }
  // Events are only observed; each one still goes on to its receiver.
  return QObject::eventFilter(watched, event);
}
