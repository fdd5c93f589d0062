/*
 * Composes the kit's A4 page as a PDF and gathers the facts printed on it. write works from top to
 * bottom with a running y that each block moves on: the logo and its one-ink versions, the
 * palette, the small-size check, the fonts. Palette and fonts come from the objects with their
 * group members flattened into one list. Licences are read from the font files that fontconfig
 * finds, and CMYK values from one colour transform shared by the whole process. The page is built
 * in memory and written out only when complete.
 */
#include "ECBrandSheet.h"

#include "ECAtomicFile.h"
#include "ECBaseTextObject.h"
#include "ECBrandKitCheck.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECCompositor.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECRenderPlanner.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include <lcms2.h>
#include <mutex>

namespace ECBrandSheet {
namespace {
// The one answer for each way the licence search can fail: no matching file, a face that does not
// open, or a font without licence entries.
const QString kNotStated = QStringLiteral("licence not stated");

void collect(const ECRef<ECBaseObject>& object, QList<ECRef<ECBaseObject>>& out) {
  if (!object) return;
  // A group goes in ahead of its members, so colours the group itself owns are counted too, and
  // the list keeps drawing order.
  out.append(object);
  if (const auto* group = dynamic_cast<const ECGroupObject*>(object.get())) {
    for (const auto& m : group->subObjects()) collect(m, out);
  }
}

// The result holds no null entries, which lets the palette and font loops dereference without a
// test.
QList<ECRef<ECBaseObject>> withMembers(const QList<ECRef<ECBaseObject>>& objects) {
  QList<ECRef<ECBaseObject>> out;
  for (const auto& o : objects) collect(o, out);
  return out;
}

// A name-table string as text: UTF-16BE for the Windows and Unicode platforms, Latin-1 for the others.
QString nameText(const FT_SfntName& name) {
  // The string in a name record has no terminating zero, so its length must be given.
  const QByteArray bytes(reinterpret_cast<const char*>(name.string), int(name.string_len));
  if (name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
    QString text;
    // Takes two bytes at a time, high byte first: 0x20 0x19 becomes U+2019. An odd last byte is
    // ignored, and the uchar casts keep bytes of 0x80 and above from being sign-extended.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
      text.append(QChar(ushort((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
    return text;
  }
  return QString::fromLatin1(bytes);
}

// The face file fontconfig matches for family and style.
QString faceFile(const QString& family, const QString& style, int* index) {
  // Stays empty unless the requested family itself is found; index is written only together with a
  // file.
  QString file;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return file;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
  if (!style.isEmpty())
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style.toUtf8().constData()));
  // Both substitutions have to run before FcFontMatch, which expects a pattern completed by the
  // configuration and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* matchedFamily = nullptr;
    FcChar8* path = nullptr;
    // A substitute family is not the design's face: its licence says nothing about the one asked for.
    if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch && matchedFamily &&
        QString::fromUtf8(reinterpret_cast<const char*>(matchedFamily)).compare(family, Qt::CaseInsensitive) == 0 &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
      // The path belongs to match, so it is copied here before the pattern is destroyed.
      file = QString::fromUtf8(reinterpret_cast<const char*>(path));
      // One file can hold several faces, as a font collection does; the index tells FreeType which
      // of them to open.
      if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

// If the CMYK profile cannot be opened, both fields stay empty; cmykOf then gives no value and the
// sheet says so.
struct Profile {
  cmsHTRANSFORM transform = nullptr;
  QString description;
};

const Profile& profile() {
  static Profile p;
  static std::once_flag once;
  // Loads the profile once even when several threads ask at the same time. A failure is kept as
  // well: the file is not tried again while the process runs.
  std::call_once(once, [] {
    const QByteArray path = QFile::encodeName(cmykProfilePath());
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(path.constData(), "r");
    if (!cmyk) return;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    char text[256] = {};
    if (cmsGetProfileInfoASCII(cmyk, cmsInfoDescription, "en", "US", text, sizeof text) > 0)
      p.description = QString::fromLatin1(text).trimmed();
    if (srgb) p.transform = cmsCreateTransform(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    // Both profiles can be closed here, since an lcms transform does not need them once it has
    // been created.
    if (srgb) cmsCloseProfile(srgb);
    cmsCloseProfile(cmyk);
  });
  return p;
}

// Alpha is left out: the result has six digits, such as #FF8000.
QString hexOf(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

// The objects drawn into box (page points), the canvas part design fitted in it.
void drawDesign(QPainter& painter, const ECExportSource& source, const QRectF& design, const QRectF& box,
                const QColor& ink, const QColor& ground) {
  // The clip, transform, pen and brush set below end with the matching restore, so the caller goes
  // on in plain page points.
  painter.save();
  if (ground.isValid()) painter.fillRect(box, ground);
  painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(box);
  const QRectF inner = box.adjusted(10, 10, -10, -10);
  // The smaller ratio wins, so the design fits both ways. In the 515 by 190 box the inner area is
  // 495 by 170, and a design of 1000 by 500 gets min(0.495, 0.34) = 0.34, drawn 340 by 170. The
  // tiny lower bound avoids dividing by zero.
  const double scale =
      std::min(inner.width() / std::max(design.width(), 1e-6), inner.height() / std::max(design.height(), 1e-6));
  const QSizeF drawn = design.size() * scale;
  const QPointF at(inner.center().x() - drawn.width() / 2, inner.center().y() - drawn.height() / 2);
  // Without a container there are no document settings to take over, so the defaults apply.
  ECRenderSettings settings = source.container ? ecExportRenderSettings(*source.container) : ECRenderSettings();
  settings.vectorOutput = true;
  // Effects and pictures at twice the box's density: sharp in print at the sheet's size.
  settings.deviceScale = std::clamp(scale * 2, 0.05, 16.0);
  settings.areaOfInterest = design;
  settings.ink = ink;
  // Uses the same filter as the one-ink logo files, so the sheet shows the objects those files
  // contain.
  const QList<ECPlaneList> planes =
      ECCompositor::planesForObjects(ink.isValid() ? ecBrandKitInkObjects(source.objects) : source.objects, settings);
  // Set while coordinates are still page points. Objects that reach beyond the design may run into
  // the 10 point border but not out of the box.
  painter.setClipRect(box);
  // The calls act on a point in reverse order: the design's corner moves to the origin, is scaled,
  // then lands at the centred position.
  painter.translate(at);
  painter.scale(scale, scale);
  painter.translate(-design.topLeft());
  for (const ECPlaneList& list : planes) list.draw(painter);
  painter.restore();
}

// Moves y down by 24 in all, with the baseline 16 below the old position. It leaves its own bold
// font and dark pen set, so callers choose theirs afterwards.
void heading(QPainter& p, const QString& text, double x, double& y) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSizeF(11);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(30, 30, 30));
  y += 16;
  p.drawText(QPointF(x, y), text);
  y += 8;
}

QFont bodyFont(double size = 8) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSizeF(size);
  return f;
}
}  // namespace

// Counts how many colour handles use each colour, in groups too, and puts the most used first.
QList<PaletteColor> paletteOfObjects(const QList<ECRef<ECBaseObject>>& objects) {
  QList<PaletteColor> out;
  QHash<QRgb, qsizetype> indexOf;
  for (const auto& object : withMembers(objects)) {
    for (const auto& handle : ECColorsContainer::colorHandlesOwnedBy(*object, &ECBaseObject::staticClassInfo())) {
      const auto color = handle ? handle->color() : nullptr;
      if (!color) continue;
      const QColor c = QColor::fromRgbF(color->r(), color->g(), color->b(), color->a());
      // The key has 8 bits per channel and includes alpha: shades that round to the same bytes
      // become one entry, while a solid and a half transparent red stay two.
      const QRgb key = c.rgba();
      if (const auto it = indexOf.constFind(key); it != indexOf.constEnd()) {
        ++out[*it].usage;
      } else {
        // Stores a position in out, which stays valid because entries are only appended until the
        // sort.
        indexOf.insert(key, out.size());
        out.append({c, 1});
      }
    }
  }
  // A stable sort keeps colours of equal usage in the order they were first met, so the same
  // design gives the same palette each time.
  std::stable_sort(out.begin(), out.end(),
                   [](const PaletteColor& a, const PaletteColor& b) { return a.usage > b.usage; });
  return out;
}

// Opens the font file and scans its name table. A licence description is preferred, its URL comes
// next, and a fixed text is the last resort, so the result is not empty.
QString licenceOfFace(const QString& family, const QString& style) {
  int index = 0;
  const QString file = faceFile(family, style, &index);
  if (file.isEmpty()) return kNotStated;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return kNotStated;
  QString description, url;
  FT_Face face = nullptr;
  if (FT_New_Face(library, QFile::encodeName(file).constData(), index, &face) == 0) {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
      FT_SfntName name;
      if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
      // English entries first: the Windows platform's US English, else whatever comes first.
      const bool english = name.platform_id != TT_PLATFORM_MICROSOFT || name.language_id == 0x0409;
      // The first entry of any language is kept until an English one replaces it. With German
      // before US English the German text is overwritten; the other way round it is skipped.
      if (name.name_id == TT_NAME_ID_LICENSE && (description.isEmpty() || english))
        description = nameText(name).trimmed();
      if (name.name_id == TT_NAME_ID_LICENSE_URL && (url.isEmpty() || english)) url = nameText(name).trimmed();
    }
    // The face must be released before the library that made it.
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  if (!description.isEmpty()) return description;
  if (!url.isEmpty()) return url;
  return kNotStated;
}

QList<FontUse> fontsOfObjects(const QList<ECRef<ECBaseObject>>& objects) {
  QList<FontUse> out;
  QSet<QString> seen;
  for (const auto& object : withMembers(objects)) {
    const auto* text = dynamic_cast<const ECBaseTextObject*>(object.get());
    if (!text) continue;
    const QFont font = text->font();
    // A face chosen by weight and slant (as imported text is) names no style of its own.
    QString style = font.styleName().isEmpty() ? QFontDatabase::styleString(font) : font.styleName();
    // Qt may call the upright face "Normal" where another object says "Regular"; one name keeps
    // them from being listed as two fonts.
    if (style == QLatin1String("Normal")) style = QStringLiteral("Regular");
    // The zero character keeps family and style apart, so "A B" with "C" cannot give the same key
    // as "A" with "B C".
    const QString key = font.family() + QChar(0) + style;
    // Tested before licenceOfFace, so the font file is opened once per face and not once per text
    // object.
    if (seen.contains(key)) continue;
    seen.insert(key);
    out.append({font.family(), style, licenceOfFace(font.family(), style)});
  }
  return out;
}

QString cmykProfilePath() { return QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc"); }

QString cmykProfileDescription() { return profile().description; }

// Gives the four inks in percent, or nothing when there is no transform. The colour's alpha plays
// no part.
std::optional<std::array<double, 4>> cmykOf(const QColor& color) {
  const Profile& p = profile();
  if (!p.transform) return std::nullopt;
  const QColor c = color.toRgb();
  const quint8 rgb[3] = {quint8(c.red()), quint8(c.green()), quint8(c.blue())};
  double cmyk[4] = {};
  cmsDoTransform(p.transform, rgb, cmyk, 1);
  std::array<double, 4> out{};
  // The transform writes doubles on a scale of 0 to 100; the clamp removes small overshoots at
  // either end.
  for (int i = 0; i < 4; ++i) out[size_t(i)] = std::clamp(cmyk[i], 0.0, 100.0);
  return out;
}

std::optional<ECError> write(const ECExportSource& source, const QRectF& design, const QString& title,
                             const QString& path) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Emblora"));
    writer.setTitle(title);
    // At 72 dots per inch one painter unit is one point, so the sizes below are page points and A4
    // is 595 by 842.
    writer.setResolution(72);
    if (!writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point)))
      return ECExportErrors::renderFailed(QStringLiteral("brand-sheet.pdf"));
    QPainter p;
    if (!p.begin(&writer)) return ECExportErrors::renderFailed(QStringLiteral("brand-sheet.pdf"));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // A white page, as printed: previews would otherwise show it see-through.
    p.fillRect(QRectF(0, 0, 595, 842), Qt::white);
    const double left = 40, width = 595 - 80;
    double y = 40;
    QFont titleFont(QStringLiteral("DejaVu Sans"));
    titleFont.setPointSizeF(18);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(QColor(20, 20, 20));
    p.drawText(QPointF(left, y + 18), title);
    y += 30;

