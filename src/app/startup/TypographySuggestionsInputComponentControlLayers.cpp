#include "TypographySuggestionsInputComponentControlLayers.h"

#include "ECAppearanceHelper.h"
#include "OVGeometryHelper.h"
#include "OVImageHelper.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cfloat>
#include <cmath>

namespace {
int generalTint() { return ECAppearanceHelper::sharedAppearanceHelper()->generalTint(); }

struct ShadowLook {
  qreal radius, opacity;
  QPointF offset;  // y down: the look's offsets were written for an upward y
};

ShadowLook letterShadow() { return generalTint() == 0 ? ShadowLook{3, 0.6, {2, -2}} : ShadowLook{2, 0.15, {1, -1}}; }
ShadowLook caretShadow() { return generalTint() == 0 ? ShadowLook{3, 0.5, {2, -2}} : ShadowLook{2, 0.15, {1, -1}}; }

// A layer's blurred shadow picture and where it goes in layer coordinates.
struct Shadow {
  QImage image;
  QPointF offset;
  qreal opacity = 0;
};

// The blurred picture of image (pixels at scale per point). The blur is worked at one pixel a point and
// enlarged again: a soft shadow shows no finer detail, and a row of fifty boxes blurred at the screen's scale
// would cost a keystroke several milliseconds.
Shadow shadowOf(const QImage& image, qreal scale, const ShadowLook& look) {
  if (image.isNull()) return {};
  const qreal coarse = std::min<qreal>(scale, 1.0);
  const QImage small = scale > coarse
                           ? image.scaled((QSizeF(image.size()) * (coarse / scale)).toSize().expandedTo(QSize(1, 1)),
                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           : image;
  const qreal radiusPixels = look.radius * coarse;
  QImage shadow = OVImageHelper::shadowImageForImage(small, radiusPixels, Qt::black);
  const qreal spread = std::ceil(radiusPixels) / coarse;
  if (scale > coarse && !shadow.isNull())
    shadow = shadow.scaled((QSizeF(shadow.size()) * (scale / coarse)).toSize(), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
  return {shadow, look.offset - QPointF(spread, spread), look.opacity};
}

void applyShadow(PaintLayer& layer, const Shadow& shadow) { layer.setShadow(shadow.image, shadow.offset, shadow.opacity); }

// A box's picture and shadow follow from its letter's kind and character, its size and the look alone. A
// keystroke resizes every box: boxes of the same character share one drawing, and a size seen lately (a
// letter typed and deleted again) draws nothing.
struct BoxLook {
  int kind;  // text, separator, other
  QString character;
  QSizeF size;
  qreal scale;
  int tint;
  QRgb label;
  QString font;
  bool operator==(const BoxLook&) const = default;
};
size_t qHash(const BoxLook& k, size_t seed = 0) {
  return qHashMulti(seed, k.kind, k.character, k.size.width(), k.size.height(), k.scale, k.tint, k.label, k.font);
}
struct BoxPicture {
  QImage contents;
  Shadow shadow;
};
// Main thread only (layers live there). Each entry is two small pictures; the few boxes' sizes of the last
// keystrokes stay well under the bound, which only stops the table from growing without end.
QHash<BoxLook, BoxPicture>& boxPictures() {
  static QHash<BoxLook, BoxPicture> pictures;
  return pictures;
}
constexpr qsizetype kMaxBoxPictures = 512;
}  // namespace

// --- Letter boxes --------------------------------------------------------------------------------------------

TypographySuggestionsInputComponentControlLetterLayer::TypographySuggestionsInputComponentControlLetterLayer(
    const ECTypographyLetterRef& letter, bool animateOrderIn, QObject* parent)
    : PaintLayer(parent), m_letter(letter), m_animateOrderIn(animateOrderIn) {
  setContentsGravity(LayerContentsGravity::Resize);
}

void TypographySuggestionsInputComponentControlLetterLayer::orderedIn() {
  if (!m_animateOrderIn) return;
  m_animateOrderIn = false;
  LayerAnimation fade;
  fade.property = "opacity";
  fade.from = 0.0;
  fade.to = 1.0;
  fade.duration = orderInDuration;
  fade.timing = TimingFunction::Linear;
  addAnimation(orderInKey, fade);
  // Out of a flat line along the box's bottom edge, overshooting to 120 % of its height. The transform
  // turns about the layer's centre, so the fixed point (w/2, h) lies h/2 below it.
  const qreal half = bounds().height() * 0.5;
  auto aboutBottom = [half](qreal sx, qreal sy) {
    QTransform t;
    t.translate(0, half);
    t.scale(sx, sy);
    t.translate(0, -half);
    return t;
  };
  LayerAnimation grow;
  grow.property = "transform";
  // A flat line of height 0 would be a singular matrix, which paints nothing and cannot be mapped back.
  grow.keyFrames = {{0.0, QVariant::fromValue(aboutBottom(0.5, 0.001))},
                    {0.6, QVariant::fromValue(aboutBottom(1, 1.2))},
                    {1.0, QVariant::fromValue(QTransform())}};
  grow.duration = orderInDuration;
  grow.timing = TimingFunction::EaseOut;
  addAnimation(orderInTransformKey, grow);
}

void TypographySuggestionsInputComponentControlLetterLayer::updateShadow() { redraw(true); }

void TypographySuggestionsInputComponentControlLetterLayer::redraw(bool force) {
  const qreal scale = contentsScale() > 0 ? contentsScale() : 1.0;
  const QSizeF size = bounds().size();
  const QSize pixels(qMax(0, int(std::ceil(size.width() * scale))), qMax(0, int(std::ceil(size.height() * scale))));
  const int tint = generalTint();
  if (!force && pixels == m_drawnPixels && tint == m_drawnTint) return;
  m_drawnPixels = pixels;
  m_drawnTint = tint;
  if (pixels.isEmpty() || !m_letter) {
    setContents(QImage());
    applyShadow(*this, Shadow());
    return;
  }
  using TextLetter = ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentTextLetter;
  using SeparatorLetter = ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentSeparatorLetter;
  const int kind = m_letter->isKindOf(TextLetter::staticClassInfo())        ? 0
                   : m_letter->isKindOf(SeparatorLetter::staticClassInfo()) ? 1
                                                                            : 2;
  const BoxLook look{kind,
                     kind == 0 ? m_letter->character() : QString(),
                     size,
                     scale,
                     tint,
                     ECAppearanceHelper::sharedAppearanceHelper()->opaqueLabelColor().rgba(),
                     QFontDatabase::systemFont(QFontDatabase::GeneralFont).key()};
  QHash<BoxLook, BoxPicture>& pictures = boxPictures();
  auto found = pictures.constFind(look);
  if (found == pictures.constEnd()) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.setRenderHint(QPainter::TextAntialiasing);
      p.scale(scale, scale);
      drawLetter(p, *m_letter, size);
    }
    if (pictures.size() >= kMaxBoxPictures) pictures.clear();
    found = pictures.insert(look, {image, shadowOf(image, scale, letterShadow())});
  }
  setContents(found->contents);
  applyShadow(*this, found->shadow);
}

