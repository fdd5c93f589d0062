// The application's style and menus: a tap of Alt, the canvas's x-ray key, leaves the menu bar alone; a
// name shown as a menu title is shown as it is written.
#include "MenuSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QtTest>

class TestMenus : public QObject {
  Q_OBJECT
 private slots:
  void anAltTapLeavesTheMenuBarAlone() {
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("New"));
    auto* field = new QLineEdit(&window);
    window.setCentralWidget(field);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyPress(field, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(field, Qt::Key_Alt);
    QCoreApplication::processEvents();
    QVERIFY(!window.menuBar()->activeAction());
    QVERIFY(field->hasFocus());
  }

  void namesAreShownLiterally_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("ampersand") << "Shadows & Glows" << "Shadows && Glows";
    QTest::newRow("ampersand before a letter") << "R&D" << "R&&D";
    QTest::newRow("line break and tab") << "Two\nlines\tand a tab" << "Two lines and a tab";
  }
  void namesAreShownLiterally() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    QCOMPARE(menuTitleForName(name), title);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication::setStyle(createApplicationStyle());
  QApplication app(argc, argv);
  TestMenus test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_menus.moc"
