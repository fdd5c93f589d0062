// The shipped presets: one table row per preset, one registered class per row. Every preset of this file
// shares the values of ECLogoConfigurablePreset (a name, a tagline, three colours and two sizes); its row
// picks the layout, the variant of that layout and the defaults.
#include "ECBaseConfigurableObjectsContainerPreset.h"
#include "ECDesignParts.h"

#include "ECCogwheelObject.h"
#include "ECEllipseObject.h"
#include "ECLocalized.h"
#include "ECLoopedRectObject.h"
#include "ECObjectsContainer.h"
#include "ECRectObject.h"
#include "ECStarObject.h"

#include <cmath>

using namespace ECDesignParts;

namespace {

// The layout selects the builder, the canvas size and the markers. A new value needs a case in
// both buildDesign and makePointsOfInterest; without one the canvas stays blank and has no
// markers.
enum class Layout { RoundBadge, ShieldBadge, CircleMonogram, FrameMonogram, ProfilePicture, Header };
enum class Symbol { Star, Leaf, Bolt };

// One preset's fixed description. The constructor copies the name, tagline and colours into
// members that the user can edit; the layout, variant, symbol, font family and text keys are read
// from the row throughout the preset's life.
struct PresetRow {
  const char* className;
  const char* category;  // text keys
  const char* subCategory;
  const char* title;
  Layout layout;
  int variant;  // 0 or 1: the two looks of a layout
  Symbol symbol;
  const char* name;  // defaults
  const char* tagline;
  // Written as 0xAARRGGBB; the leading ff makes a colour opaque.
  QRgb primary, accent, text;
  const char* family;
};

// Badges, then monograms, then social media: the order of the start-up window's sections.
const PresetRow kRows[] = {
    {"ECRoundClassicBadgePreset", "_PresetCategory_Badges", "_PresetSubCategory_Round", "_PresetTitle_Classic",
     Layout::RoundBadge, 0, Symbol::Star, "NORTHWIND", "Coffee Roasters", 0xff1f3a5f, 0xffe0b04a, 0xffffffff,
     "DejaVu Sans"},
    {"ECRoundStampBadgePreset", "_PresetCategory_Badges", "_PresetSubCategory_Round", "_PresetTitle_Stamp",
     Layout::RoundBadge, 1, Symbol::Star, "HARBOR", "Craft Brewery", 0xff8c2f39, 0xfff2d0a4, 0xfffff7ea, "URW Bookman"},
    {"ECShieldCrestBadgePreset", "_PresetCategory_Badges", "_PresetSubCategory_Shield", "_PresetTitle_Crest",
     Layout::ShieldBadge, 0, Symbol::Star, "OAKRIDGE", "Est. 1987", 0xff25523b, 0xffd9b44a, 0xffffffff,
     "Liberation Serif"},
    {"ECShieldSportBadgePreset", "_PresetCategory_Badges", "_PresetSubCategory_Shield", "_PresetTitle_Sport",
     Layout::ShieldBadge, 1, Symbol::Star, "FALCONS", "Athletic Club", 0xff14213d, 0xfffca311, 0xffffffff,
     "DejaVu Sans"},
    {"ECCircleClassicMonogramPreset", "_PresetCategory_Monograms", "_PresetSubCategory_Circle", "_PresetTitle_Classic",
     Layout::CircleMonogram, 0, Symbol::Leaf, "AK", "Anna Keller", 0xff2d3142, 0xffbfc0c0, 0xffffffff,
     "Liberation Serif"},
    {"ECCircleRingMonogramPreset", "_PresetCategory_Monograms", "_PresetSubCategory_Circle", "_PresetTitle_Ring",
     Layout::CircleMonogram, 1, Symbol::Leaf, "LM", "Linden Market", 0xff6b8f71, 0xfff4f1de, 0xff3d405b, "URW Bookman"},
    {"ECFrameSquareMonogramPreset", "_PresetCategory_Monograms", "_PresetSubCategory_Frame", "_PresetTitle_Square",
     Layout::FrameMonogram, 0, Symbol::Leaf, "RB", "Rowan & Birch", 0xff3a2e39, 0xffc9a66b, 0xff3a2e39,
     "Liberation Serif"},
    {"ECFrameRoundedMonogramPreset", "_PresetCategory_Monograms", "_PresetSubCategory_Frame", "_PresetTitle_Rounded",
     Layout::FrameMonogram, 1, Symbol::Leaf, "SV", "Studio Vela", 0xff005f73, 0xff94d2bd, 0xff005f73, "DejaVu Sans"},
    {"ECProfileGradientSocialPreset", "_PresetCategory_SocialMedia", "_PresetSubCategory_ProfilePicture",
     "_PresetTitle_Gradient", Layout::ProfilePicture, 0, Symbol::Bolt, "VOLT", "Bike Repair", 0xff7b2cbf, 0xfff72585,
     0xffffffff, "DejaVu Sans"},
    {"ECProfileBoldSocialPreset", "_PresetCategory_SocialMedia", "_PresetSubCategory_ProfilePicture",
     "_PresetTitle_Bold", Layout::ProfilePicture, 1, Symbol::Bolt, "PIXL", "Game Studio", 0xff111111, 0xff00f5d4,
     0xffffffff, "DejaVu Sans"},
    {"ECHeaderCleanSocialPreset", "_PresetCategory_SocialMedia", "_PresetSubCategory_Header", "_PresetTitle_Clean",
     Layout::Header, 0, Symbol::Bolt, "Bright Spark", "Electric repairs, fast and friendly", 0xfff8f9fa, 0xff0077b6,
     0xff023e8a, "DejaVu Sans"},
    {"ECHeaderSunsetSocialPreset", "_PresetCategory_SocialMedia", "_PresetSubCategory_Header", "_PresetTitle_Sunset",
     Layout::Header, 1, Symbol::Bolt, "Seaside Sounds", "Live music every Friday", 0xffff7b54, 0xffffd56f, 0xffffffff,
     "URW Bookman"},
};

// ---- the shared values ----

class ECLogoConfigurablePreset : public ECBaseConfigurableObjectsContainerPreset {
  EC_CLASS_INFO
 public:
  // Sets values only. The symbol and the objects come later from made(), because they need virtual
  // calls on the finished object, which a base constructor cannot make.
  explicit ECLogoConfigurablePreset(const PresetRow& row)
      : m_row(row),
        m_name(QString::fromUtf8(row.name)),
        m_tagline(QString::fromUtf8(row.tagline)),
        m_primary(QColor::fromRgba(row.primary)),
        m_accent(QColor::fromRgba(row.accent)),
        m_textColor(QColor::fromRgba(row.text)) {}

