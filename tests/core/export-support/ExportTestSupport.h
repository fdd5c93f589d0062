#pragma once
// Shared by the export tests: a small document, a blocking run of a controller, outside programs.

#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECExportController.h"
#include "ECFillFilters.h"
#include "ECLabel.h"
#include "ECObjectsContainer.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "ECEllipseObject.h"
#include "ECRectObject.h"
#include "TestPrograms.h"

namespace ExportTest {

/// A 200 × 100 pt canvas (light grey) with a red rectangle and a blue half-transparent ellipse.
inline ECRef<ECDocument> sampleDocument() {
  auto doc = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  auto* c = doc->objectsContainer();
  c->setSize(QSizeF(200, 100));
  c->setBackgroundColor(QColor(230, 230, 230));
  auto rect = std::make_shared<ECRectObject>();
  rect->setFrame(QRectF(10, 10, 80, 60));
  rect->setUserName(QStringLiteral("Red box"));
  auto red = std::make_shared<ECFillWithColorFilter>();
  red->setColor(QColor(220, 20, 20));
  rect->addFilter(red);
  c->addObject(rect);
  auto ellipse = std::make_shared<ECEllipseObject>();
  ellipse->setFrame(QRectF(100, 20, 80, 70));
  ellipse->setOpacity(0.5);
  auto blue = std::make_shared<ECFillWithColorFilter>();
  blue->setColor(QColor(20, 40, 230));
  ellipse->addFilter(blue);
  c->addObject(ellipse);
  return doc;
}

struct Outcome {
  bool completed = false;
  std::optional<ECError> error;
  QList<double> progress;
  QStringList texts;
};

/// Runs jobs and waits (at most timeoutMs) for the completion callback.
inline Outcome run(ECExportController& controller, const ECExportJobList& jobs, bool copyToFinal, int timeoutMs = 60000) {
  Outcome out;
  QEventLoop loop;
  controller.executeJobs(
      jobs, copyToFinal,
      [&out](int, int, QString text, double p) {
        out.progress.append(p);
        out.texts.append(text);
      },
      [&out, &loop](std::optional<ECError> e) {
        out.completed = true;
        out.error = e;
        loop.quit();
      });
  if (!out.completed) {
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return out;
}

/// The output of a program we did not write; empty name when it is not installed.
struct Tool {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};
inline bool haveTool(const QString& name) {
#ifdef EMBLORA_NO_OTHER_PROGRAMS
  qInfo("%s is not used: %s", qPrintable(name), EMBLORA_NO_OTHER_PROGRAMS);
  return false;
#endif
  return !QStandardPaths::findExecutable(name).isEmpty();
}
inline Tool runTool(const QString& name, const QStringList& args, int timeoutMs = 60000) {
  Tool t;
  QProcess p;
  p.start(name, args);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return t;
  }
  t.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  t.out = p.readAllStandardOutput();
  t.err = p.readAllStandardError();
  return t;
}

/// Our own render of the document's canvas at pixels, over background (invalid = transparent): the
/// compositor's planes drawn on one thread at twice the size and reduced.
inline QImage ourRender(const ECDocument& doc, const QSize& pixels, const QColor& background) {
  auto copy = doc.objectsContainer()->copyContainer();
  ECRenderSettings settings = ecRenderSettingsForContainer(*copy);
  settings.deviceScale = 2.0 * pixels.width() / copy->size().width();
  const auto planes = ECCompositor::planesForObjects(copy->objects(), settings, false);
  const QImage big = ECCompositor::renderPlanes(planes, QRectF(QPointF(0, 0), copy->size()), pixels * 2, background, false);
  return big.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace ExportTest
