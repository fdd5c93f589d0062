#include "ECBrandKitExportControllerJob.h"

#include "ECAtomicFile.h"
#include "ECCompositor.h"
#include "ECExportSupport.h"
#include "ECICOWriter.h"
#include "ECObjectsContainer.h"
#include "ECPackage.h"
#include "ECPNGWriter.h"
#include "ECRasterRows.h"
#include "ECRenderPlanner.h"
#include "ECValueDescription.h"
#include "ECVectorWriters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {
constexpr int kSupersampling = 2;
const QString kFullColor = QStringLiteral("full-colour");
const QString kBlack = QStringLiteral("one-colour-black");
const QString kWhite = QStringLiteral("one-colour-white");
const QString kIcons = QStringLiteral("icons");

// An ink pixel's opacity for a design pixel of alpha a: solid from about 0.6, nothing below about 0.4, a
// short ramp between so that edges stay smooth; faint shadows and glows drop out, half-opaque areas become
// solid ink.
int inkAlpha(int a) { return std::clamp((a - 96) * 255 / 64, 0, 255); }

QImage inked(QImage band, const QColor& ink) {
  if (band.isNull()) return band;
  for (int y = 0; y < band.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(band.scanLine(y));
    for (int x = 0; x < band.width(); ++x) {
      const int a = inkAlpha(qAlpha(row[x]));
      row[x] = qRgba(ink.red() * a / 255, ink.green() * a / 255, ink.blue() * a / 255, a);
    }
  }
  return band;
}

ECRasterRows rowsOfImage(const QImage& image) {
  ECRasterRows rows;
  rows.size = image.size();
  rows.bandHeight = std::max(1, image.height());
  rows.band = [image](int y, int n) { return image.copy(0, y, image.width(), n); };
  return rows;
}

QSize logoPixels(const QSizeF& canvas, int width) {
  return QSize(width, std::max(1, int(std::lround(width * canvas.height() / canvas.width()))));
}

// One step of the kit: writes its file, reporting its progress within from…to of the run.
using Step = std::function<std::optional<ECError>(double from, double to)>;

struct KitWriter {
  const ECExportSource& source;
  const ECExportJobSettings& settings;
  QString folder;
  QRectF design;

  QString file(const QString& group, const QString& name) const {
    return folder + QLatin1Char('/') + group + QLatin1Char('/') + name;
  }

  std::optional<ECError> logoPNG(const QString& group, int width, const std::optional<QColor>& ink, double from,
                                 double to) const {
    const QSize size = logoPixels(source.canvasSize(), width);
    const ECExportBandRenderer renderer(source, source.objects, size, kSupersampling, QColor());
    ECRasterRows rows = ecRowsFromRenderer(renderer, size, source, false, from, to);
    if (ink) {
      rows.band = [band = rows.band, color = *ink](int y, int n) { return inked(band(y, n), color); };
    }
    return ECPNGWriter::write(file(group, QStringLiteral("logo-%1.png").arg(width)), rows, 72);
  }

  std::optional<ECError> logoVector(ECVectorWriterKind kind, const QString& group, const QString& name, double from,
                                    double to) const {
    ECVectorExportRequest request = ecVectorRequestForSource(source, settings);
    request.zoomFactor = 1;
    request.backgroundColor = QColor();
    request.progress = [this, from, to](double f) { return source.keepGoing(from + (to - from) * f); };
    return ecRunVectorWriter(kind, request, file(group, name));
  }

  // The design's bounds centred in a square of side pixels: fitted into the content square, or with its
  // diagonal on a circle of that diameter (avatars are cut round).
  QImage icon(int side, double content, bool circle) const {
    const double extent =
        circle ? std::hypot(design.width(), design.height()) : std::max(design.width(), design.height());
    const double scale = content / std::max(extent, 1e-6);  // pixels per point
    const double points = side / scale;
    const QRectF area(design.center() - QPointF(points / 2, points / 2), QSizeF(points, points));
    ECRenderSettings render = ecExportRenderSettings(*source.container);
    render.deviceScale = scale * kSupersampling;
    render.areaOfInterest = area;
    const QList<ECPlaneList> planes = ECCompositor::planesForObjects(source.objects, render, false);
    const QImage big =
        ECCompositor::renderPlanes(planes, area, QSize(side, side) * kSupersampling, source.background, false);
    if (big.isNull()) return {};
    return big.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }

