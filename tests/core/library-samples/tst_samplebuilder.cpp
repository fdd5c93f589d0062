// The sample builder writes the same files on every run (the build installs what it writes), and every
// file is a document that opens with the canvas it was given.
#include "ECDocument.h"
#include "ECObjectsContainer.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QtTest>

namespace {
const QString builder = QStringLiteral(EMBLORA_BINARY_DIR "/bin/emblora-sample-builder");
}

class TestSampleBuilder : public QObject {
  Q_OBJECT
 private slots:
  void twoRunsWriteTheSameBytes() {
    // Set before both runs, so that a time written into the files can be the same fixed one in
    // each and not the moment of the run.
    qputenv("SOURCE_DATE_EPOCH", "1767225600");
    const QString first = EmbloraTest::makeTempDir("first");
    const QString second = EmbloraTest::makeTempDir("second");
    // An empty string from runProgram stands for success; the failure test below expects text
    // instead.
    QCOMPARE(EmbloraTest::runProgram(builder, {first}), QString());
    QCOMPARE(EmbloraTest::runProgram(builder, {second}), QString());
    // The sorted name lists are compared first. The loop walks only the first folder's names, so
    // an extra file in the second would otherwise go unnoticed.
    const QStringList names = QDir(first).entryList(QDir::Files, QDir::Name);
    QCOMPARE(QDir(second).entryList(QDir::Files, QDir::Name), names);
    QVERIFY(names.size() >= 12);
    for (const QString& name : names) {
      QVERIFY2(EmbloraTest::fileContents(first + "/" + name) == EmbloraTest::fileContents(second + "/" + name),
               qPrintable(name));
      ECError error;
      const auto document = ECDocument::unarchiveDocumentFromPath(first + "/" + name, &error);
      QVERIFY2(document, qPrintable(name + ": " + error.localizedFailureReason));
      QVERIFY(!document->objectsContainer()->objects().isEmpty());
      document->teardown();
    }
  }

  // The parent of the requested folder is an ordinary file, so no folder can be created below it
  // and the builder must report an error.
  void aFolderThatCannotBeMadeFails() {
    const QString file = EmbloraTest::makeTempDir("blocked") + "/file";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(!EmbloraTest::runProgram(builder, {file + "/samples"}).isEmpty());
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestSampleBuilder t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_samplebuilder.moc"