void TypographySuggestionsInputComponentControlLetterLayer::drawLetter(
    QPainter& p, const ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentBaseLetter& letter,
    const QSizeF& size) {
  using TextLetter = ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentTextLetter;
  using SeparatorLetter = ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentSeparatorLetter;
  const qreal w = size.width(), h = size.height();
  if (w <= 0 || h <= 0) return;
  const bool isText = letter.isKindOf(TextLetter::staticClassInfo());
  if (!isText && !letter.isKindOf(SeparatorLetter::staticClassInfo())) return;
  const qreal a = generalTint() == 0 ? 1.0 : 0.5;
  QColor underline;
  if (isText) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(qMax(1, int(0.75 * h)));
    const QString character = letter.character();
    const QFontMetricsF metrics(font);
    const QSizeF textSize(metrics.horizontalAdvance(character), metrics.height());
    const QRectF fitted = OVGeometryHelper::fittedRectInBounds(QRectF(0, 0, w, h), textSize);
    p.setFont(font);
    p.setPen(ECAppearanceHelper::sharedAppearanceHelper()->opaqueLabelColor());
    p.drawText(QRectF(fitted.x(), 0, fitted.width(), h), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, character);
    underline = QColor(142, 142, 147);
    underline.setAlphaF(float(a));
  } else {
    underline = QColor::fromRgbF(0.5f, 0.5f, 0.8f, float(a * 0.5));
  }
  QPainterPath bracket;
  bracket.setFillRule(Qt::WindingFill);
  bracket.addRect(QRectF(2, 0.95 * h, w - 4, 0.05 * h));
  bracket.addRect(QRectF(2, 0.875 * h, 0.05 * h, 0.075 * h));
  bracket.addRect(QRectF(w - 2 - 0.05 * h, 0.875 * h, 0.05 * h, 0.075 * h));
  p.fillPath(bracket, underline);
}

// --- Caret ---------------------------------------------------------------------------------------------------

TypographySuggestionsInputComponentControlInsertPointLayer::TypographySuggestionsInputComponentControlInsertPointLayer(
    QObject* parent)
    : PaintLayer(parent) {
  setCornerRadius(1);
  updateColor();
  updateAnimation();
  m_tintObservation = ECNotificationObservation(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, this,
                                                [this](const ECNotification&) { appearanceChanged(); });
  updateShadow();
}

void TypographySuggestionsInputComponentControlInsertPointLayer::appearanceChanged() {
  updateColor();
  updateShadow();
}

void TypographySuggestionsInputComponentControlInsertPointLayer::updateColor() {
  QColor color = ECAppearanceHelper::sharedAppearanceHelper()->lineArtworkColor();
  if (!m_windowIsActive)
    color.setAlphaF(0.1f);
  else if (m_isRangeSelection)
    color.setAlphaF(0.3f);
  else
    color.setAlphaF(1.0f);
  setBackgroundColor(color);
}

void TypographySuggestionsInputComponentControlInsertPointLayer::updateAnimation() {
  removeAnimation(blinkAnimationKey);
  if (m_isRangeSelection || !m_windowIsActive) return;
  LayerAnimation blink;
  blink.property = "opacity";
  blink.keyFrames = {{0.0, 0.0}, {0.2, 1.0}, {1.0, 0.0}};
  blink.timing = TimingFunction::EaseOut;
  blink.duration = 1.0;
  blink.loopCount = -1;
  addAnimation(blinkAnimationKey, blink);
}

void TypographySuggestionsInputComponentControlInsertPointLayer::updateShadow() {
  m_shadowSize = bounds().size();
  const qreal scale = contentsScale() > 0 ? contentsScale() : 1.0;
  const QSize pixels(int(std::ceil(m_shadowSize.width() * scale)), int(std::ceil(m_shadowSize.height() * scale)));
  if (pixels.isEmpty()) {
    applyShadow(*this, Shadow());
    return;
  }
  QImage bar(pixels, QImage::Format_ARGB32_Premultiplied);
  bar.fill(Qt::transparent);
  {
    QPainter p(&bar);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), cornerRadius() * scale, cornerRadius() * scale);
    p.fillPath(path, Qt::black);
  }
  applyShadow(*this, shadowOf(bar, scale, caretShadow()));
}

void TypographySuggestionsInputComponentControlInsertPointLayer::updateShadowIfResized() {
  if (bounds().size() != m_shadowSize) updateShadow();
}
