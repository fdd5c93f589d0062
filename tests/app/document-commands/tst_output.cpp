// The design as an image: the clipboard's resolution, anti-aliasing and background settings, and the size cap.
#include "Alert.h"
#include "CommandsFixture.h"
#include "Localized.h"
#include "ECRectObject.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

// Checks what a copy of the design puts on the clipboard, from the stored settings to the finished
// pixels. The tests write the settings into the user defaults, then either read them back through
// MyDocument or run the copy command in a fixture and inspect the clipboard. A replaced renderer
// brings about the two ways in which drawing can fail. Defaults and clipboard outlive a single
// test, so each test sets what it depends on before it acts.
class TestOutputCommands : public QObject {
  Q_OBJECT
  MyDocumentController* controller = nullptr;

  // An invalid QVariant removes the key, which is how a row asks for the built-in default. All
  // three keys are written or removed on each call, so no value from an earlier row remains.
  static void setClipboardSettings(const QVariant& antiAliasing, const QVariant& dpi, const QVariant& transparent) {
    UserDefaults* d = UserDefaults::standardUserDefaults();
    const auto set = [d](const char* key, const QVariant& v) {
      if (v.isValid()) d->setObject(v, QString::fromLatin1(key));
      else d->removeObjectForKey(QString::fromLatin1(key));
    };
    set("CopyToClipboardAntiAliasing", antiAliasing);
    set("CopyToClipboardResolution", dpi);
    set("CopyToClipboardTransparentBackground", transparent);
  }

 private slots:
  void initTestCase() {
    controller = new MyDocumentController();
    ECDocument::initTempPath();
  }

  void settingsAsUsed_data() {
    QTest::addColumn<QVariant>("antiAliasing");
    QTest::addColumn<QVariant>("dpi");
    QTest::addColumn<int>("usedAntiAliasing");
    QTest::addColumn<int>("usedDpi");
    QTest::newRow("defaults") << QVariant() << QVariant() << 2 << 72;
    QTest::newRow("1 and 300") << QVariant(1) << QVariant(300) << 1 << 300;
    QTest::newRow("4 and 1200") << QVariant(4) << QVariant(1200) << 4 << 1200;
    // The resolution is held between 18 and 1200: 5 and -72 become 18, and 100000 becomes 1200.
    // The anti-aliasing value is not moved to the nearest limit; 3, 0 and text each fall back to
    // the default of 2.
    QTest::newRow("3 reads 2, dpi below the range") << QVariant(3) << QVariant(5) << 2 << 18;
    QTest::newRow("0 reads 2, dpi above the range") << QVariant(0) << QVariant(100000) << 2 << 1200;
    QTest::newRow("text reads 2, negative dpi") << QVariant(QStringLiteral("lots")) << QVariant(-72) << 2 << 18;
  }
  void settingsAsUsed() {
    QFETCH(QVariant, antiAliasing);
    QFETCH(QVariant, dpi);
    QFETCH(int, usedAntiAliasing);
    QFETCH(int, usedDpi);
    setClipboardSettings(antiAliasing, dpi, QVariant());
    QCOMPARE(MyDocument::clipboardAntiAliasing(), usedAntiAliasing);
    QCOMPARE(MyDocument::clipboardResolution(), usedDpi);
  }

