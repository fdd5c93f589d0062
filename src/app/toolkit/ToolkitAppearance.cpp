/*
 * Answers colour, font and gradient requests for the toolkit's painting code. Most colours are a
 * light and dark pair, and generalTint decides between them on each call. Nothing is cached, so a
 * changed setting or palette shows at the next repaint, without any notification from here. Image
 * tinting and the window palette are built on the same decision.
 */
#include "ToolkitAppearance.h"

#include "ECUserDefaults.h"
#include "ToolkitSettings.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPalette>

namespace ToolkitAppearance {
namespace {
bool dark() { return generalTint() == 1; }
QColor pick(const char* light, const char* darkValue) { return QColor(QString::fromLatin1(dark() ? darkValue : light)); }
// Replaces the alpha the colour had; dimmed() multiplies it instead.
QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}
// An opaque colour comes out at alpha 0.6 when inactive, so whatever was painted beneath shows
// through.
QColor dimmed(QColor c, bool active) { return active ? c : withAlpha(c, c.alphaF() * 0.6); }
}  // namespace

QFont systemFont(int points, QFont::Weight weight) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // Sized in pixels, so the result doesn't depend on the screen's DPI. Qt rejects pixel sizes of
  // zero or less, hence the lower bound of 1.
  f.setPixelSize(qMax(1, points));
  f.setWeight(weight);
  return f;
}

// A setting of 0 or more is the answer itself. With -1 the window colour decides: #2b2b2b has a
// lightness of about 0.17, below 0.5, and gives 1.
int generalTint() {
  const qint64 tint = ToolkitSettings::generalTint.integerValue();
  if (tint >= 0) return int(tint);
  return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5 ? 1 : 0;
}

QPalette paletteForGeneralTint() {
  // Starts from a copy of the application's palette, so roles not set below keep their usual
  // colours and the application's own palette is left unchanged.
  QPalette pal = QApplication::palette();
  const bool d = dark();
  pal.setColor(QPalette::Window, opaqueBackgroundColor());
  pal.setColor(QPalette::WindowText, opaqueLabelColor());
  pal.setColor(QPalette::Base, d ? QColor("#1f1f1f") : QColor("#ffffff"));
  pal.setColor(QPalette::AlternateBase, d ? QColor("#262626") : QColor("#f4f4f4"));
  pal.setColor(QPalette::Text, opaqueLabelColor());
  pal.setColor(QPalette::Button, d ? QColor("#3a3a3a") : QColor("#f0f0f0"));
  pal.setColor(QPalette::ButtonText, opaqueLabelColor());
  pal.setColor(QPalette::PlaceholderText, vibrantSecondaryLabelColor());
  // setColor fills every group: a disabled control would look like an enabled one without these.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(QPalette::Disabled, role, vibrantSecondaryLabelColor());
  return pal;
}

QColor vibrantLabelColor() { return pick("#262626", "#e6e6e6"); }
QColor vibrantSecondaryLabelColor() { return pick("#8c8c8c", "#8f8f8f"); }
QColor opaqueLabelColor() { return pick("#1e1e1e", "#ececec"); }
QColor labelColorOnSelection() { return QColor(Qt::white); }
QColor textFieldAdditionalInformationLabelColor() { return pick("#9a9a9a", "#808080"); }
QColor opaqueBackgroundColor() { return pick("#ececec", "#2b2b2b"); }
QColor opaqueBackgroundColorForControls(bool active) { return dimmed(pick("#e2e2e2", "#323232"), active); }
// Inactive fields get a solid colour of their own instead of a lower alpha, so nothing beneath
// them shows through.
QColor opaqueBackgroundColorForTextFields(bool active) {
  return active ? pick("#ffffff", "#1f1f1f") : pick("#f6f6f6", "#262626");
}
QColor emphasizedOpaqueBackgroundColor(bool active) { return active ? pick("#f7f7f7", "#363636") : pick("#f0f0f0", "#303030"); }
QColor emphasizedBackgroundColor(bool active) { return dimmed(pick("#000000", "#ffffff"), active); }
QColor emphasizedBackgroundColorForLabels() { return pick("#dedede", "#3a3a3a"); }
QColor opaqueBackgroundSeparatorColor(bool active) { return active ? pick("#c8c8c8", "#1a1a1a") : pick("#d6d6d6", "#222222"); }
QColor secondLevelBackgroundSeparatorColor(bool active) {
  return active ? pick("#d0d0d0", "#202020") : pick("#dcdcdc", "#262626");
}
QColor lineArtworkColor() { return pick("#000000", "#ffffff"); }

// The four listed values keep their colour whatever the tint is; every other value follows the
// tint.
QColor materialColor(int material) {
  switch (material) {
    case 1: return QColor("#f2f2f2");
    case 8: return QColor("#dcdcdc");
    case 2: return QColor("#3a3a3a");
    case 9: return QColor("#1c1c1c");
    default: return pick("#e8e8e8", "#2f2f2f");
  }
}

// Runs from top to bottom. The gradient is flatter for a window that isn't the main one: in the
// light look it spans 8 grey levels (246 to 238) instead of 20 (244 to 224).
void drawOpaqueHeaderGradient(QPainter& painter, const QRectF& rect, bool isMainWindow) {
  QLinearGradient g(rect.topLeft(), rect.bottomLeft());
  QColor start = isMainWindow ? pick("#f4f4f4", "#3c3c3c") : pick("#f6f6f6", "#353535");
  QColor end = isMainWindow ? pick("#e0e0e0", "#303030") : pick("#eeeeee", "#2f2f2f");
  g.setColorAt(0, start);
  g.setColorAt(1, end);
  painter.fillRect(rect, g);
}

void drawSelectionGradient(QPainter& painter, const QRectF& rect, double opacity) {
  QLinearGradient g(rect.topLeft(), rect.bottomLeft());
  // The opacity goes into the colours, so the painter's own opacity is left alone and still
  // multiplies with it.
  g.setColorAt(0, withAlpha(QColor("#4a90e2"), opacity));
  g.setColorAt(1, withAlpha(QColor("#2f6fc0"), opacity));
  painter.fillRect(rect, g);
}

// Scans the pixels first and returns the untouched original at the first coloured one, so an image
// is recoloured as a whole or not at all.
QImage tintImageAccordingToGeneralTint(const QImage& image) {
  if (image.isNull()) return image;
  // A fixed 32-bit format lets the scan below read each line as QRgb values.
  QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Only monochrome template glyphs are recoloured.
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = QColor::fromRgba(qUnpremultiply(line[x]));
      // Saturation runs from 0 to 255, and up to 20 counts as grey: (200, 190, 190) has about 13
      // and passes, (200, 100, 100) has about 127 and doesn't. Fully transparent pixels have no
      // visible colour and are skipped.
      if (c.alpha() > 0 && c.saturation() > 20) return image;
    }
  }
  const QColor target = dark() ? QColor(230, 230, 230) : QColor(40, 40, 40);
  QPainter p(&img);
  // SourceIn keeps the image's alpha and takes only the colour from the fill, so soft glyph edges
  // stay soft.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(img.rect(), target);
  // The painter has to let go of the image before it is returned.
  p.end();
  return img;
}
}  // namespace ToolkitAppearance
