/*
 * Runs a Qt Test program whose test class holds no test functions.
 */
#include <QtTest>
class TestInspector : public QObject {
  Q_OBJECT
};
QTEST_MAIN(TestInspector)
#include "tst_inspector.moc"