  std::optional<ECError> iconPNG(const QString& name, int side, double margin, bool circle) const {
    const QImage image = icon(side, circle ? side * 0.8 : side * (1 - 2 * margin), circle);
    if (image.isNull()) return ECExportErrors::renderFailed(name);
    return ECPNGWriter::write(file(kIcons, name), rowsOfImage(image), 72);
  }

  std::optional<ECError> favicon(double margin) const {
    QList<QByteArray> pngs;
    for (int side : ECICOWriter::faviconSides()) {
      const QImage image = icon(side, side * (1 - 2 * margin), false);
      QByteArray png;
      if (image.isNull()) return ECExportErrors::renderFailed(QStringLiteral("favicon.ico"));
      if (auto e = ECPNGWriter::encode(&png, rowsOfImage(image), 72)) return e;
      pngs << png;
    }
    return ECICOWriter::write(file(kIcons, QStringLiteral("favicon.ico")), ECICOWriter::faviconSides(), pngs);
  }
};
}  // namespace

const ECClassInfo& ECBrandKitExportControllerJob::staticClassInfo() {
  using J = ECBrandKitExportControllerJob;
  const int viewState = ECPropertyArchived | ECPropertyCopied;
  static const ECClassInfo* info =
      ECClassBuilder<J>("ECBrandKitExportControllerJob", &ECBaseExportControllerJob::staticClassInfo())
          .factory([] { return std::make_shared<J>(); })
          .attribute("mode", int(ECExportControllerMode::brandKit))
          .attribute("jobDisplayNameKey", QStringLiteral("_ExportJob_BrandKit"))
          .attribute("iconText", QStringLiteral("KIT"))
          .attribute("previewKind", QStringLiteral("image"))
          .attribute("previewEntry", kFullColor + QStringLiteral("/logo-512.png"))
          .attribute("supportsImageScale", true)
          .attribute("resultIsFolder", true)
          .attribute("notInBatch", true)
          .field("iconMargin", &J::m_iconMargin,
                 {.flags = viewState, .minValue = 0.0, .maxValue = 0.25, .defaultValue = 0.1})
          .field("writesFullColor", &J::m_writesFullColor, {.flags = viewState, .defaultValue = true})
          .field("writesOneColor", &J::m_writesOneColor, {.flags = viewState, .defaultValue = true})
          .field("writesIcons", &J::m_writesIcons, {.flags = viewState, .defaultValue = true})
          .build();
  return *info;
}

ECBrandKitExportControllerJob::ECBrandKitExportControllerJob() = default;

std::optional<ECError> ECBrandKitExportControllerJob::writeFolderAsZIP(const QString& folder, const QString& zipPath) {
  QList<ECPackageEntry> entries;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return ECExportErrors::renderFailed(file.errorString());
    const QString name = QDir(folder).relativeFilePath(path);
    // PNG data is compressed already.
    entries.append({name, file.readAll(), !name.endsWith(QLatin1String(".png"))});
  }
  if (entries.isEmpty()) return ECExportErrors::nothingToExport();
  std::sort(entries.begin(), entries.end(),
            [](const ECPackageEntry& a, const ECPackageEntry& b) { return a.name < b.name; });
  QString why;
  const QByteArray zip = ECPackage::write(QByteArray(), entries, &why);
  if (zip.isEmpty()) return ECExportErrors::renderFailed(why);
  if (!ECAtomicFile::writeFile(zipPath, zip, &why)) return ECExportErrors::targetNotWritable(zipPath, why);
  return std::nullopt;
}

QVariantList ECBrandKitExportControllerJob::propertyEditDictionaries() const {
  using D = ECValueDescription;
  QVariantList list = ECBaseExportControllerJob::propertyEditDictionaries();
  // The kit's sizes are its own: no scale.
  list.removeIf([](const QVariant& d) {
    return d.toMap().value(ValueDescriptionKey::ValueTargetKey) == QLatin1String("zoomFactor");
  });
  list.append(D::boolean(*this, QStringLiteral("writesFullColor"), 6590, "_ExportJob_BrandKitFullColor"));
  list.append(D::boolean(*this, QStringLiteral("writesOneColor"), 6580, "_ExportJob_BrandKitOneColor"));
  list.append(D::boolean(*this, QStringLiteral("writesIcons"), 6570, "_ExportJob_BrandKitIcons"));
  list.append(D::slider(*this, QStringLiteral("iconMargin"), 6560, "_ExportJob_BrandKitIconMargin"));
  return list;
}

