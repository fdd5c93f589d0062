#pragma once
// The brand kit's small-size and contrast check: the design at 16, 24, 32 and 48 pixels, with a warning for
// each text whose capitals are under 6 pixels tall at 32 pixels, for each pair of touching colours under
// 1.5:1 (WCAG), and for the full colour design against white and against black where most of it falls
// under 3:1; and a one-line verdict. The kit's job preview and its brand sheet show it.

#include "ECExportSupport.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

struct ECBrandKitCheck {
  static QList<int> sizes() { return {16, 24, 32, 48}; }
  static constexpr int verdictSize = 32;
  static constexpr double minCapHeightPixels = 6;
  static constexpr double minTouchingContrast = 1.5;
  static constexpr double minGroundContrast = 3;

  /// The design centred in a transparent square of each of sizes().
  QList<QImage> pictures;
  QStringList warnings;
  /// "reads at 32 px", or what fails.
  QString verdict;

  /// The check of source's objects, design their drawn bounds (canvas points). Runs on any thread.
  static ECBrandKitCheck run(const ECExportSource& source, const QRectF& design);
  /// The check of every object of a container (a snapshot: it is read only), as the kit shows it.
  static ECBrandKitCheck runOnContainer(const ECRef<ECObjectsContainer>& container);
};

/// The objects a one-ink version draws: background objects left out (in ink a canvas-filling ground would
/// cover the design).
QList<ECRef<ECBaseObject>> ecBrandKitInkObjects(const QList<ECRef<ECBaseObject>>& objects);

/// What of bounds (canvas points) source's objects cover with any opacity, found on a render of at most
/// 1,024 pixels a side (to the pixel, outwards); empty when nothing shows. Drawn bounds reach as far as
/// a style or a faded shadow could, which is rarely where the design shows.
QRectF ecBrandKitVisibleBounds(const ECExportSource& source, const QRectF& bounds);

/// The design's bounds centred in a square of side pixels over source's background: fitted into a content
/// square of that many pixels, or with its diagonal on a circle of that diameter (avatars are cut round).
QImage ecBrandKitSquare(const ECExportSource& source, const QRectF& design, int side, double content, bool circle);
