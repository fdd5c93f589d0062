// Printing a document: the settings tab and its preview refresh, the scale label, a print through the
// panel to a PDF file, and the print info kept with the document through saving and reading.
#include "CommandsFixture.h"
#include "ECMacPrintView.h"
#include "ECPrintInfo.h"
#include "ECRectObject.h"
#include "MyDocumentPrintAccessoryViewController.h"
#include "PrintOperation.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QSpinBox>

// Each test opens its own CommandsFixture on the one shared controller. The tests that call
// printDocument first install a responder that plays the print panel: it may edit the operation it
// is given, and its return value says whether the print goes ahead.
class TestPrint : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

 private slots:
  // Runs once, before the first test function, so the controller and the temporary path are ready
  // before a fixture opens a document.
  void initTestCase() {
    controller = new MyDocumentController();
    ECDocument::initTempPath();
  }
  // Qt Test calls this after each test function and each data row, so a responder left by one test
  // does not answer the print of the next.
  void cleanup() { PrintOperation::setTestResponder({}); }

  void settingsTabWithoutSettings() {
    CommandsFixture f(controller);
    // Declared after the fixture, so the operation is destroyed before the document it was made
    // from.
    std::unique_ptr<PrintOperation> operation(f.doc->printOperationWithSettings({}, nullptr));
    QVERIFY(operation);
    QWidget* tab = operation->accessoryView();
    QVERIFY(tab);
    // Nothing stored: the switches are off except the background, which prints by default.
    QVERIFY(!tab->findChild<QCheckBox*>(QStringLiteral("printCutMarks"))->isChecked());
    QVERIFY(!tab->findChild<QCheckBox*>(QStringLiteral("printCanvasBorder"))->isChecked());
    QVERIFY(tab->findChild<QCheckBox*>(QStringLiteral("printBackgroundObjects"))->isChecked());
    auto* copies = tab->findChild<QSpinBox*>(QStringLiteral("xCopies"));
    // With nothing stored the box holds 0 but shows a word instead of the number, so the value and
    // the text are checked separately.
    QCOMPARE(copies->value(), 0);
    QCOMPARE(copies->text(), QStringLiteral("Default"));
    QCOMPARE(tab->findChild<QLabel*>(QStringLiteral("effectiveScalingLabel"))->text(), QStringLiteral("100.0 %"));
  }

  // Each row gives a property of the accessory, a new value and the key it is stored under. The
  // value has to differ from the one the accessory starts with, or no change is signalled; that is
  // why the background row sets false where the other switches set true.
  void everySettingRefreshesThePreview_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("key");
    QTest::newRow("cut marks") << QByteArray("printCutMarks") << QVariant(true) << ECPrintInfo::printCutMarksKey;
    QTest::newRow("border") << QByteArray("printCanvasBorder") << QVariant(true) << ECPrintInfo::printCanvasBorderKey;
    QTest::newRow("background") << QByteArray("printBackgroundObjects") << QVariant(false) << ECPrintInfo::printBackgroundObjectsKey;
    QTest::newRow("raster dpi") << QByteArray("rasterDPI") << QVariant(600.0) << ECPrintInfo::rasterDPIKey;
    QTest::newRow("x copies") << QByteArray("xCopies") << QVariant(2) << ECPrintInfo::xCopiesKey;
    QTest::newRow("y copies") << QByteArray("yCopies") << QVariant(3) << ECPrintInfo::yCopiesKey;
    QTest::newRow("margins") << QByteArray("marginsFactor") << QVariant(0.2) << ECPrintInfo::marginsFactorKey;
  }
  void everySettingRefreshesThePreview() {
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QString, key);
    CommandsFixture f(controller);
    PrintOperation operation(f.doc->printInfo(), [](QPrinter*) { return true; });
    ECMacPrintView view(f.doc->document(), MyDocument::corePrintInfo(f.doc->printInfo()));
    MyDocumentPrintAccessoryViewController accessory(&operation, &view);
    QSignalSpy preview(&accessory, &MyDocumentPrintAccessoryViewController::previewChanged);
    // setProperty returns true only for a property declared in the class, so a renamed or misspelt
    // one fails here instead of becoming a dynamic property.
    QVERIFY(accessory.setProperty(property.constData(), value));
    QCOMPARE(preview.count(), 1);
    QCOMPARE(accessory.property(property.constData()), value);
    // Comparing as doubles lets one line serve switches, counts and factors: a stored true reads
    // as 1.0.
    QCOMPARE(operation.printSettings().value(key).toDouble(), value.toDouble());
    // The same value again changes nothing.
    accessory.setProperty(property.constData(), value);
    QCOMPARE(preview.count(), 1);
  }

  void scaleLabel() {
    CommandsFixture f(controller);
    f.container()->setSize(QSizeF(600, 100));
    // A paintable width of 500 points for a 600-point canvas: 83.3 %.
    PrintInfo info = f.doc->printInfo();
    info.pageLayout = QPageLayout(QPageSize(QSizeF(600, 800), QPageSize::Point), QPageLayout::Portrait, QMarginsF(50, 50, 50, 50), QPageLayout::Point);
    f.doc->setPrintInfo(info, false);
    std::unique_ptr<PrintOperation> operation(f.doc->printOperationWithSettings({}, nullptr));
    auto* label = operation->accessoryView()->findChild<QLabel*>(QStringLiteral("effectiveScalingLabel"));
    QCOMPARE(label->text(), QStringLiteral("83.3 %"));
    // Two copies across: the label follows at once.
    operation->accessoryView()->findChild<QSpinBox*>(QStringLiteral("xCopies"))->setValue(2);
    // Two copies count as 2.05 canvas widths: 600 × 2.05 = 1230 points have to fit into 500, so
    // the label reads 40.7 %. No event loop turn lies between setting the box and reading the
    // label.
    QCOMPARE(label->text(), QString::asprintf("%.1f %%", 500.0 / (600 * 2.05) * 100));
  }

  void printingToAFileKeepsTheSettingsWithTheDocument() {
    CommandsFixture f(controller);
    auto r = std::make_shared<ECRectObject>(f.container());
    r->setFrame(QRectF(100, 100, 200, 200));
    f.container()->addNewlyCreatedObject(r);
    CommandsFixture::settle();
    const QString pdf = QDir(EmbloraTest::makeTempDir(QStringLiteral("print-document"))).filePath(QStringLiteral("printed.pdf"));
    PrintOperation::setTestResponder([pdf](PrintOperation* operation) {
      // What the user does in the panel: two copies down, then Print… to a PDF file.
      QVariantMap settings = operation->printSettings();
      settings.insert(ECPrintInfo::yCopiesKey, 2);
      operation->setPrintSettings(settings);
      operation->printer()->setOutputFormat(QPrinter::PdfFormat);
      operation->printer()->setOutputFileName(pdf);
      return true;
    });
    const int changes = f.doc->changeCount();
    f.doc->printDocument(nullptr);
    CommandsFixture::settle();
    QVERIFY(QFileInfo(pdf).size() > 0);
    // The responder changed only the operation, so finding the 2 here shows that printDocument
    // carried the settings back to the document.
    QCOMPARE(f.doc->printInfo().printSettings.value(ECPrintInfo::yCopiesKey).toInt(), 2);
    QVERIFY(f.doc->changeCount() != changes);
    // Saved with the document and read back.
    ECError error;
    const auto data = f.doc->dataOfType(MyDocumentTypeEmblora, &error);
    QVERIFY(data);
    auto* reread = new MyDocument();
    // An empty result means success, hence the negation. The fresh document gets its print info
    // from the data alone.
    QVERIFY(!reread->readFromData(*data, MyDocumentTypeEmblora));
    QCOMPARE(reread->printInfo().printSettings.value(ECPrintInfo::yCopiesKey).toInt(), 2);
    QVERIFY(reread->printInfo().pageLayout.isEquivalentTo(f.doc->printInfo().pageLayout));
    reread->deleteLater();
  }

  // The responder changes the settings before it answers false, so the test would notice if edits
  // from a cancelled panel were kept. The whole PrintInfo is compared, page layout included.
  void cancelledPrintChangesNothing() {
    CommandsFixture f(controller);
    PrintOperation::setTestResponder([](PrintOperation* operation) {
      operation->setPrintSettings({{ECPrintInfo::xCopiesKey, 5}});
      return false;
    });
    const PrintInfo before = f.doc->printInfo();
    f.doc->printDocument(nullptr);
    CommandsFixture::settle();
    QVERIFY(f.doc->printInfo() == before);
  }
};

int main(int argc, char** argv) {
  // Comes before QApplication, which already reads environment variables while it is constructed.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestPrint test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_print.moc"
