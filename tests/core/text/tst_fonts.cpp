// The font catalogue: loading off the main thread, one face per font name, reloads, the installed faces'
// names; and the preset a text object offers its font previews.
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECFontCatalogue.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "TestSupport.h"

#include <QFontDatabase>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <stdexcept>

namespace {
ECFontFace face(const QString& name, const QString& family, const QString& style = QStringLiteral("Regular")) {
  return {name, family + QLatin1Char(' ') + style, family, style};
}
}  // namespace

class TestFonts : public QObject {
  Q_OBJECT

 private slots:
  void loadsOffTheMainThreadOneFacePerName() {
    std::atomic<bool> onMainThread{true};
    QThread* mainThread = QThread::currentThread();
    ECFontCatalogue catalogue([&] {
      onMainThread = QThread::currentThread() == mainThread;
      return QList<ECFontFace>{face(QStringLiteral("A-Bold"), QStringLiteral("A"), QStringLiteral("Bold")),
                               face(QStringLiteral("A-Bold"), QStringLiteral("A copy"), QStringLiteral("Bold")),
                               face(QString(), QStringLiteral("Nameless")), face(QStringLiteral("B"), QStringLiteral("B"))};
    });
    QVERIFY(!catalogue.isLoaded());
    QVERIFY(catalogue.faces().isEmpty());
    QSignalSpy changed(&catalogue, &ECFontCatalogue::facesDidChange);
    catalogue.reload();
    QVERIFY(catalogue.waitUntilLoaded());
    QVERIFY(!onMainThread);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(catalogue.generation(), 1);
    const QList<ECFontFace> faces = catalogue.faces();
    QCOMPARE(faces.size(), 2);
    QCOMPARE(faces.at(0).familyName, QStringLiteral("A"));  // the first of a name is kept
    QCOMPARE(faces.at(1).fontName, QStringLiteral("B"));
  }

  // Asked while a load runs, the catalogue loads once more afterwards, so a font change is never lost.
  void reloadDuringALoadLoadsOnceMore() {
    QSemaphore started, release;
    std::atomic<int> calls{0};
    ECFontCatalogue catalogue([&] {
      const int n = ++calls;
      started.release();
      release.acquire();
      return QList<ECFontFace>{face(QStringLiteral("F%1").arg(n), QStringLiteral("F"))};
    });
    catalogue.reload();
    started.acquire();
    catalogue.reload();
    catalogue.reload();
    release.release(2);
    QVERIFY(catalogue.waitUntilLoaded());
    QCOMPARE(calls.load(), 2);
    QCOMPARE(catalogue.generation(), 2);
    QCOMPARE(catalogue.faces().value(0).fontName, QStringLiteral("F2"));
  }

  void failedLoadKeepsTheFaces() {
    bool fail = false;
    ECFontCatalogue catalogue([&]() -> QList<ECFontFace> {
      if (fail) throw std::runtime_error("broken font file");
      return {face(QStringLiteral("Kept"), QStringLiteral("Kept"))};
    });
    catalogue.reload();
    QVERIFY(catalogue.waitUntilLoaded());
    fail = true;
    catalogue.reload();
    QVERIFY(catalogue.waitUntilLoaded());
    QCOMPARE(catalogue.generation(), 2);
    QCOMPARE(catalogue.faces().size(), 1);
    QCOMPARE(catalogue.faces().first().fontName, QStringLiteral("Kept"));
  }

  // A change of Qt's font database (here: an application font) loads the shared catalogue again.
  void sharedCatalogueFollowsTheFontDatabase() {
    std::atomic<int> calls{0};
    ECFontCatalogue::setSharedLoader([&] {
      ++calls;
      return QList<ECFontFace>{face(QStringLiteral("S"), QStringLiteral("S"))};
    });
    ECFontCatalogue* shared = ECFontCatalogue::sharedCatalogue();
    QVERIFY(shared->waitUntilLoaded());
    const int before = shared->generation();
    const int loadsBefore = calls.load();
    const QString file = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QVERIFY(QFile::exists(file));
    const int id = QFontDatabase::addApplicationFont(file);
    QVERIFY(id >= 0);
    QTRY_VERIFY(shared->generation() > before && shared->waitUntilLoaded());
    QVERIFY(calls.load() > loadsBefore);
    QFontDatabase::removeApplicationFont(id);
    ECFontCatalogue::setSharedLoader(nullptr);
    QVERIFY(shared->waitUntilLoaded());
  }

  // The installed faces carry the names the browser shows, and each face's font has the face's name as
  // its identity, which is what the browser selects the edited text's font by.
  void installedFaces_data() {
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("family");
    QTest::newRow("bold") << "DejaVuSans-Bold" << "DejaVu Sans Bold" << "DejaVu Sans";
    QTest::newRow("regular: full name is the family") << "DejaVuSans" << "DejaVu Sans" << "DejaVu Sans";
    QTest::newRow("another family") << "LiberationSerif-Italic" << "Liberation Serif Italic" << "Liberation Serif";
    // Its first full name is its PostScript name.
    QTest::newRow("a full name after the PostScript name") << "C059-BdIta" << "C059 Bold Italic" << "C059";
  }
  void installedFaces() {
    QFETCH(QString, fontName);
    QFETCH(QString, displayName);
    QFETCH(QString, family);
    const QList<ECFontFace> faces = ECFontCatalogue::installedFaces();
    const auto it = std::find_if(faces.begin(), faces.end(), [&](const ECFontFace& f) { return f.fontName == fontName; });
    QVERIFY2(it != faces.end(), qPrintable(fontName));
    QCOMPARE(it->displayName, displayName);
    QCOMPARE(it->familyName, family);
    QCOMPARE(ECTextContainer::fontNameForFont(it->font(30)), fontName);
    QCOMPARE(it->font(30).pointSizeF(), 30.0);
    for (const ECFontFace& f : faces) QVERIFY(!f.familyName.isEmpty() && !f.fontName.isEmpty() && !f.displayName.isEmpty());
  }

  // Also for faces Qt reads from Type 1 files, which carry no 'name' table (the URW fonts).
  void everyInstalledFaceIsFoundByItsName() {
    const QStringList shipped = {"DejaVu", "Liberation", "Nimbus", "URW", "P052", "C059", "D050000L", "Z003"};
    int checked = 0;
    for (const ECFontFace& f : ECFontCatalogue::installedFaces()) {
      if (std::none_of(shipped.begin(), shipped.end(), [&](const QString& p) { return f.familyName.startsWith(p); })) continue;
      QCOMPARE(ECTextContainer::fontNameForFont(f.font(30)), f.fontName);
      ++checked;
    }
    QVERIFY(checked > 0);
  }

  void textObjectsOfferTheirStylesForPreviews() {
    auto text = std::make_shared<ECTextObject>();
    text->setFilters({});
    QVERIFY(!text->presetToUseWhenSelectingFontsForTextContainer(text->textContainer().get()));
    auto fill = std::make_shared<ECFillWithColorFilter>();
    text->addFilter(fill);
    const auto answer = text->presetToUseWhenSelectingFontsForTextContainer(text->textContainer().get());
    QVERIFY(answer);
    const auto preset = std::dynamic_pointer_cast<ECFilterPreset>(*answer);
    QVERIFY(preset);
    QCOMPARE(preset->filters().size(), 1);
    QVERIFY(preset->filters().first() != fill);  // a copy: the preview never shares the text's style
    QCOMPARE(preset->filters().first()->className(), fill->className());
    QCOMPARE(text->textContainer()->delegate(), static_cast<ECTextContainerDelegate*>(text.get()));
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestFonts t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_fonts.moc"
