#pragma once
// The brand kit's sheet: one A4 page for a printer or a web designer with the logo in full colour, its
// one-ink versions (the white one on a dark ground), the palette with HEX, RGB and CMYK values, the fonts
// with their licences, and the small-size check. CMYK comes from LittleCMS through Ghostscript's default
// CMYK profile, whose name the sheet prints; licences from the font files' name tables.

#include "ECExportSupport.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <array>
#include <optional>

namespace ECBrandSheet {

struct PaletteColor {
  QColor color;
  /// The style colour handles that use it.
  int usage = 0;
};

struct FontUse {
  QString family;
  QString style;
  /// The face's licence as its name table states it (description, else URL); "licence not stated" when it
  /// states none or the face is not installed.
  QString licence;
};

/// The colours the objects' styles use (members of groups included), equal 8-bit colours together, most
/// used first.
QList<PaletteColor> paletteOfObjects(const QList<ECRef<ECBaseObject>>& objects);
/// The families and styles the text objects use, each once, in drawing order, with their licences.
QList<FontUse> fontsOfObjects(const QList<ECRef<ECBaseObject>>& objects);
/// The licence text of the installed face of family and style (see FontUse::licence).
QString licenceOfFace(const QString& family, const QString& style);

/// The CMYK profile the sheet converts through (Ghostscript's default_cmyk.icc).
QString cmykProfilePath();
/// The profile's description; empty when it cannot be read.
QString cmykProfileDescription();
/// C, M, Y and K in percent (0…100) of an sRGB colour through the profile with relative colorimetric intent;
/// none when the profile cannot be read.
std::optional<std::array<double, 4>> cmykOf(const QColor& color);

/// Writes the sheet for source (the objects the kit shows, design their drawn bounds) as a one-page PDF at
/// path; title names it (the document). On failure nothing is left at path.
std::optional<ECError> write(const ECExportSource& source, const QRectF& design, const QString& title,
                             const QString& path);

}  // namespace ECBrandSheet
