// The shared colour panel and its wells: one receiver at a time, picks reported once to the active well
// only, the model's own colour never reported, and every way a well goes lets the panel go.
#include "ColorWell.h"
#include "SharedColorPanel.h"
#include "TestSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

class TestColorPanel : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { SharedColorPanel::sharedColorPanel()->close(); }

  void oneWellAtATime() {
    QWidget window;
    auto* a = new ColorWell(&window);
    auto* b = new ColorWell(&window);
    a->setColor(Qt::red);
    b->setColor(Qt::blue);
    window.show();
    QSignalSpy aChanged(a, &ColorWell::colorChanged);
    QSignalSpy bChanged(b, &ColorWell::colorChanged);
    SharedColorPanel* panel = SharedColorPanel::sharedColorPanel();
    a->click();
    QVERIFY(a->isActive());
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->color(), QColor(Qt::red));
    // The user picks in the panel: the active well takes it, once.
    panel->dialog()->setCurrentColor(QColor(10, 20, 30));
    QCOMPARE(aChanged.size(), 1);
    QCOMPARE(a->color(), QColor(10, 20, 30));
    b->click();
    QVERIFY(!a->isActive());
    QVERIFY(b->isActive());
    QCOMPARE(panel->color(), QColor(Qt::blue));  // showing b's colour is no pick
    QCOMPARE(bChanged.size(), 0);
    panel->dialog()->setCurrentColor(QColor(1, 2, 3));
    QCOMPARE(aChanged.size(), 1);
    QCOMPARE(bChanged.size(), 1);
    // The model's colour follows into the panel without being reported.
    b->setColor(QColor(90, 90, 90));
    QCOMPARE(panel->color(), QColor(90, 90, 90));
    QCOMPARE(bChanged.size(), 1);
  }

  void alphaIsPerActivation() {
    QWidget window;
    auto* withAlpha = new ColorWell(&window);
    auto* without = new ColorWell(&window);
    without->setShowsAlpha(false);
    window.show();
    withAlpha->click();
    QVERIFY(SharedColorPanel::sharedColorPanel()->showsAlpha());
    without->click();
    QVERIFY(!SharedColorPanel::sharedColorPanel()->showsAlpha());
  }

  void theWellLetsGo_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("panelStaysOpen");
    QTest::newRow("panel closed") << "panel closed" << false;
    QTest::newRow("well hidden") << "well hidden" << false;
    QTest::newRow("its window closed") << "window closed" << false;
    QTest::newRow("well disabled") << "well disabled" << true;
    QTest::newRow("well destroyed") << "well destroyed" << false;
  }
  void theWellLetsGo() {
    QFETCH(QString, how);
    QFETCH(bool, panelStaysOpen);
    auto window = std::make_unique<QWidget>();
    QPointer<ColorWell> well = new ColorWell(window.get());
    window->show();
    well->click();
    SharedColorPanel* panel = SharedColorPanel::sharedColorPanel();
    QCOMPARE(panel->activeReceiver(), well.data());
    if (how == "panel closed") panel->dialog()->hide();
    else if (how == "well hidden") well->hide();
    else if (how == "window closed") window->hide();
    else if (how == "well disabled") well->setEnabled(false);
    else delete well.data();
    QVERIFY(!panel->activeReceiver());
    QCOMPARE(panel->isVisible(), panelStaysOpen);
    // A pick afterwards reaches nobody.
    panel->dialog()->setCurrentColor(QColor(5, 5, 5));
    if (well) QVERIFY(well->color() != QColor(5, 5, 5));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestColorPanel test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_colorpanel.moc"