  // The row stores text keys, and the wording is looked up on each call instead of being kept.
  QString categoryName() const override { return ECLocalizedString(QLatin1String(m_row.category)); }
  QString subCategoryName() const override { return ECLocalizedString(QLatin1String(m_row.subCategory)); }
  QString title() const override { return ECLocalizedString(QLatin1String(m_row.title)); }

 protected:
  void buildDesign(ECObjectsContainer& container) const override;
  QList<ECPresetPointOfInterestRef> makePointsOfInterest() const override;
  QPainterPath defaultClipartPath() const override {
    // Gives the starting symbol only: made() stores it once, and later the "clipartPath" key
    // replaces it without coming back here.
    switch (m_row.symbol) {
      case Symbol::Star:
        return starPath();
      case Symbol::Leaf:
        return leafPath();
      case Symbol::Bolt:
        return boltPath();
    }
    // Not reached for the three symbols above; it gives the function a result for any other value.
    return starPath();
  }

 private:
  // The builders and the markers use fixed coordinates made for these two sizes, so a change here
  // means changing those numbers as well.
  QSizeF canvasSize() const { return m_row.layout == Layout::Header ? QSizeF(900, 300) : QSizeF(400, 400); }
  QString family() const { return QString::fromLatin1(m_row.family); }
  void buildRoundBadge(ECBaseObjectList& out) const;
  void buildShieldBadge(ECBaseObjectList& out) const;
  void buildCircleMonogram(ECBaseObjectList& out) const;
  void buildFrameMonogram(ECBaseObjectList& out) const;
  void buildProfilePicture(ECBaseObjectList& out) const;
  void buildHeader(ECBaseObjectList& out) const;

