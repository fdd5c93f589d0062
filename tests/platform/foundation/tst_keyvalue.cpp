/*
 * Checks that property observers are called through Qt's notify signals, whatever arguments those
 * signals take. A small model has two settable properties and two computed from them; the tests
 * change the settable ones and count what reaches the observers. The model emits signals for the
 * settable pair only, so news of a computed property comes from the dependencies declared on that
 * model.
 */
#include "KeyValueObserving.h"
#include "TestSupport.h"

#include <QtTest>

class PrintSettingsModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool printCutMarks READ printCutMarks WRITE setPrintCutMarks NOTIFY printCutMarksChanged)
  Q_PROPERTY(int xCopies READ xCopies WRITE setXCopies NOTIFY xCopiesChanged)
  Q_PROPERTY(QString preview READ preview NOTIFY previewChanged)
  Q_PROPERTY(int summary READ summary NOTIFY summaryChanged)
 public:
  bool printCutMarks() const { return m_cut; }
  void setPrintCutMarks(bool v) {
    // Setting the current value again stays silent; the first test sets true twice and expects one
    // call.
    if (v == m_cut) return;
    m_cut = v;
    emit printCutMarksChanged();
  }
  int xCopies() const { return m_x; }
  void setXCopies(int v) {
    if (v == m_x) return;
    m_x = v;
    emit xCopiesChanged(v);
  }
  QString preview() const { return QString("%1/%2").arg(m_cut).arg(m_x); }
  int summary() const { return m_x * 10; }
 signals:
  void printCutMarksChanged();
  void xCopiesChanged(int value);
  void previewChanged();
  void summaryChanged(int value);

 private:
  bool m_cut = false;
  int m_x = 1;
};

class TestKeyValue : public QObject {
  Q_OBJECT
 private slots:
  void observesThroughTheNotifySignalOfAnySignature() {
    PrintSettingsModel model;
    QObject context;
    int cut = 0, copies = 0;
    QVERIFY(observeKey(&model, "printCutMarks", &context, [&] { ++cut; }));
    QVERIFY(observeKey(&model, "xCopies", &context, [&] { ++copies; }));
    model.setPrintCutMarks(true);
    model.setPrintCutMarks(true);
    model.setXCopies(3);
    QCOMPARE(cut, 1);
    QCOMPARE(copies, 1);
  }

  void observationEndsWithTheContext() {
    PrintSettingsModel model;
    int calls = 0;
    {
      QObject context;
      observeKey(&model, "xCopies", &context, [&] { ++calls; });
      // The context still lives here, so this change is the one call counted; the next comes after
      // the block has destroyed it.
      model.setXCopies(2);
    }
    model.setXCopies(5);
    QCOMPARE(calls, 1);
  }

  void dependentKeysAreAnnouncedWithTheirSources() {
    PrintSettingsModel model;
    KeyDependencies::declare(&model, "preview", {"printCutMarks", "xCopies"});
    // The notify signal carries an int, so the announcement has to supply the property's current
    // value: 4 copies give 40. Cut marks are no source of it, hence a single entry.
    KeyDependencies::declare(&model, "summary", {"xCopies"});
    QObject context;
    QStringList previews;
    QList<int> summaries;
    observeKey(&model, "preview", &context, [&] { previews << model.preview(); });
    connect(&model, &PrintSettingsModel::summaryChanged, &context, [&](int v) { summaries << v; });
    model.setPrintCutMarks(true);
    model.setXCopies(4);
    QCOMPARE(previews, (QStringList{"1/1", "1/4"}));
    QCOMPARE(summaries, (QList<int>{40}));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QCoreApplication app(argc, argv);
  TestKeyValue t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_keyvalue.moc"
