/*
 * Chooses a light or dark look and answers colours, palettes and recoloured images for it. The
 * tint comes from the setting or the desktop, makePalette turns it into a constant table, and
 * m_palette points to the current one under m_lock. Readers copy that pointer through palette()
 * and then work without the lock. A changed setting and a changed desktop palette both end in
 * updateGeneralTint, which swaps the table and then posts the notification.
 */
#include "ECAppearanceHelper.h"

#include "ECNotificationCenter.h"
#include "ECUserDefaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

// Filled by makePalette and afterwards reached only through pointers to const, which is what lets
// readers use it without the lock. The tint sits beside the colours so that one pointer gives a
// matching pair. A new colour needs a field here, a value in makePalette and a getter.
struct ECAppearanceHelper::Palette {
  int tint = 0;
  QColor label, secondaryLabel, selectionLabel, selectionSecondaryLabel, additionalInfo;
  QColor background, controls, textFields, emphasizedOpaque, emphasizedOpaqueHovered, emphasized, emphasizedHovered;
  QColor labelsBand, labelsBandOpaque, separator, opaqueSeparator, secondSeparator, listSeparator, contentBorder, selectedBorder;
  QColor lineArt, lineArtBackground, selection, headerStart, headerEnd;
  QColor canvasSurround, ruler, rulerTick;
};

std::shared_ptr<const ECAppearanceHelper::Palette> ECAppearanceHelper::makePalette(int tint) {
  auto p = std::make_shared<Palette>();
  p->tint = tint;
  const bool dark = tint == 1;
  // Takes the light value first, the dark one second. A tint other than 1 gets the light column:
  // label is 1d1d1f for 0 and f2f2f2 for 1.
  auto pick = [dark](QColor light, QColor darkColor) { return dark ? darkColor : light; };
  p->label = pick(QColor(0x1d, 0x1d, 0x1f), QColor(0xf2, 0xf2, 0xf2));
  p->secondaryLabel = pick(QColor(0x6e, 0x6e, 0x73), QColor(0xa1, 0xa1, 0xa6));
  // The same in both looks, because the selection colour beneath this text is a strong blue in
  // both.
  p->selectionLabel = QColor(Qt::white);
  p->selectionSecondaryLabel = QColor(255, 255, 255, 190);
  p->additionalInfo = pick(QColor(0x8e, 0x8e, 0x93), QColor(0x8e, 0x8e, 0x93));
  p->background = pick(QColor(0xf5, 0xf5, 0xf7), QColor(0x23, 0x23, 0x26));
  p->controls = pick(QColor(0xff, 0xff, 0xff), QColor(0x36, 0x36, 0x3a));
  p->textFields = pick(QColor(0xff, 0xff, 0xff), QColor(0x1c, 0x1c, 0x1e));
  p->emphasizedOpaque = pick(QColor(0xe8, 0xe8, 0xed), QColor(0x2c, 0x2c, 0x2e));
  p->emphasizedOpaqueHovered = pick(QColor(0xdc, 0xdc, 0xe1), QColor(0x3a, 0x3a, 0x3c));
  // The fourth number is alpha: black at 18 of 255 covers about 7 %, so these shades darken or
  // lighten whatever lies below them. The opaque variants are solid colours and hide it.
  p->emphasized = pick(QColor(0, 0, 0, 18), QColor(255, 255, 255, 20));
  p->emphasizedHovered = pick(QColor(0, 0, 0, 30), QColor(255, 255, 255, 34));
  p->labelsBand = pick(QColor(0, 0, 0, 24), QColor(255, 255, 255, 26));
  p->labelsBandOpaque = pick(QColor(0xe3, 0xe3, 0xe8), QColor(0x32, 0x32, 0x35));
  p->separator = pick(QColor(0, 0, 0, 40), QColor(255, 255, 255, 36));
  p->opaqueSeparator = pick(QColor(0xd1, 0xd1, 0xd6), QColor(0x3d, 0x3d, 0x40));
  p->secondSeparator = pick(QColor(0, 0, 0, 22), QColor(255, 255, 255, 20));
  p->listSeparator = pick(QColor(0xe5, 0xe5, 0xea), QColor(0x38, 0x38, 0x3a));
  p->contentBorder = pick(QColor(0xc7, 0xc7, 0xcc), QColor(0x48, 0x48, 0x4a));
  p->selectedBorder = pick(QColor(0x00, 0x7a, 0xff), QColor(0x0a, 0x84, 0xff));
  p->lineArt = pick(QColor(0x9a, 0x9a, 0x9f), QColor(0x7c, 0x7c, 0x80));
  p->lineArtBackground = pick(QColor(0xee, 0xee, 0xf0), QColor(0x2a, 0x2a, 0x2d));
  p->selection = pick(QColor(0x00, 0x7a, 0xff), QColor(0x0a, 0x84, 0xff));
  p->headerStart = pick(QColor(0xf6, 0xf6, 0xf6), QColor(0x3a, 0x3a, 0x3d));
  p->headerEnd = pick(QColor(0xe2, 0xe2, 0xe4), QColor(0x2b, 0x2b, 0x2e));
  p->canvasSurround = pick(QColor(0xe4, 0xe4, 0xe6), QColor(0x1e, 0x1e, 0x20));
  p->ruler = pick(QColor(0xf4, 0xf4, 0xf5), QColor(0x2c, 0x2c, 0x2e));
  p->rulerTick = pick(QColor(0x70, 0x70, 0x78), QColor(0x9a, 0x9a, 0xa0));
  return p;
}