    // The logo, then its one-ink versions side by side, the white one on a dark ground.
    drawDesign(p, source, design, QRectF(left, y, width, 190), QColor(), QColor());
    y += 198;
    // Two boxes of 252.5 with a gap of 10: the second starts at 302.5 and ends at 555, in line
    // with the logo's box above.
    const double half = (width - 10) / 2;
    drawDesign(p, source, design, QRectF(left, y, half, 100), QColor(Qt::black), QColor(Qt::white));
    drawDesign(p, source, design, QRectF(left + half + 10, y, half, 100), QColor(Qt::white), QColor(32, 32, 36));
    y += 104;

    heading(p, QStringLiteral("Colours"), left, y);
    const QList<PaletteColor> palette = paletteOfObjects(source.objects);
    p.setFont(bodyFont());
    // At most twelve colours, which is six rows; the palette is sorted, so the ones left out are
    // the least used.
    const int shown = int(std::min<qsizetype>(palette.size(), 12));
    for (int i = 0; i < shown; ++i) {
      // Fills two columns row by row: the fourth colour (i = 3) goes to the right column, 30
      // points down.
      const double x = left + (i % 2) * (width / 2), rowY = y + (i / 2) * 30;
      const QColor c = palette[i].color;
      p.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
      // Painted opaque, to agree with the HEX and RGB values beside it, which carry no alpha.
      p.setBrush(QColor(c.red(), c.green(), c.blue()));
      p.drawRect(QRectF(x, rowY, 24, 24));
      p.setPen(QColor(30, 30, 30));
      QString cmyk = QStringLiteral("CMYK not available");
      if (const auto v = cmykOf(c)) {
        cmyk = QStringLiteral("C %1  M %2  Y %3  K %4")
                   .arg(std::lround((*v)[0]))
                   .arg(std::lround((*v)[1]))
                   .arg(std::lround((*v)[2]))
                   .arg(std::lround((*v)[3]));
      }
      p.drawText(QPointF(x + 30, rowY + 9),
                 QStringLiteral("%1   RGB %2, %3, %4").arg(hexOf(c)).arg(c.red()).arg(c.green()).arg(c.blue()));
      p.drawText(QPointF(x + 30, rowY + 20), cmyk);
    }
    // Rounds up to whole rows: five colours take three rows, 90 points.
    y += ((shown + 1) / 2) * 30;
    p.setFont(bodyFont(7));
    p.setPen(QColor(90, 90, 90));
    const QString described = cmykProfileDescription();
    p.drawText(QPointF(left, y + 8),
               QStringLiteral("CMYK through the profile %1 (%2), relative colorimetric.")
                   .arg(described.isEmpty() ? QStringLiteral("default_cmyk.icc") : described, cmykProfilePath()));
    if (palette.size() > shown)
      p.drawText(QPointF(left, y + 18), QStringLiteral("%1 more colours are used less.").arg(palette.size() - shown));
    y += 24;

