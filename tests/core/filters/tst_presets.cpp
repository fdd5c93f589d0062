// Style presets: the built-in catalogue by category, applying as one undo step, objects that suit none
// of a preset's styles keeping theirs, user preset files and the clipboard, and refusal of bad data.
#include "ECDistorters.h"
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECGroupObject.h"
#include "ECNotificationCenter.h"
#include "ECObjectsContainer.h"
#include "ECStrokeFilter.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QtTest>

#include "ECEllipseObject.h"

namespace {
ECRef<ECEllipseObject> ellipse() {
  auto e = std::make_shared<ECEllipseObject>();
  e->setFrame(QRectF(0, 0, 80, 60));
  return e;
}

ECFilterPresetRef presetWith(const QList<ECBaseFilterRef>& filters, const ECBaseFilterRef& distorter = nullptr) {
  auto p = std::make_shared<ECFilterPreset>();
  p->setFilters(filters, distorter);
  return p;
}
}  // namespace

class TestPresets : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void catalogue() {
    const auto presets = ECFilterPreset::allFilterPresets();
    QVERIFY(presets.size() >= 60);
    QSet<QString> ids;
    for (const auto& p : presets) {
      QVERIFY(!p->isUserPreset());
      QVERIFY(!p->filters().isEmpty());
      ids.insert(p->fileIdentifier());
    }
    QCOMPARE(ids.size(), int(presets.size()));
    const auto groups = ECFilterPreset::allFilterPresetsValidForObjects({ellipse()}, true);
    QCOMPARE(groups.first().value("categoryKey").toString(), QString("All"));
    QCOMPARE(groups.first().value("filterPresets").toList().size(), int(presets.size()));
    int last = -2;
    for (const auto& g : groups) {
      QVERIFY(g.value("sortingOrder").toInt() > last);
      last = g.value("sortingOrder").toInt();
      QVERIFY(!g.value("localizedCategoryName").toString().startsWith('_'));
      QVERIFY(!g.value("filterPresets").toList().isEmpty());
    }
    // Groups take no distorters: the distorting presets are left out for them.
    auto group = std::make_shared<ECGroupObject>();
    group->addSubObject(ellipse());
    const auto forGroup = ECFilterPreset::allFilterPresetsValidForObjects({group}, false);
    for (const auto& g : forGroup) QVERIFY(g.value("categoryKey").toString() != "Distort");
  }

  void applyIsOneStep() {
    auto container = std::make_shared<ECObjectsContainer>();
    ECUndoManager undo;
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
    auto o = ellipse();
    container->addObject(o);
    o->addFilter(std::make_shared<ECStrokeFilter>());
    undo.removeAllActions();
    const auto preset = presetWith({std::make_shared<ECFillWithGradientFilter>(), std::make_shared<ECStrokeFilter>()},
                                   std::make_shared<ECWaveDistorter>());
    preset->applyToObject(o);
    QCOMPARE(o->filters().size(), 2);
    QVERIFY(o->distorter());
    QVERIFY(o->filters().first() != preset->filters().first());  // copies, not the preset's own
    QCOMPARE(o->typedFilters().first()->object(), ECRef<ECBaseObject>(o));
    QVERIFY(undo.undo());
    QCOMPARE(o->filters().size(), 1);
    QVERIFY(!o->distorter());
    QVERIFY(!undo.canUndo());
  }

  void objectsThatSuitNothingKeepTheirStyles() {
    auto group = std::make_shared<ECGroupObject>();
    group->addSubObject(ellipse());
    auto fill = std::make_shared<ECFillWithColorFilter>();
    group->addFilter(fill);
    presetWith({}, std::make_shared<ECArcDistorter>())->applyToObject(group);
    QCOMPARE(group->filters().size(), 1);
    QCOMPARE(group->filters().first(), ECObjectRef(fill));
  }

  void userPresetsRoundTrip() {
    int notices = 0;
    QObject context;
    ECNotificationCenter::defaultCenter()->addObserver(ECFilterPreset_UserFilterPresetsChangedNotification, nullptr, &context,
                                                       [&](const ECNotification&) { ++notices; });
    auto o = ellipse();
    auto stroke = std::make_shared<ECStrokeFilter>();
    stroke->setWidth(7);
    o->addFilter(stroke);
    o->setDistorter(std::make_shared<ECTaperDistorter>());
    const auto preset = ECFilterPreset::presetFromObjectFilters(o.get());
    QVERIFY(preset);
    QVERIFY(!ECFilterPreset::presetFromObjectFilters(ellipse().get()));
    ECError error;
    QVERIFY(ECFilterPreset::saveFilterPresetToUserPresets(preset, &error));
    QCOMPARE(notices, 1);
    ECFilterPresetRef saved;
    for (const auto& p : ECFilterPreset::allFilterPresets()) {
      if (p->isUserPreset()) saved = p;
    }
    QVERIFY(saved);
    QVERIFY(saved->fileIdentifier().endsWith(".embloraFilterPreset"));
    QCOMPARE(std::dynamic_pointer_cast<ECStrokeFilter>(saved->filters().first())->width(), 7.0);
    QVERIFY(saved->distorter());
    QVERIFY(ECFilterPreset::deleteUserPreset(saved, &error));
    QCOMPARE(notices, 2);
    QVERIFY(!ECFilterPreset::deleteUserPreset(ECFilterPreset::allFilterPresets().first(), &error));  // built-ins refused
    QCOMPARE(error.domain, QString("ECFilterPreset"));
    QCOMPARE(notices, 2);
  }

  void badPresetData_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("a class that is not a style") << "unknown-class.embloraFilterPreset";
    QTest::newRow("truncated") << "truncated.embloraFilterPreset";
  }
  void badPresetData() {
    QFETCH(QString, file);
    ECError error;
    QVERIFY(!ECFilterPreset::presetFromFile(QStringLiteral(EMBLORA_TEST_DATA_DIR "/") + file, &error));
    QCOMPARE(error.domain, QString("ECFilterPreset"));
    QVERIFY(!ECFilterPreset::presetFromData("{}"));
  }

  void clipboard() {
    auto source = ellipse();
    source->addFilter(std::make_shared<ECFillWithGradientFilter>());
    ECFilterPreset::copyFilterPresetToPasteboardFromObject(source.get());
    QVERIFY(ECFilterPreset::canApplyFiltersFromPasteboard());
    auto target = ellipse();
    ECFilterPreset::applyFilterPresetFromPasteboardFromObject(target);
    QCOMPARE(target->typedFilters().size(), 1);
    QCOMPARE(target->typedFilters().first()->className(), QString("ECFillWithGradientFilter"));
  }

  void thumbnails() {
    const auto preset = ECFilterPreset::allFilterPresets().first();
    const QImage rect = preset->rectThumbnailWithContentsScale(2, QSizeF(60, 40));
    QVERIFY(!rect.isNull());
    QVERIFY(rect.width() <= 120 && rect.height() <= 80);
    QVERIFY(!preset->sampleImageThumbnailWithContentsScale(1, QSizeF(50, 50)).isNull());
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestPresets test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_presets.moc"