ECAppearanceHelper* ECAppearanceHelper::sharedAppearanceHelper() {
  // Never deleted, so the pointer stays valid until the process ends.
  static ECAppearanceHelper* helper = new ECAppearanceHelper();
  return helper;
}

namespace {
// The setting wins only if it converts to 0 or 1. A missing value, text such as "dark" or the
// number 2 falls through to the desktop palette.
int tintFromSettingOrDesktop() {
  if (ECUserDefaults* defaults = ECPreferenceController::userDefaults()) {
    const QVariant v = defaults->valueForKey(EmbloraCorePreference_GeneralTint);
    bool ok = false;
    const int t = v.toInt(&ok);
    if (v.isValid() && ok && (t == 0 || t == 1)) return t;
  }
  // Without a GUI application there is no desktop palette to ask, so the answer is light.
  if (!qGuiApp) return 0;
  // Judges the desktop by its window background: #232326 has a lightness of about 0.14 and gives
  // 1, #f5f5f7 has about 0.96 and gives 0.
  return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5 ? 1 : 0;
}
}  // namespace

ECAppearanceHelper::ECAppearanceHelper() {
  // Comes before the observer and the event filter are hooked up, because updateGeneralTint reads
  // m_palette->tint without a null check.
  m_palette = makePalette(tintFromSettingOrDesktop());
  ECNotificationCenter::defaultCenter()->addObserver(ECUserDefaultsDidChangeNotificationName, nullptr, this, [this](const ECNotification& n) {
    // The key in userInfo tells which setting changed; changes to other settings end here.
    if (n.userInfo.value(QStringLiteral("key")).toString() == EmbloraCorePreference_GeneralTint) updateGeneralTint();
  });
  // Installed only here, so following the desktop needs a QGuiApplication that exists before the
  // first sharedAppearanceHelper() call.
  if (qGuiApp) qGuiApp->installEventFilter(this);
}

bool ECAppearanceHelper::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application object also sees events meant for other objects, hence the check
  // of watched. The event is then passed on, so the application still handles it itself.
  if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) updateGeneralTint();
  return QObject::eventFilter(watched, event);
}

// The returned pointer keeps its table alive even if a tint change replaces m_palette meanwhile.
// Code that needs several matching colours should hold one pointer, as appearanceForGeneralTint
// does, since two calls may see two looks.
std::shared_ptr<const ECAppearanceHelper::Palette> ECAppearanceHelper::palette() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_palette;
}

void ECAppearanceHelper::updateGeneralTint() {
  const int tint = tintFromSettingOrDesktop();
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A desktop palette change that stays on the same side of the threshold ends here, without a
    // new table or a notification.
    if (m_palette->tint == tint) return;
    m_palette = makePalette(tint);
  }
  // Posted after the guard's block has closed: std::mutex is not recursive, so an observer that
  // asks for a colour during the post would otherwise lock it twice on one thread.
  ECNotificationCenter::defaultCenter()->post(ECAppearanceHelper_GeneralTintDidChangeNotificationName, this);
}

int ECAppearanceHelper::generalTint() const { return palette()->tint; }