    // The small-size check: the design at each size (drawn at its pixels), the verdict and the warnings.
    const ECBrandKitCheck check = ECBrandKitCheck::run(source, design);
    heading(p, QStringLiteral("Small sizes: %1").arg(check.verdict), left, y);
    double x = left;
    for (const QImage& picture : check.pictures) {
      if (picture.isNull()) continue;
      // One pixel per point, so the pictures keep their relative sizes on the page.
      const QRectF at(x, y + 2, picture.width(), picture.height());
      p.fillRect(at.adjusted(-2, -2, 2, 2), QColor(245, 245, 245));
      p.drawImage(at, picture);
      x += picture.width() + 16;
    }
    // Room for the tallest picture: 48 points plus its pale border end 52 below y, leaving 4 to
    // spare.
    y += 56;
    p.setFont(bodyFont(7.5));
    p.setPen(QColor(150, 40, 20));
    // Limited to six lines so that a long list leaves room for the fonts; the rest is given as a
    // number.
    for (const QString& warning : check.warnings.mid(0, 6)) {
      p.drawText(QPointF(left, y + 8), warning);
      y += 11;
    }
    if (check.warnings.size() > 6) {
      p.drawText(QPointF(left, y + 8), QStringLiteral("…and %1 more.").arg(check.warnings.size() - 6));
      y += 11;
    }

