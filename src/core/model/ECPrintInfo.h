#pragma once
// The print settings stored with a document: a page setup and the application's own print settings.

#include <QPageLayout>
#include <QVariantMap>
#include <optional>

struct ECPrintInfo {
  QPageLayout pageLayout;
  /// "embloraPrintCutMarks", "embloraPrintCanvasBorder", "embloraPrintBackgroundObjects", "embloraRasterDPI",
  /// "embloraXCopies", "embloraYCopies", "embloraMarginsFactor"; missing or 0 = the default.
  QVariantMap settings;

  static inline const QString printCutMarksKey = QStringLiteral("embloraPrintCutMarks");
  static inline const QString printCanvasBorderKey = QStringLiteral("embloraPrintCanvasBorder");
  static inline const QString printBackgroundObjectsKey = QStringLiteral("embloraPrintBackgroundObjects");
  static inline const QString rasterDPIKey = QStringLiteral("embloraRasterDPI");
  static inline const QString xCopiesKey = QStringLiteral("embloraXCopies");
  static inline const QString yCopiesKey = QStringLiteral("embloraYCopies");
  static inline const QString marginsFactorKey = QStringLiteral("embloraMarginsFactor");

  /// A4 portrait with 10 mm margins and no settings.
  ECPrintInfo();

  // Effective values: missing, zero or unusable settings answer the defaults (NO, NO, YES, 300, 1, 1, 0.05).
  bool printCutMarks() const;
  bool printCanvasBorder() const;
  bool printBackgroundObjects() const;
  double rasterDPI() const;
  int xCopies() const;
  int yCopies() const;
  double marginsFactor() const;

  /// The archive form: plain numbers and strings only.
  QVariantMap toVariantMap() const;
  /// none when the map is not a print info (unknown page units, margins outside the page, bad types).
  static std::optional<ECPrintInfo> fromVariantMap(const QVariantMap& map);
};
