// The object preview renders once per object and size, and again when asked.
#include "ECStarObject.h"
#include "ObjectPreviewView.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QWindow>
#include <QtTest>

class TestObjectPreview : public QObject {
  Q_OBJECT
 private slots:
  void rendersOncePerObjectAndSize() {
    ObjectPreviewView view;
    view.resize(120, 120);
    view.show();
    view.grab();
    QCOMPARE(view.renderCount(), 0);  // no object: only the plate
    auto star = std::make_shared<ECStarObject>();
    star->setFrame(QRectF(0, 0, 300, 200));
    view.setObjectToPreview(star);
    view.grab();
    QCOMPARE(view.renderCount(), 1);
    // A rendering fits the bounds less 20 points on every side.
    QVERIFY(!view.cachedImage().isNull());
    QVERIFY(view.cachedImage().deviceIndependentSize().width() <= 80 && view.cachedImage().deviceIndependentSize().height() <= 80);
    view.grab();
    view.setObjectToPreview(star);
    view.grab();
    QCOMPARE(view.renderCount(), 1);
    view.resize(200, 160);
    view.grab();
    QCOMPARE(view.renderCount(), 2);
    view.updatePreview();
    view.grab();
    QCOMPARE(view.renderCount(), 3);
    view.resize(30, 30);  // smaller than the inset: nothing to render, no failure
    view.grab();
    QVERIFY(view.cachedImage().isNull());
    view.setObjectToPreview(nullptr);
    QVERIFY(!view.objectToPreview());
  }

  void rendersAgainOnAScreenOfAnotherScale() {
    QScreen* standard = nullptr;
    QScreen* twice = nullptr;
    for (QScreen* s : QGuiApplication::screens()) (s->devicePixelRatio() == 2 ? twice : standard) = s;
    QVERIFY(standard && twice);
    QWidget window;
    window.setScreen(standard);
    window.move(standard->geometry().topLeft() + QPoint(10, 10));
    window.resize(200, 200);
    auto* view = new ObjectPreviewView(&window);
    view->resize(120, 120);
    auto star = std::make_shared<ECStarObject>();
    star->setFrame(QRectF(0, 0, 100, 100));
    view->setObjectToPreview(star);
    window.show();
    QTRY_COMPARE(view->renderCount(), 1);
    const int onePixelWidth = view->cachedImage().width();
    QVERIFY(onePixelWidth > 0);
    QCOMPARE(view->cachedImage().devicePixelRatio(), 1.0);
    window.windowHandle()->setScreen(twice);
    window.move(twice->geometry().topLeft() + QPoint(10, 10));
    QTRY_COMPARE(view->renderCount(), 2);
    QCOMPARE(view->cachedImage().devicePixelRatio(), 2.0);
    QVERIFY(view->cachedImage().width() > onePixelWidth * 3 / 2);  // drawn with twice the pixels
    view->repaint();
    QCOMPARE(view->renderCount(), 2);  // the same scale again: the cache serves
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  // Two screens, the second at twice the pixels per point, to move a window between scales.
  const QString screens = EmbloraTest::makeTempDir(QStringLiteral("screens")) + QStringLiteral("/screens.json");
  QFile file(screens);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(R"({"screens": [{"name": "standard", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
                             {"name": "double", "x": 800, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})");
  file.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toLocal8Bit());
  QApplication app(argc, argv);
  TestObjectPreview t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_objectpreview.moc"