  // A reference, so the row must outlive the preset; the rows of kRows do, being constants that
  // last as long as the program.
  const PresetRow& m_row;
  QString m_name;
  QString m_tagline;
  QColor m_primary;
  QColor m_accent;
  QColor m_textColor;
  // A factor on the layout's own text size, not a size in itself: at the limits 0.4 and 1.6 the
  // round badge's 32 becomes 12.8 and 51.2. The symbol's factor works the same way.
  double m_nameSize = 1.0;
  double m_symbolSize = 1.0;
};

// Registers the values that all rows share. It has no factory, as this class needs a row to be
// built from. The names given here are the keys listed in makePointsOfInterest, and "clipartPath"
// is inherited, so a renamed key must be changed in both places.
const ECClassInfo& ECLogoConfigurablePreset::staticClassInfo() {
  using C = ECLogoConfigurablePreset;
  // One range serves both size factors; value descriptions take their limits from it.
  ECPropertyOptions scale;
  scale.minValue = 0.4;
  scale.maxValue = 1.6;
  static const ECClassInfo* info =
      ECClassBuilder<C>("ECLogoConfigurablePreset", &ECBaseConfigurableObjectsContainerPreset::staticClassInfo())
          .field("name", &C::m_name)
          .field("tagline", &C::m_tagline)
          .field("primaryColor", &C::m_primary)
          .field("accentColor", &C::m_accent)
          .field("textColor", &C::m_textColor)
          .field("nameSize", &C::m_nameSize, scale)
          .field("symbolSize", &C::m_symbolSize, scale)
          .build();
  return *info;
}

// Expects an empty container, which rebuild() provides. Size and background are set on each build
// too, so the result depends on the row and the current values alone.
void ECLogoConfigurablePreset::buildDesign(ECObjectsContainer& container) const {
  container.setSize(canvasSize());
  container.setBackgroundColor(Qt::white);
  ECBaseObjectList objects;
  switch (m_row.layout) {
    case Layout::RoundBadge:
      buildRoundBadge(objects);
      break;
    case Layout::ShieldBadge:
      buildShieldBadge(objects);
      break;
    case Layout::CircleMonogram:
      buildCircleMonogram(objects);
      break;
    case Layout::FrameMonogram:
      buildFrameMonogram(objects);
      break;
    case Layout::ProfilePicture:
      buildProfilePicture(objects);
      break;
    case Layout::Header:
      buildHeader(objects);
      break;
  }
  // Added in the order the builder listed them, backdrop first and text last; reordering a
  // builder's lines changes what covers what. Null parts are skipped.
  for (const auto& object : objects)
    if (object) container.addObject(object);
}

void ECLogoConfigurablePreset::buildRoundBadge(ECBaseObjectList& out) const {
  // A circle of radius 160 around (200, 200), the middle of the canvas; the parts below are given
  // as insets from it.
  const QRectF outer(40, 40, 320, 320);
  if (m_row.variant == 0) {
    out << shape<ECEllipseObject>(outer,
                                  {gradientFill(m_primary.lighter(130), m_primary, 0), shadow(12, {0, 6}, 0.35)});
  } else {
    // Ten units larger on each side than the plain disc, so the wheel spans 30 to 370.
    out << shape<ECCogwheelObject>(outer.adjusted(-10, -10, 10, 10), {colorFill(m_primary), shadow(8, {0, 4}, 0.3)});
    out << shape<ECEllipseObject>(outer.adjusted(60, 60, -60, -60), {colorFill(m_primary)});  // fills the wheel's hub
  }
  // The ring: an accent disc with a hole, combined in a group.
  out << group({shape<ECEllipseObject>(outer.adjusted(18, 18, -18, -18), {colorFill(m_accent)}),
                shape<ECEllipseObject>(outer.adjusted(28, 28, -28, -28), {colorFill(m_accent)}, ECCombineSubtract)});
  // These three centres, (200, 150), (200, 235) and (200, 280), are repeated in
  // makePointsOfInterest as marker positions. Move both together, here and in the other layouts,
  // or the markers drift off their parts.
  out << symbol(clipartPath(), QPointF(200, 150), 90 * m_symbolSize, {colorFill(m_accent)});
  out << textLine(m_name, family(), true, 32 * m_nameSize, {colorFill(m_textColor)}, QPointF(200, 235), 0.08);
  out << textLine(m_tagline, family(), false, 20, {colorFill(m_accent)}, QPointF(200, 280));
}

void ECLogoConfigurablePreset::buildShieldBadge(ECBaseObjectList& out) const {
  // Spans 70 to 330 across and 30 to 360 down, so the tip points at the middle of the canvas, x =
  // 200.
  const QRectF r(70, 30, 260, 330);
  out << pathShape(shieldPath(r),
                   {gradientFill(m_primary.lighter(125), m_primary.darker(115), 0), shadow(12, {0, 6}, 0.35)});
  // An inner contour: the fill has alpha 0 and leaves the gradient visible, and the accent glow
  // draws the edge. The inset is 14 at the top and sides but 24 at the bottom, where the shield
  // narrows to its tip.
  out << pathShape(shieldPath(r.adjusted(14, 14, -14, -24)),
                   {std::make_shared<ECFillWithColorFilter>(QColor(0, 0, 0, 0)), glow(m_accent, 3)});
  // The band is as wide as the inner contour, 84 to 316, and its middle is y = 200 + 22 = 222, the
  // line on which the name is centred.
  if (m_row.variant == 1) out << shape<ECRectObject>(QRectF(84, 200, 232, 44), {colorFill(m_accent)});
  out << symbol(clipartPath(), QPointF(200, 120), 100 * m_symbolSize, {colorFill(m_accent)});
  // The band already has the accent colour, so the name on it takes the primary one. In this
  // variant the text colour therefore reaches the tagline alone.
  const QColor nameColor = m_row.variant == 1 ? m_primary : m_textColor;
  out << textLine(m_name, family(), true, 34 * m_nameSize, {colorFill(nameColor)}, QPointF(200, 222), 0.06);
  out << textLine(m_tagline, family(), false, 18, {colorFill(m_textColor)}, QPointF(200, 275));
}

void ECLogoConfigurablePreset::buildCircleMonogram(ECBaseObjectList& out) const {
  // The disc ends at y = 330, which leaves the strip below it for the tagline.
  const QRectF disc(50, 30, 300, 300);
  if (m_row.variant == 0) {
    out << shape<ECEllipseObject>(disc, {colorFill(m_primary)});
  } else {
    out << shape<ECEllipseObject>(disc, {colorFill(m_accent)});
    // The outer circle is inset by 12 and the one cut out of it by 20, so the ring is 8 wide and
    // the accent disc shows on both sides of it.
    out << group({shape<ECEllipseObject>(disc.adjusted(12, 12, -12, -12), {colorFill(m_primary)}),
                  shape<ECEllipseObject>(disc.adjusted(20, 20, -20, -20), {colorFill(m_primary)}, ECCombineSubtract)});
  }
  // On the light disc of the ring the symbol takes the ring's colour.
  out << symbol(clipartPath(), QPointF(200, 85), 44 * m_symbolSize,
                {colorFill(m_row.variant == 0 ? m_accent : m_primary)});
  // The large size suits one or two letters, as in the defaults "AK" and "LM"; it depends on the
  // size factor, not on the length of the name.
  out << textLine(m_name, family(), false, 130 * m_nameSize, {colorFill(m_textColor)}, QPointF(200, 190));
  // Lies below the disc on the white canvas, hence the primary colour: the classic row's text
  // colour is white and would not show there.
  out << textLine(m_tagline, family(), false, 24, {colorFill(m_primary)}, QPointF(200, 365), 0.1);
}

void ECLogoConfigurablePreset::buildFrameMonogram(ECBaseObjectList& out) const {
  const QRectF frame(60, 40, 280, 280);
  if (m_row.variant == 0) {
    // The inner square is cut out of the outer one, which leaves a frame 10 wide. Its middle is
    // open, so the symbol and letters stand directly on the white canvas.
    out << group({shape<ECRectObject>(frame, {colorFill(m_accent)}),
                  shape<ECRectObject>(frame.adjusted(10, 10, -10, -10), {colorFill(m_accent)}, ECCombineSubtract)});
  } else {
    // The same frame and width as above, with the other rectangle class for both the outside and
    // the cut, so the two edges match.
    out << group(
        {shape<ECLoopedRectObject>(frame, {colorFill(m_accent)}),
         shape<ECLoopedRectObject>(frame.adjusted(10, 10, -10, -10), {colorFill(m_accent)}, ECCombineSubtract)});
  }
  out << symbol(clipartPath(), QPointF(200, 90), 40 * m_symbolSize, {colorFill(m_accent)});
  out << textLine(m_name, family(), true, 110 * m_nameSize, {colorFill(m_textColor)}, QPointF(200, 190));
  // The only use of the primary colour in this layout. The letters look the same by default just
  // because both rows give the text colour the same value.
  out << textLine(m_tagline, family(), false, 22, {colorFill(m_primary)}, QPointF(200, 360), 0.12);
}

void ECLogoConfigurablePreset::buildProfilePicture(ECBaseObjectList& out) const {
  if (m_row.variant == 0) {
    // Covers the whole 400 × 400 canvas, so the white background set in buildDesign does not show.
    out << shape<ECRectObject>(QRectF(0, 0, 400, 400), {gradientFill(m_primary, m_accent, -45)});
  } else {
    out << shape<ECRectObject>(QRectF(0, 0, 400, 400), {colorFill(m_primary)});
    // A factor of 300 divides the colour's brightness by three, which keeps the star behind the
    // full accent colour of the symbol.
    out << shape<ECStarObject>(QRectF(40, 40, 320, 320), {colorFill(m_accent.darker(300))});
  }
  // On the gradient the symbol takes the text colour, since the accent is already part of the
  // backdrop; on the plain dark ground it takes the accent with a glow.
  const ECObjectList symbolStyle = m_row.variant == 0 ? ECObjectList{colorFill(m_textColor), shadow(6, {0, 3}, 0.3)}
                                                      : ECObjectList{colorFill(m_accent), glow(m_accent, 10)};
  out << symbol(clipartPath(), QPointF(200, 160), 150 * m_symbolSize, symbolStyle);
  out << textLine(m_name, family(), true, 56 * m_nameSize, {colorFill(m_textColor)}, QPointF(200, 300), 0.1);
  out << textLine(m_tagline, family(), false, 22, {colorFill(m_textColor)}, QPointF(200, 350));
}

void ECLogoConfigurablePreset::buildHeader(ECBaseObjectList& out) const {
  if (m_row.variant == 0) {
    out << shape<ECRectObject>(QRectF(0, 0, 900, 300), {colorFill(m_primary)});
    // A strip along the bottom edge, from y = 270 down to the canvas height of 300.
    out << shape<ECRectObject>(QRectF(0, 270, 900, 30), {colorFill(m_accent)});
  } else {
    out << shape<ECRectObject>(QRectF(0, 0, 900, 300), {gradientFill(m_primary, m_accent, 0)});
    // A translucent white disc, 90 of 255 or about 35 percent opaque. Its centre is (730, 150),
    // halfway down the header.
    out << shape<ECEllipseObject>(QRectF(620, 40, 220, 220), {colorFill(QColor(255, 255, 255, 90))});
  }
  out << symbol(clipartPath(), QPointF(140, 150), 150 * m_symbolSize,
                {colorFill(m_accent.darker(110)), shadow(6, {0, 3}, 0.25)});
  // The name and tagline share the centre x = 500, to the right of the symbol at x = 140. Longer
  // texts spread to both sides of that point.
  out << textLine(m_name, family(), true, 64 * m_nameSize, {colorFill(m_textColor)}, QPointF(500, 125));
  out << textLine(m_tagline, family(), false, 26, {colorFill(m_textColor)}, QPointF(500, 195));
}

// Called by rebuild() after the design is built. The result depends on the layout alone, not on
// the variant or the edited values, so a marker's index means the same point after each rebuild,
// as the click handler expects.
QList<ECPresetPointOfInterestRef> ECLogoConfigurablePreset::makePointsOfInterest() const {
  using P = ECBaseConfigurableObjectsContainerPresetPointOfInterest;
  // The order of the keys is the order in the editor. A key that isn't registered is silently left
  // out there, so spelling matters.
  const QStringList nameKeys{QStringLiteral("name"), QStringLiteral("textColor"), QStringLiteral("nameSize")};
  // The symbol's size is edited here with the colours, not at the symbol's own point, which lists
  // only the path.
  const QStringList colorKeys{QStringLiteral("primaryColor"), QStringLiteral("accentColor"),
                              QStringLiteral("symbolSize")};
  const QStringList taglineKeys{QStringLiteral("tagline")};
  const QStringList symbolKeys{QStringLiteral("clipartPath")};
  // The last argument marks the point whose click also asks the delegate for a symbol; each layout
  // sets it on one point.
  auto point = [](const char* id, QPointF at, const QStringList& keys, bool clipart = false) {
    return std::make_shared<P>(QString::fromLatin1(id), at, keys, clipart);
  };
  switch (m_row.layout) {
    case Layout::RoundBadge:
      // The colour marker at y = 52 sits on the rim, between the disc's edge at 40 and the ring
      // that begins at 58, clear of the other markers.
      return {point("name", {200, 235}, nameKeys), point("colors", {200, 52}, colorKeys),
              point("tagline", {200, 280}, taglineKeys), point("symbol", {200, 150}, symbolKeys, true)};
    case Layout::ShieldBadge:
      // There is no separate tagline marker in this layout, so its key joins the name's: name,
      // textColor, nameSize, tagline. The frame and profile layouts do the same.
      return {point("name", {200, 222}, nameKeys + taglineKeys), point("colors", {90, 60}, colorKeys),
              point("symbol", {200, 120}, symbolKeys, true)};
    case Layout::CircleMonogram:
      return {point("letters", {200, 190}, nameKeys), point("colors", {80, 180}, colorKeys),
              point("tagline", {200, 365}, taglineKeys), point("symbol", {200, 85}, symbolKeys, true)};
    case Layout::FrameMonogram:
      return {point("letters", {200, 190}, nameKeys + taglineKeys), point("colors", {65, 45}, colorKeys),
              point("symbol", {200, 90}, symbolKeys, true)};
    case Layout::ProfilePicture:
      return {point("name", {200, 300}, nameKeys + taglineKeys), point("colors", {40, 40}, colorKeys),
              point("symbol", {200, 160}, symbolKeys, true)};
    case Layout::Header:
      return {point("name", {500, 125}, nameKeys), point("tagline", {500, 195}, taglineKeys),
              point("colors", {860, 40}, colorKeys), point("symbol", {140, 150}, symbolKeys, true)};
  }
  // Reached only for a value outside the enum; the preset then has no markers.
  return {};
}

// One class per row, registered under the row's name.
template <int Row>
class ECTablePreset : public ECLogoConfigurablePreset {
  EC_CLASS_INFO
 public:
  // The row number is part of the type, so each row gets a class of its own although the code is
  // shared.
  ECTablePreset() : ECLogoConfigurablePreset(kRows[Row]) {}
  // Creation has to go through made(): a preset that was merely constructed has no symbol, no
  // objects and no points yet.
  static ECObjectRef make() { return made<ECTablePreset>(); }
};

template <int Row>
const ECClassInfo& ECTablePreset<Row>::staticClassInfo() {
  // Each instantiation has its own static, so a row is registered once, on the first call, however
  // often the function is called later.
  static const ECClassInfo* info =
      ECClassBuilder<ECTablePreset>(kRows[Row].className, &ECLogoConfigurablePreset::staticClassInfo())
          .factory([] { return ECTablePreset::make(); })
          .build();
  return *info;
}

// A fold over the comma operator runs from left to right, so the classes are registered in the
// order of kRows, and that is the order in which they are listed.
template <int... Rows>
void registerRows(std::integer_sequence<int, Rows...>) {
  (ECTablePreset<Rows>::staticClassInfo(), ...);
}

}  // namespace