    heading(p, QStringLiteral("Fonts"), left, y);
    p.setFont(bodyFont());
    p.setPen(QColor(30, 30, 30));
    const QList<FontUse> fonts = fontsOfObjects(source.objects);
    if (fonts.isEmpty()) {
      p.drawText(QPointF(left, y + 10), QStringLiteral("The design sets no text."));
      y += 14;
    }
    const QFontMetricsF metrics(bodyFont());
    for (const FontUse& f : fonts) {
      // Fonts that would run into the foot of the page are left out.
      if (y > 842 - 60) break;
      // simplified() turns line breaks in a licence text into spaces, since each font gets a
      // single line, cut to the page width below.
      const QString line = QStringLiteral("%1 %2 — %3").arg(f.family, f.style, f.licence.simplified());
      p.drawText(QPointF(left, y + 10), metrics.elidedText(line, Qt::ElideRight, width));
      y += 13;
    }
    // Ends the document, so the PDF in the buffer is complete before the data is used after this
    // block.
    if (!p.end()) return ECExportErrors::renderFailed(QStringLiteral("brand-sheet.pdf"));
  }
  QString why;
  // The target is touched only here; errors while drawing have returned earlier.
  if (!ECAtomicFile::writeFile(path, buffer.data(), &why)) return ECExportErrors::targetNotWritable(path, why);
  return std::nullopt;
}

}  // namespace ECBrandSheet