std::optional<ECError> ECBrandKitExportControllerJob::writeExportResult(const ECExportSource& source,
                                                                        const ECExportJobSettings& settings,
                                                                        const QString& path) const {
  if (source.objects.isEmpty() || !source.container) return ECExportErrors::nothingToExport();
  const QSizeF canvas = source.canvasSize();
  QRectF design;
  for (const auto& o : source.objects) design |= ECRenderPlanner::drawnBounds(*o);
  design &= QRectF(QPointF(0, 0), canvas);
  if (design.isEmpty() || canvas.isEmpty()) return ECExportErrors::nothingToExport();
  const int widest = logoWidths().last();
  const QSize largest = logoPixels(canvas, widest);
  if (largest.height() > ECPNGWriter::maxSide)
    return ECExportErrors::tooLarge(largest, ECPNGWriter::maxSide, QStringLiteral("PNG"));

  const KitWriter kit{source, settings, path, design};
  const double margin = std::clamp(m_iconMargin, 0.0, 0.25);
  QList<std::pair<QString, Step>> steps;
  if (m_writesFullColor) {
    steps.append({kFullColor, [&kit](double a, double b) {
                    return kit.logoVector(ECVectorWriterKind::SVG, kFullColor, QStringLiteral("logo.svg"), a, b);
                  }});
    steps.append({kFullColor, [&kit](double a, double b) {
                    return kit.logoVector(ECVectorWriterKind::PDF, kFullColor, QStringLiteral("logo.pdf"), a, b);
                  }});
    for (int width : logoWidths()) {
      steps.append({kFullColor,
                    [&kit, width](double a, double b) { return kit.logoPNG(kFullColor, width, std::nullopt, a, b); }});
    }
  }
  if (m_writesOneColor) {
    for (const auto& [group, ink] : {std::pair{kBlack, QColor(Qt::black)}, std::pair{kWhite, QColor(Qt::white)}}) {
      for (int width : logoWidths()) {
        steps.append(
            {group, [&kit, group, ink, width](double a, double b) { return kit.logoPNG(group, width, ink, a, b); }});
      }
    }
  }
  if (m_writesIcons) {
    steps.append({kIcons, [&kit, margin](double, double) { return kit.favicon(margin); }});
    // The vector favicon is the logo itself; browsers fit it into the square.
    steps.append({kIcons, [&kit](double a, double b) {
                    return kit.logoVector(ECVectorWriterKind::SVG, kIcons, QStringLiteral("favicon.svg"), a, b);
                  }});
    for (const auto& [name, side] :
         {std::pair{QStringLiteral("apple-touch-icon.png"), 180}, std::pair{QStringLiteral("icon-192.png"), 192},
          std::pair{QStringLiteral("icon-512.png"), 512}}) {
      steps.append(
          {kIcons, [&kit, name, side, margin](double, double) { return kit.iconPNG(name, side, margin, false); }});
    }
    steps.append(
        {kIcons, [&kit](double, double) { return kit.iconPNG(QStringLiteral("avatar-400.png"), 400, 0, true); }});
  }
  if (steps.isEmpty()) return ECExportErrors::nothingToExport();

  ecRemoveExportPath(path);
  const auto fail = [&path](const ECError& error) {
    ecRemoveExportPath(path);
    return std::optional<ECError>(error);
  };
  for (int i = 0; i < steps.size(); ++i) {
    const double from = double(i) / steps.size(), to = double(i + 1) / steps.size();
    if (!source.keepGoing(from)) return fail(ECExportErrors::cancelled());
    if (!QDir().mkpath(path + QLatin1Char('/') + steps[i].first)) return fail(ECExportErrors::targetNotWritable(path));
    if (auto error = steps[i].second(from, to)) return fail(*error);
  }
  return std::nullopt;
}