QPalette ECAppearanceHelper::appearanceForGeneralTint() const {
  const auto p = palette();
  QPalette out;
  out.setColor(QPalette::Window, p->background);
  out.setColor(QPalette::WindowText, p->label);
  out.setColor(QPalette::Base, p->textFields);
  out.setColor(QPalette::AlternateBase, p->emphasizedOpaque);
  out.setColor(QPalette::Text, p->label);
  out.setColor(QPalette::Button, p->controls);
  out.setColor(QPalette::ButtonText, p->label);
  out.setColor(QPalette::Highlight, p->selection);
  out.setColor(QPalette::HighlightedText, p->selectionLabel);
  out.setColor(QPalette::PlaceholderText, p->secondaryLabel);
  out.setColor(QPalette::Mid, p->opaqueSeparator);
  // Setting a role sets it for every group: disabled controls would look like enabled ones. Their texts
  // (and the images tinted from them) fade towards the background instead.
  const auto faded = [&p](const QColor& c) {
    const QColor& bg = p->background;
    constexpr float k = 0.6f;
    // Moves each channel 60 % of the way to the background. In the light look red goes from 29
    // towards 245 and lands near 159.
    return QColor::fromRgbF(c.redF() + (bg.redF() - c.redF()) * k, c.greenF() + (bg.greenF() - c.greenF()) * k,
                            c.blueF() + (bg.blueF() - c.blueF()) * k);
  };
  // Must follow the calls above, since setting a role without a group would overwrite these
  // disabled entries again.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) out.setColor(QPalette::Disabled, role, faded(p->label));
  return out;
}

QColor ECAppearanceHelper::dimmed(const QColor& c, bool active) const {
  if (active) return c;
  // Inactive windows: halfway towards the plain background.
  const QColor bg = palette()->background;
  // Averages the colour channels but keeps the alpha, so translucent shades stay translucent:
  // light emphasized, black at alpha 18, turns into a grey of about 123 at alpha 18.
  return QColor::fromRgbF((c.redF() + bg.redF()) / 2, (c.greenF() + bg.greenF()) / 2, (c.blueF() + bg.blueF()) / 2, c.alphaF());
}

// The vibrant and opaque label getters read the same two fields, so changing label or
// secondaryLabel in makePalette changes both kinds.
QColor ECAppearanceHelper::vibrantLabelColor() const { return palette()->label; }
QColor ECAppearanceHelper::vibrantSecondaryLabelColor() const { return palette()->secondaryLabel; }
QColor ECAppearanceHelper::opaqueLabelColor() const { return palette()->label; }
QColor ECAppearanceHelper::opaqueSecondaryLabelColor() const { return palette()->secondaryLabel; }
QColor ECAppearanceHelper::labelColorOnSelection() const { return palette()->selectionLabel; }
QColor ECAppearanceHelper::secondaryLabelColorOnSelection() const { return palette()->selectionSecondaryLabel; }
QColor ECAppearanceHelper::textFieldAdditionalInformationLabelColor() const { return palette()->additionalInfo; }
QColor ECAppearanceHelper::opaqueBackgroundColor() const { return palette()->background; }
QColor ECAppearanceHelper::opaqueBackgroundColorForControls(bool active) const { return dimmed(palette()->controls, active); }
QColor ECAppearanceHelper::opaqueBackgroundColorForTextFields(bool active) const { return dimmed(palette()->textFields, active); }
QColor ECAppearanceHelper::emphasizedOpaqueBackgroundColor(bool active) const { return dimmed(palette()->emphasizedOpaque, active); }
QColor ECAppearanceHelper::emphasizedOpaqueHoveredBackgroundColor(bool active) const { return dimmed(palette()->emphasizedOpaqueHovered, active); }
QColor ECAppearanceHelper::emphasizedBackgroundColor(bool active) const { return dimmed(palette()->emphasized, active); }
QColor ECAppearanceHelper::emphasizedHoveredBackgroundColor(bool active) const { return dimmed(palette()->emphasizedHovered, active); }
QColor ECAppearanceHelper::emphasizedBackgroundColorForLabels() const { return palette()->labelsBand; }
QColor ECAppearanceHelper::emphasizedOpaqueBackgroundColorForLabels() const { return palette()->labelsBandOpaque; }
QColor ECAppearanceHelper::backgroundSeparatorColor(bool active) const { return dimmed(palette()->separator, active); }
QColor ECAppearanceHelper::opaqueBackgroundSeparatorColor(bool active) const { return dimmed(palette()->opaqueSeparator, active); }
QColor ECAppearanceHelper::secondLevelBackgroundSeparatorColor(bool active) const { return dimmed(palette()->secondSeparator, active); }
QColor ECAppearanceHelper::listViewsSeparatorColor() const { return palette()->listSeparator; }
QColor ECAppearanceHelper::contentBorderSeparatorColor() const { return palette()->contentBorder; }
QColor ECAppearanceHelper::selectedContentBorderSeparatorColor() const { return palette()->selectedBorder; }
QColor ECAppearanceHelper::lineArtworkColor() const { return palette()->lineArt; }
QColor ECAppearanceHelper::lineArtworkBackgroundColor() const { return palette()->lineArtBackground; }
QColor ECAppearanceHelper::selectionStartColor() const { return palette()->selection; }
QColor ECAppearanceHelper::canvasSurroundColor() const { return palette()->canvasSurround; }
QColor ECAppearanceHelper::rulerBackgroundColor() const { return palette()->ruler; }
QColor ECAppearanceHelper::rulerTickColor() const { return palette()->rulerTick; }
QColor ECAppearanceHelper::opaqueHeaderGradientStartColor(bool active) const { return dimmed(palette()->headerStart, active); }
QColor ECAppearanceHelper::opaqueHeaderGradientEndColor(bool active) const { return dimmed(palette()->headerEnd, active); }

