// The object preview renders once per object and size, and again when asked.
#include "ECStarObject.h"
#include "ObjectPreviewView.h"
#include "TestSupport.h"

#include <QApplication>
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
    view.setObjectToPreview(star);
    view.grab();
    QCOMPARE(view.renderCount(), 1);
    // A rendering fits the bounds less 20 points on every side.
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
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestObjectPreview t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_objectpreview.moc"