// Registers the two shared bases before the rows that derive from them. Running it again does no
// harm, as the class infos are built once.
void ECRegisterPresetClasses() {
  ECBaseConfigurableObjectsContainerPreset::staticClassInfo();
  ECLogoConfigurablePreset::staticClassInfo();
  // The count comes from the table, so a new row is registered without any change here.
  registerRows(std::make_integer_sequence<int, int(std::size(kRows))>());
}

// ---- symbols drawn from shapes ----

namespace ECDesignParts {

// Ten corners around (100, 100), alternating between radius 100 and 40, one every 36 degrees. The
// start at -90 degrees points up because y runs down: corner 0 is (100, 0) and corner 1 is about
// (123.5, 67.6).
QPainterPath starPath() {
  QPainterPath p;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? 40 : 100;
    const double a = -M_PI / 2 + i * M_PI / 5;
    const QPointF pt(100 + r * std::cos(a), 100 + r * std::sin(a));
    // The first corner must open the path with moveTo; a lineTo there would draw a line from the
    // origin.
    i ? p.lineTo(pt) : p.moveTo(pt);
  }
  p.closeSubpath();
  return p;
}

QPainterPath leafPath() {
  QPainterPath p;
  p.moveTo(100, 0);
  // Goes down the right side, and the next curve comes back up the left with control points
  // mirrored about x = 100, so the two halves match.
  p.cubicTo(170, 40, 170, 140, 100, 200);
  p.cubicTo(30, 140, 30, 40, 100, 0);
  p.closeSubpath();
  QPainterPath vein;
  vein.addRect(97, 30, 6, 150);
  // The vein is cut out as a real gap, 6 wide and from y = 30 to 180, so whatever lies behind the
  // leaf shows through and no second colour is needed.
  return p.subtracted(vein);
}