void ECAppearanceHelper::drawOpaqueHeaderGradientInRect(QPainter& painter, const QRectF& rect, bool isMainWindow) const {
  QLinearGradient g(rect.topLeft(), rect.bottomLeft());
  g.setColorAt(0, opaqueHeaderGradientStartColor(isMainWindow));
  g.setColorAt(1, opaqueHeaderGradientEndColor(isMainWindow));
  painter.fillRect(rect, g);
}

void ECAppearanceHelper::drawSelectionGradientInRect(QPainter& painter, const QRectF& rect, double opacity) const {
  const QColor base = selectionStartColor();
  QLinearGradient g(rect.topLeft(), rect.bottomLeft());
  // The factors are percentages of the HSV value: 108 divides by 1.08, taking the blue's 255 to
  // about 236 at the bottom. At the top 112 would exceed the maximum, so Qt lowers the saturation
  // instead and the blue gets paler.
  g.setColorAt(0, base.lighter(112));
  g.setColorAt(1, base.darker(108));
  painter.save();
  // Multiplies with the opacity the painter already has, so 0.4 on a painter at 0.5 draws at 0.2.
  // Values outside 0 to 1 are clamped, and restore() gives the caller its own opacity back.
  painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
  painter.fillRect(rect, g);
  painter.restore();
}

bool ECAppearanceHelper::isTemplateImage(const QImage& image) {
  // An image format without an alpha channel is never a template, so an opaque grey picture in
  // such a format is not recoloured.
  if (image.isNull() || !image.hasAlphaChannel()) return false;
  // Unpremultiplied values are needed for the comparison: pure red at alpha 8 would be stored
  // premultiplied as (8, 0, 0) and pass as grey.
  const QImage src = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < src.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    for (int x = 0; x < src.width(); ++x) {
      // The colour of a fully transparent pixel can't be seen, so it doesn't count. An image with
      // nothing but such pixels is therefore a template.
      if (qAlpha(row[x]) == 0) continue;
      // Allows small deviations between neighbouring channels: (100, 108, 100) still counts as
      // grey, (100, 109, 100) does not. The first coloured pixel ends the scan.
      if (std::abs(qRed(row[x]) - qGreen(row[x])) > 8 || std::abs(qGreen(row[x]) - qBlue(row[x])) > 8) return false;
    }
  }
  return true;
}

QImage ECAppearanceHelper::tintPlatformImageAccordingToGeneralTint(const QImage& image) const {
  if (!isTemplateImage(image)) return image;
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  // SourceIn replaces the colour and scales it by the alpha already there, so a soft edge pixel at
  // alpha 128 stays at 128 and the glyph keeps its shape.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // The same two values as label in makePalette, written out again; change both places to keep
  // glyphs and text alike.
  p.fillRect(out.rect(), generalTint() == 1 ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1d, 0x1d, 0x1f));
  p.end();
  out.setDevicePixelRatio(image.devicePixelRatio());
  return out;
}

QBrush ECAppearanceHelper::canvasBackgroundColorWithPatternBlendedWithColor(const QColor& color) const {
  const bool dark = generalTint() == 1;
  QColor a = dark ? QColor(0x3a, 0x3a, 0x3c) : QColor(0xff, 0xff, 0xff);
  QColor b = dark ? QColor(0x2c, 0x2c, 0x2e) : QColor(0xe5, 0xe5, 0xea);
  // One tile holds two squares of 8 pixels a side in each direction. With b in the top left and
  // bottom right corners, repeating the tile continues the checkerboard without a seam.
  QImage tile(16, 16, QImage::Format_ARGB32_Premultiplied);
  tile.fill(a);
  QPainter p(&tile);
  p.fillRect(0, 0, 8, 8, b);
  p.fillRect(8, 8, 8, 8, b);
  // Painted over the finished pattern, so a translucent colour lets the squares show through and
  // an opaque one hides them.
  if (color.isValid()) p.fillRect(tile.rect(), color);
  p.end();
  return QBrush(tile);
}
