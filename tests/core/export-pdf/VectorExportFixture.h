#pragma once
// Shared by the PDF, EPS and SVG writer tests: a small document with the things vector output must keep
// (flat fills, strokes, linear and radial gradients, text, a shadow, a group with a subtracted member),
// our own raster render of it, outside programs that read the files, and the failure cases every
// vector writer must answer the same way.

#include "ECClassInfo.h"
#include "ECCompositor.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "ECVectorExportRequest.h"
#include "TestPrograms.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <cmath>

namespace VectorExportFixture {

using Writer = std::optional<ECError> (*)(const ECVectorExportRequest&, const QString&);

inline ECRef<ECFillWithColorFilter> colorFill(const QColor& c) {
  auto f = std::make_shared<ECFillWithColorFilter>();
  f->setColor(c);
  return f;
}

inline ECRef<ECFillWithGradientFilter> gradientFill(int type, double angle, const QColor& from, const QColor& to) {
  auto f = std::make_shared<ECFillWithGradientFilter>();
  f->setGradientType(type);
  f->setAngle(angle);
  f->gradient()->setGradientSteps({std::make_shared<ECGradientStep>(0.0, from), std::make_shared<ECGradientStep>(1.0, to)});
  return f;
}

/// Points of interest of the sample document (canvas points).
namespace Probe {
inline const QPointF flatRed(40, 40);          // inside the red rectangle
inline const QPointF gradientLeft(118, 40);    // left end of the left-to-right gradient (red)
inline const QPointF gradientRight(182, 40);   // right end (blue)
inline const QPointF hole(250, 45);            // inside the subtracted circle: the background shows
inline const QPointF groupRing(222, 45);       // the group's square outside the circle: green
inline const QPointF shadow(56, 126);          // below right of the shadowed square, only shadow
inline const QPointF emptyCorner(295, 195);    // nothing drawn
}  // namespace Probe

/// 300 × 200 points, white canvas background.
inline ECRef<ECObjectsContainer> sampleContainer() {
  auto container = std::make_shared<ECObjectsContainer>();
  container->setSize(QSizeF(300, 200));
  container->setBackgroundColor(Qt::white);

  auto red = std::make_shared<ECRectObject>();
  red->setFrame(QRectF(10, 10, 80, 60));
  red->addFilter(colorFill(QColor(220, 30, 30)));
  auto stroke = std::make_shared<ECStrokeFilter>();
  stroke->setWidth(4);
  red->addFilter(stroke);
  red->setUserName(QStringLiteral("Red square"));
  container->addObject(red);

  auto linear = std::make_shared<ECRectObject>();
  linear->setFrame(QRectF(110, 10, 80, 60));
  linear->addFilter(gradientFill(ECGradientLinear, -90, QColor(255, 0, 0), QColor(0, 0, 255)));
  container->addObject(linear);

  auto radial = std::make_shared<ECEllipseObject>();
  radial->setFrame(QRectF(110, 90, 80, 80));
  radial->addFilter(gradientFill(ECGradientRadial, 0, QColor(255, 255, 0), QColor(0, 128, 0)));
  container->addObject(radial);

  auto shadowed = std::make_shared<ECRectObject>();
  shadowed->setFrame(QRectF(10, 90, 40, 30));
  shadowed->addFilter(colorFill(QColor(40, 40, 160)));
  auto shadow = std::make_shared<ECShadowFilter>();
  shadow->setOffset(QPointF(12, 12));
  shadow->setBlur(3);
  shadow->setColor(QColor(0, 0, 0, 200));
  shadowed->addFilter(shadow);
  container->addObject(shadowed);

  auto group = std::make_shared<ECGroupObject>();
  auto square = std::make_shared<ECRectObject>();
  square->setFrame(QRectF(210, 10, 80, 70));
  square->addFilter(colorFill(QColor(0, 160, 60)));
  auto cut = std::make_shared<ECEllipseObject>();
  cut->setFrame(QRectF(235, 30, 30, 30));
  cut->addFilter(colorFill(QColor(0, 0, 0)));
  group->addSubObject(square);
  group->addSubObject(cut);
  cut->setEnclosingGroupObjectCombineMode(ECCombineSubtract);
  container->addObject(group);

  auto text = std::make_shared<ECTextObject>();
  text->textContainer()->setFont(QFont(QStringLiteral("DejaVu Sans")));
  text->textContainer()->setFontSize(36);
  text->textContainer()->setText(QStringLiteral("Logo"));
  text->setPosition(QPointF(200, 120));
  text->addFilter(colorFill(QColor(90, 20, 120)));
  container->addObject(text);
  return container;
}

inline ECVectorExportRequest requestFor(const ECRef<ECObjectsContainer>& container, double zoom = 1, const QColor& background = Qt::white) {
  ECVectorExportRequest r;
  r.container = container;
  r.zoomFactor = zoom;
  r.imageScaleFactor = 2;
  r.backgroundColor = background;
  return r;
}

/// Our own render of the whole canvas, pixelsPerPoint device pixels per point, on its background colour.
inline QImage ourRender(const ECRef<ECObjectsContainer>& container, double pixelsPerPoint) {
  const QSizeF size = container->size() * pixelsPerPoint;
  const auto d = ECCompositor::imageFromObjectsContainer(container, size, 1, 1, true, false);
  return d ? d->createCGImageRef().convertToFormat(QImage::Format_RGB32) : QImage();
}

/// The path of an outside program, or empty after QSKIP's message is prepared (always empty where programs
/// cannot be started).
inline QString tool(const char* name) {
#ifdef EMBLORA_NO_OTHER_PROGRAMS
  qInfo("%s is not used: %s", name, EMBLORA_NO_OTHER_PROGRAMS);
  return {};
#endif
  return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

#ifdef EMBLORA_NO_OTHER_PROGRAMS
#define VECTOR_REQUIRE_TOOL(var, name) \
  const QString var;                   \
  QSKIP(EMBLORA_NO_OTHER_PROGRAMS)
#else
#define VECTOR_REQUIRE_TOOL(var, name)                                                                  \
  const QString var = VectorExportFixture::tool(name);                                                  \
  if (var.isEmpty()) QSKIP(qPrintable(QStringLiteral("%1 is not installed; the check needs it").arg(name)))
#endif

/// Runs program; answers its standard output, fails the test when it does not exit with 0.
inline QByteArray run(const QString& program, const QStringList& arguments, bool* ok) {
  QProcess p;
  p.start(program, arguments);
  *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (!*ok) qWarning().noquote() << program << arguments.join(QLatin1Char(' ')) << p.readAllStandardError();
  return p.readAllStandardOutput();
}

inline QColor pixelAt(const QImage& image, const QPointF& canvasPoint, double pixelsPerPoint) {
  return image.pixelColor(int(canvasPoint.x() * pixelsPerPoint), int(canvasPoint.y() * pixelsPerPoint));
}

inline bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

/// An outside program's render compared with ours: nearly all pixels agree, and the points that show
/// each feature (gradient ends, the subtracted hole, the shadow) are what they must be.
inline void compareWithOurRender(const QImage& theirs, const ECRef<ECObjectsContainer>& container, double pixelsPerPoint) {
  const QImage ours = ourRender(container, pixelsPerPoint);
  QVERIFY(!ours.isNull());
  QVERIFY2(!theirs.isNull(), "the outside program produced no image");
  QCOMPARE(theirs.size(), ours.size());
  const QImage t = theirs.convertToFormat(QImage::Format_RGB32);
  // Edges are anti-aliased differently by every renderer; the interiors must agree.
  const double share = EmbloraTest::differingPixelShare(t, ours, 40);
  QVERIFY2(share < 0.02, qPrintable(QStringLiteral("%1 % of pixels differ").arg(share * 100)));
  auto at = [&](const QPointF& p) { return pixelAt(t, p, pixelsPerPoint); };
  QVERIFY2(near(at(Probe::flatRed), QColor(220, 30, 30), 8), qPrintable(at(Probe::flatRed).name()));
  QVERIFY(at(Probe::gradientLeft).red() > 200 && at(Probe::gradientLeft).blue() < 60);
  QVERIFY(at(Probe::gradientRight).blue() > 200 && at(Probe::gradientRight).red() < 60);
  QVERIFY2(near(at(Probe::hole), Qt::white, 8), qPrintable(at(Probe::hole).name()));
  QVERIFY2(near(at(Probe::groupRing), QColor(0, 160, 60), 8), qPrintable(at(Probe::groupRing).name()));
  QVERIFY2(at(Probe::shadow).lightness() < 160, qPrintable(at(Probe::shadow).name()));
  QVERIFY2(near(at(Probe::emptyCorner), Qt::white, 4), qPrintable(at(Probe::emptyCorner).name()));
}

/// The failure cases every vector writer shares, as a data table: a request, a target, the error code.
inline void addFailureRows() {
  QTest::addColumn<QString>("caseName");
  QTest::addColumn<int>("code");
  QTest::newRow("missing folder") << QStringLiteral("missing folder") << ECExportErrorCode::targetNotWritable;
  QTest::newRow("unwritable folder") << QStringLiteral("unwritable folder") << ECExportErrorCode::targetNotWritable;
  QTest::newRow("target is a folder") << QStringLiteral("target is a folder") << ECExportErrorCode::targetNotWritable;
  QTest::newRow("parent is a file") << QStringLiteral("parent is a file") << ECExportErrorCode::targetNotWritable;
  QTest::newRow("no container") << QStringLiteral("no container") << ECExportErrorCode::renderFailedOrTooLarge;
  QTest::newRow("empty document") << QStringLiteral("empty document") << ECExportErrorCode::renderFailedOrTooLarge;
  QTest::newRow("only hidden objects") << QStringLiteral("only hidden objects") << ECExportErrorCode::renderFailedOrTooLarge;
  QTest::newRow("empty selection") << QStringLiteral("empty selection") << ECExportErrorCode::renderFailedOrTooLarge;
  QTest::newRow("selection from another document") << QStringLiteral("foreign selection") << ECExportErrorCode::renderFailedOrTooLarge;
  QTest::newRow("zero zoom") << QStringLiteral("zero zoom") << ECExportErrorCode::renderFailedOrTooLarge;
  QTest::newRow("zoom not a number") << QStringLiteral("nan zoom") << ECExportErrorCode::renderFailedOrTooLarge;
  QTest::newRow("image scale 0") << QStringLiteral("image scale 0") << ECExportErrorCode::renderFailedOrTooLarge;
  QTest::newRow("image scale 1000") << QStringLiteral("image scale 1000") << ECExportErrorCode::renderFailedOrTooLarge;
}

/// Runs one failure row against writer: the error has the export domain and the code, its text says
/// something, and nothing is left at the target.
inline void checkFailure(Writer writer) {
  QFETCH(QString, caseName);
  QFETCH(int, code);
  const QString dir = EmbloraTest::makeTempDir(QStringLiteral("vector-failure"));
  QString path = dir + QStringLiteral("/out.file");
  auto container = sampleContainer();
  ECVectorExportRequest r = requestFor(container);
  if (caseName == QLatin1String("missing folder")) {
    path = dir + QStringLiteral("/no/such/folder/out.file");
  } else if (caseName == QLatin1String("unwritable folder")) {
    QDir().mkpath(dir + QStringLiteral("/locked"));
    QFile::setPermissions(dir + QStringLiteral("/locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    path = dir + QStringLiteral("/locked/out.file");
    if (QFile f(path); f.open(QIODevice::WriteOnly)) {
      f.close();
      f.remove();
      QSKIP("running with rights that ignore folder permissions");
    }
  } else if (caseName == QLatin1String("parent is a file")) {
    QFile parent(dir + QStringLiteral("/plain"));
    QVERIFY(parent.open(QIODevice::WriteOnly));
    path = dir + QStringLiteral("/plain/out.file");
  } else if (caseName == QLatin1String("target is a folder")) {
    QDir().mkpath(path);
  } else if (caseName == QLatin1String("no container")) {
    r.container.reset();
  } else if (caseName == QLatin1String("empty document")) {
    r.container = std::make_shared<ECObjectsContainer>();
  } else if (caseName == QLatin1String("only hidden objects")) {
    for (const auto& o : container->objects()) o->setEnabled(false);
  } else if (caseName == QLatin1String("empty selection")) {
    r.onlyIncludingObjects = QList<ECRef<ECBaseObject>>();
  } else if (caseName == QLatin1String("foreign selection")) {
    r.onlyIncludingObjects = QList<ECRef<ECBaseObject>>{std::make_shared<ECRectObject>()};
  } else if (caseName == QLatin1String("zero zoom")) {
    r.zoomFactor = 0;
  } else if (caseName == QLatin1String("nan zoom")) {
    r.zoomFactor = std::nan("");
  } else if (caseName == QLatin1String("image scale 0")) {
    r.imageScaleFactor = 0;
  } else if (caseName == QLatin1String("image scale 1000")) {
    r.imageScaleFactor = 1000;
  }
  const auto error = writer(r, path);
  QVERIFY2(error, "a failure was reported as success");
  QCOMPARE(error->domain, ECErrorDomain::Export);
  QCOMPARE(error->code, code);
  QVERIFY(!error->localizedDescription.isEmpty());
  QVERIFY(!error->localizedDescription.startsWith(QLatin1Char('_')));  // a text, not a missing key
  if (caseName == QLatin1String("target is a folder")) {
    QVERIFY(QFileInfo(path).isDir());
  } else {
    QVERIFY(!QFileInfo::exists(path));
  }
  QFile::setPermissions(dir + QStringLiteral("/locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

/// A read-only file already at the target is neither written nor removed.
inline void checkReadOnlyTargetKept(Writer writer) {
  const QString dir = EmbloraTest::makeTempDir(QStringLiteral("vector-readonly"));
  const QString path = dir + QStringLiteral("/kept.file");
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("previous");
  }
  QFile::setPermissions(path, QFileDevice::ReadOwner);
  if (QFile f(path); f.open(QIODevice::WriteOnly | QIODevice::Append)) QSKIP("running with rights that ignore file permissions");
  const auto error = writer(requestFor(sampleContainer()), path);
  QVERIFY(error);
  QCOMPARE(error->code, ECExportErrorCode::targetNotWritable);
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("previous"));
}

/// Cancelling at the first, a middle or the last report leaves no file; progress rises to 1 otherwise.
inline void checkProgressAndCancel(Writer writer) {
  const QString dir = EmbloraTest::makeTempDir(QStringLiteral("vector-cancel"));
  auto container = sampleContainer();
  for (int i = 0; i < 30; ++i) {
    auto extra = std::make_shared<ECEllipseObject>();
    extra->setFrame(QRectF(i * 9, 180, 8, 8));
    container->addObject(extra);
  }
  QList<double> seen;
  ECVectorExportRequest r = requestFor(container);
  r.progress = [&](double f) {
    seen.append(f);
    return true;
  };
  const QString done = dir + QStringLiteral("/done.file");
  QVERIFY(!writer(r, done));
  QVERIFY(QFileInfo(done).size() > 0);
  QVERIFY(seen.size() > 2);
  QCOMPARE(seen.last(), 1.0);
  QVERIFY(std::is_sorted(seen.begin(), seen.end()));
  const int reports = int(seen.size());
  for (const int stopAt : {0, reports / 2, reports - 1}) {
    int calls = 0;
    r.progress = [&](double) { return calls++ < stopAt; };
    const QString path = dir + QStringLiteral("/cancelled-%1.file").arg(stopAt);
    const auto error = writer(r, path);
    QVERIFY2(error, qPrintable(QStringLiteral("cancel at report %1 was not answered").arg(stopAt)));
    QCOMPARE(error->code, ECExportErrorCode::cancelled);
    QVERIFY(!QFileInfo::exists(path));
  }
}

}  // namespace VectorExportFixture