QPainterPath boltPath() {
  // The corners span 30 to 170 across and 0 to 200 down. Only the proportions matter, since a
  // symbol is fitted into its place.
  QPainterPath p;
  p.moveTo(120, 0);
  p.lineTo(30, 115);
  p.lineTo(95, 115);
  p.lineTo(70, 200);
  p.lineTo(170, 75);
  p.lineTo(105, 75);
  p.closeSubpath();
  return p;
}

// For the badge's rectangle (70, 30, 260, 330) the sides run straight down to y = 178.5 and then
// curve to the tip at (200, 360).
QPainterPath shieldPath(const QRectF& r) {
  QPainterPath p;
  p.moveTo(r.left(), r.top());
  p.lineTo(r.right(), r.top());
  p.lineTo(r.right(), r.top() + r.height() * 0.45);
  // With the same rectangle the control points are (330, 294) and (252, 333.6): the first
  // continues the straight side without a kink, and the second shapes the approach to the tip.
  p.cubicTo(r.right(), r.top() + r.height() * 0.8, r.center().x() + r.width() * 0.2, r.bottom() - r.height() * 0.08,
            r.center().x(), r.bottom());
  // The mirror image of the right side, drawn from the tip upwards, which is why the control
  // points come in the opposite order.
  p.cubicTo(r.center().x() - r.width() * 0.2, r.bottom() - r.height() * 0.08, r.left(), r.top() + r.height() * 0.8,
            r.left(), r.top() + r.height() * 0.45);
  p.closeSubpath();
  return p;
}

}  // namespace ECDesignParts
