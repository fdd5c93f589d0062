// The appearance: the tint setting against the desktop, its notice, and template image tinting.
#include "ECAppearanceHelper.h"
#include "ECNotificationCenter.h"
#include "ECUserDefaults.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QtTest>

// Writes the tint preference to the shared defaults, has the shared appearance helper take it up
// through updateGeneralTint(), and checks the tint, notices, palette and tinted images that
// follow. The helper and the defaults outlive a single test, so each data row starts from the tint
// left by the row before it. The image test therefore sets the dark tint itself before it draws.
class TestAppearance : public QObject {
  Q_OBJECT
 private slots:
  void tintFollowsSettingThenDesktop_data() {
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<int>("tint");
    QTest::newRow("dark") << QVariant(1) << 1;
    QTest::newRow("light") << QVariant(0) << 0;
    // 7 is neither 0 nor 1, so it must not be taken as a tint. This row and the next expect 0,
    // which needs a desktop that counts as light.
    QTest::newRow("out of range follows the desktop") << QVariant(7) << 0;
    QTest::newRow("absent follows the desktop") << QVariant() << 0;
  }
  void tintFollowsSettingThenDesktop() {
    QFETCH(QVariant, setting);
    QFETCH(int, tint);
    auto* helper = ECAppearanceHelper::sharedAppearanceHelper();
    int notices = 0;
    QObject context;
    ECNotificationCenter::defaultCenter()->addObserver(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, &context,
                                                       [&](const ECNotification&) { ++notices; });
    // The expected notice count depends on this: after the dark row leaves 1, the light row
    // expects one notice, and the next row, already at 0, expects none.
    const int before = helper->generalTint();
    auto* defaults = ECPreferenceController::userDefaults();
    if (setting.isValid()) defaults->setValueForKey(EmbloraCorePreference_GeneralTint, setting);
    else defaults->removeObjectForKey(EmbloraCorePreference_GeneralTint);
    helper->updateGeneralTint();
    QCOMPARE(helper->generalTint(), tint);
    QCOMPARE(notices, before != tint ? 1 : 0);
    const QPalette palette = helper->appearanceForGeneralTint();
    QCOMPARE(palette.color(QPalette::Window).lightnessF() < 0.5, tint == 1);
    // Disabled texts lie between the label and the background, so unavailable controls look it.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      const float label = palette.color(QPalette::Active, role).lightnessF(), off = palette.color(QPalette::Disabled, role).lightnessF();
      const float window = palette.color(QPalette::Window).lightnessF();
      QVERIFY2(std::abs(off - label) > 0.2f && std::abs(off - window) > 0.1f, qPrintable(palette.color(QPalette::Disabled, role).name()));
      // Covers both tints, as the label is darker than the window on light and lighter on dark.
      // Label 0.0, disabled 0.5 and window 0.9 would pass.
      QVERIFY((label < off && off < window) || (window < off && off < label));
    }
    // Inactive windows get a value different from the active one.
    QVERIFY(helper->emphasizedOpaqueBackgroundColor(false) != helper->emphasizedOpaqueBackgroundColor(true));
  }

  void templateImages() {
    auto* helper = ECAppearanceHelper::sharedAppearanceHelper();
    ECPreferenceController::userDefaults()->setValueForKey(EmbloraCorePreference_GeneralTint, 1);
    helper->updateGeneralTint();
    QImage glyph(8, 8, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    glyph.setPixelColor(3, 3, QColor(0, 0, 0, 255));
    QVERIFY(ECAppearanceHelper::isTemplateImage(glyph));
    const QImage tinted = helper->tintPlatformImageAccordingToGeneralTint(glyph);
    QVERIFY(tinted.pixelColor(3, 3).lightnessF() > 0.8);
    QCOMPARE(qAlpha(tinted.pixel(0, 0)), 0);
    // One red pixel is enough to stop the image being a template, so it must come back unchanged
    // even under the dark tint.
    QImage coloured = glyph;
    coloured.setPixelColor(4, 4, QColor(255, 0, 0));
    QCOMPARE(helper->tintPlatformImageAccordingToGeneralTint(coloured), coloured);
    // A brush without a texture returns a null image of width 0, so this shows that a pattern was
    // made.
    QVERIFY(helper->canvasBackgroundColorWithPatternBlendedWithColor(QColor(255, 0, 0, 60)).textureImage().width() > 0);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestAppearance test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_appearance.moc"