  void clipboardImage_data() {
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QSize>("pixels");
    // One canvas unit is one pixel at 72 dpi, so the expected size is the canvas times dpi / 72:
    // 300 × 200 gives 600 × 400 at 144 dpi and 150 × 100 at 36 dpi.
    QTest::newRow("72 dpi") << QSizeF(300, 200) << 72 << true << QSize(300, 200);
    QTest::newRow("144 dpi") << QSizeF(300, 200) << 144 << true << QSize(600, 400);
    QTest::newRow("36 dpi on the canvas colour") << QSizeF(300, 200) << 36 << false << QSize(150, 100);
    // 16,000 × 2 would be far over the cap: the longest side is held at 15,000 pixels.
    QTest::newRow("capped") << QSizeF(16000, 4000) << 144 << true << QSize(15000, 3750);
  }
  void clipboardImage() {
    QFETCH(QSizeF, canvas);
    QFETCH(int, dpi);
    QFETCH(bool, transparent);
    QFETCH(QSize, pixels);
    setClipboardSettings(1, dpi, transparent);
    CommandsFixture f(controller);
    f.container()->setSize(canvas);
    f.container()->setBackgroundColor(QColor(200, 30, 40));
    auto r = std::make_shared<ECRectObject>(f.container());
    // The rectangle covers the middle half of each side, on a 300 × 200 canvas from (75, 50) to
    // (225, 150). Pixel (1, 1) is then outside it and the centre inside it at each resolution in
    // the table.
    r->setFrame(QRectF(canvas.width() / 4, canvas.height() / 4, canvas.width() / 2, canvas.height() / 2));
    f.container()->addNewlyCreatedObject(r);
    CommandsFixture::settle();
    // Clearing first makes sure that the image read below comes from this copy and not from the
    // row before.
    QApplication::clipboard()->clear();
    f.run("copyToClipboard");
    QVERIFY(f.alertMessages.isEmpty());
    const QImage image = qvariant_cast<QImage>(QApplication::clipboard()->mimeData()->imageData());
    QCOMPARE(image.size(), pixels);
    // The corner is outside the rectangle: the canvas colour, or nothing.
    const QColor corner = image.pixelColor(1, 1);
    if (transparent) QCOMPARE(corner.alpha(), 0);
    else QCOMPARE(corner.rgb(), QColor(200, 30, 40).rgb());
    // The rectangle is drawn in the middle.
    QVERIFY(image.pixelColor(pixels.width() / 2, pixels.height() / 2).alpha() == 255);
  }

  void failedRenderLeavesTheClipboardAlone_data() {
    QTest::addColumn<bool>("nothingToDraw");
    QTest::addColumn<QString>("reason");
    QTest::newRow("out of memory") << false << Localized("_MyDocument_CouldNotRenderImage_Memory");
    QTest::newRow("nothing to draw") << true << Localized("_MyDocument_CouldNotRenderImage_Empty");
  }
  void failedRenderLeavesTheClipboardAlone() {
    QFETCH(bool, nothingToDraw);
    QFETCH(QString, reason);
    setClipboardSettings(QVariant(), QVariant(), QVariant());
    CommandsFixture f(controller);
    QStringList details;
    Alert::setTestResponder([&](const Alert& alert) -> std::optional<int> {
      // Title and reason are joined into one string, so a single comparison checks both texts and
      // that only one alert appeared.
      details << alert.messageText() + QLatin1Char('|') + alert.informativeText();
      return Alert::FirstButtonReturn;
    });
    int renders = 0;
    MyDocument::setOutputImageRenderer([&](const ECRef<ECObjectsContainer>&, const QSizeF&, double, int, bool) -> std::optional<QImage> {
      ++renders;
      // No value means there was nothing to draw, while a null image means the memory for it could
      // not be had. The command has to give a different reason for each.
      if (nothingToDraw) return std::nullopt;
      return QImage();
    });
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    f.run("copyToClipboard");
    // Both hooks are removed before the first comparison, because a failing QCOMPARE returns at
    // once. They capture local variables by reference, and left in place they would refer to
    // variables that no longer exist.
    MyDocument::setOutputImageRenderer({});
    Alert::setTestResponder({});
    // One call shows that the replaced renderer was really used and that a failure is not tried
    // again.
    QCOMPARE(renders, 1);
    QCOMPARE(details, QStringList{Localized("_MyDocument_CouldNotRenderImage") + QLatin1Char('|') + reason});
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    QVERIFY(!QApplication::clipboard()->mimeData()->hasImage());
    // The compositor is back: the next copy succeeds.
    f.run("copyToClipboard");
    QVERIFY(QApplication::clipboard()->mimeData()->hasImage());
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestOutputCommands test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_output.moc"
