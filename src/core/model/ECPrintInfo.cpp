/*
 * Keeps a page layout beside a loose map of print settings and converts both to and from a plain
 * QVariantMap. The getters put defaults and upper limits on a setting each time it is read, so the
 * map itself may hold missing or oversized values. Writing and reading share one nested form,
 * "page" and "settings", and must change together. Reading refuses the whole map for a bad page,
 * but merely drops a bad setting.
 */
#include "ECPrintInfo.h"

#include <QPageSize>
#include <QRectF>
#include <QSizeF>
#include <cmath>
#include <optional>

namespace {
// Copies tile a page; more than this many per side would print specks.
constexpr int kMaxCopies = 100;

// The finiteness test is needed because NaN would pass d <= 0 as false. For rasterDPI, a missing
// value or -1 gives 300, while 5000 is cut to 2400.
double positiveOr(const QVariant& v, double fallback, double max) {
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok || !std::isfinite(d) || d <= 0) return fallback;
  return std::min(d, max);
}

// A stored switch is honoured as stored; only a missing one takes the default. (Reading 0 as "default" would
// make a switch that defaults to on impossible to turn off.)
bool boolOr(const QVariantMap& m, const QString& key, bool fallback) {
  const QVariant v = m.value(key);
  if (!v.isValid()) return fallback;
  return v.toDouble() != 0;
}
}  // namespace

ECPrintInfo::ECPrintInfo()
    : pageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter) {}

bool ECPrintInfo::printCutMarks() const { return boolOr(settings, printCutMarksKey, false); }
bool ECPrintInfo::printCanvasBorder() const { return boolOr(settings, printCanvasBorderKey, false); }
bool ECPrintInfo::printBackgroundObjects() const { return boolOr(settings, printBackgroundObjectsKey, true); }
double ECPrintInfo::rasterDPI() const { return positiveOr(settings.value(rasterDPIKey), 300.0, 2400.0); }
int ECPrintInfo::xCopies() const { return int(positiveOr(settings.value(xCopiesKey), 1, kMaxCopies)); }
int ECPrintInfo::yCopies() const { return int(positiveOr(settings.value(yCopiesKey), 1, kMaxCopies)); }
double ECPrintInfo::marginsFactor() const { return positiveOr(settings.value(marginsFactorKey), 0.05, 1.0); }

QVariantMap ECPrintInfo::toVariantMap() const {
  QVariantMap page;
  // The page size ignores orientation: landscape A4 is stored as 210 × 297 with "landscape" true,
  // and the reader turns it again.
  const QSizeF size = pageLayout.pageSize().size(QPageSize::Millimeter);
  page.insert(QStringLiteral("width"), size.width());
  page.insert(QStringLiteral("height"), size.height());
  page.insert(QStringLiteral("pageSizeId"), QPageSize::id(pageLayout.pageSize().id()) == QPageSize::Custom
                                                ? QString()
                                                : pageLayout.pageSize().key());
  page.insert(QStringLiteral("landscape"), pageLayout.orientation() == QPageLayout::Landscape);
  const QMarginsF m = pageLayout.margins(QPageLayout::Millimeter);
  page.insert(QStringLiteral("margins"), QVariantList{m.left(), m.top(), m.right(), m.bottom()});
  QVariantMap out;
  out.insert(QStringLiteral("page"), page);
  QVariantMap s;
  for (const QString& key : {printCutMarksKey, printCanvasBorderKey, printBackgroundObjectsKey, rasterDPIKey,
                             xCopiesKey, yCopiesKey, marginsFactorKey}) {
    // Absent keys stay absent, so the getters' defaults still apply after reading back.
    if (settings.contains(key)) s.insert(key, settings.value(key).toDouble());
  }
  out.insert(QStringLiteral("settings"), s);
  return out;
}

std::optional<ECPrintInfo> ECPrintInfo::fromVariantMap(const QVariantMap& map) {
  const QVariantMap page = map.value(QStringLiteral("page")).toMap();
  bool okW = false, okH = false;
  const double w = page.value(QStringLiteral("width")).toDouble(&okW);
  const double h = page.value(QStringLiteral("height")).toDouble(&okH);
  // Paper from 1 mm to 10 m per side.
  if (!okW || !okH || !std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > 10000 || h > 10000) {
    return std::nullopt;
  }
  const QVariantList margins = page.value(QStringLiteral("margins")).toList();
  if (margins.size() != 4) return std::nullopt;
  double mv[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    mv[i] = margins[i].toDouble(&ok);
    if (!ok || !std::isfinite(mv[i]) || mv[i] < 0) return std::nullopt;
  }
  const bool landscape = page.value(QStringLiteral("landscape")).toBool();
  QPageSize size(QSizeF(w, h), QPageSize::Millimeter);
  const QString key = page.value(QStringLiteral("pageSizeId")).toString();
  // A known key replaces the size built from width and height; an empty or unknown one leaves it.
  // Both sides must be valid even when the key decides.
  for (int id = 0; id <= QPageSize::LastPageSize && !key.isEmpty(); ++id) {
    if (QPageSize::key(QPageSize::PageSizeId(id)) == key) {
      size = QPageSize(QPageSize::PageSizeId(id));
      break;
    }
  }
  ECPrintInfo info;
  info.pageLayout = QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                                QPageLayout::Millimeter);
  // fullRect follows the orientation, so margins are checked against the turned paper. On
  // landscape A4, 297 mm wide, left and right margins of 150 each add up to 300 and are refused.
  const QSizeF paper = info.pageLayout.fullRect(QPageLayout::Millimeter).size();
  if (mv[0] + mv[2] >= paper.width() || mv[1] + mv[3] >= paper.height()) return std::nullopt;
  info.pageLayout.setMargins(QMarginsF(mv[0], mv[1], mv[2], mv[3]));
  const QVariantMap s = map.value(QStringLiteral("settings")).toMap();
  for (auto it = s.constBegin(); it != s.constEnd(); ++it) {
    bool ok = false;
    const double d = it.value().toDouble(&ok);
    // A value that is no finite number is left out, so its getter falls back to the default; if
    // kept, boolOr would read such text as off.
    if (ok && std::isfinite(d)) info.settings.insert(it.key(), d);
  }
  return info;
}
