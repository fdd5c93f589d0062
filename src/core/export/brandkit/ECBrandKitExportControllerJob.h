#pragma once
// The brand kit: from one design, the files a business needs, written as one folder:
//   full-colour/         logo.svg, logo.pdf, logo-512.png, logo-1024.png, logo-2048.png (pixels wide, transparent)
//   one-colour-black/    the same in black ink: every fill, stroke and picture, shadows and glows left out
//   one-colour-white/    the same in white ink
//   icons/               favicon.ico (16, 32, 48), favicon.svg, apple-touch-icon.png (180), icon-192.png,
//                        icon-512.png, avatar-400.png (the design inside a safe circle of 80 % of the side)
//   brand-sheet.pdf      one A4 page: the logo, its one-ink versions, palette (HEX, RGB, CMYK), fonts and licences
// The logo files show the canvas; the icons show the design's drawn bounds centred in a square, inside the
// margin, over the job's background (its background mode, transparent by default). A run writes the
// folder beside its target and moves it into place when complete, as every folder result; with writesZIP
// the finished folder reaches the target as one ZIP.

#include "ECBaseExportControllerJob.h"

#include <QList>

class ECBrandKitExportControllerJob : public ECBaseExportControllerJob {
  EC_CLASS_INFO
 public:
  ECBrandKitExportControllerJob();

  /// The logo's widths in pixels unless the job names others (each group writes logo-<width>.png).
  static QList<int> logoWidths() { return {512, 1024, 2048}; }
  /// At most this many widths, each 16…maxLogoWidth pixels.
  static constexpr int maxLogoWidthCount = 8;
  static constexpr int maxLogoWidth = 8192;
  /// The widths the text names, ascending and each once: whole numbers apart by commas or spaces, those out of
  /// range or beyond the count left out.
  static QList<int> logoWidthsFromText(const QString& text);
  /// The PNG widths as the user typed them ("512, 1024, 2048").
  QString pngSizes() const { return m_pngSizes; }
  /// Those of pngSizes, or logoWidths() when it names none.
  QList<int> pngWidths() const;
  /// Only the objects of the document's selection (selectedObjectIdentifiers, which the opener sets), not the
  /// whole design. The choice is stored; without a selection (a document opened again, the command line) the
  /// whole design is written.
  bool exportsSelectionOnly() const { return m_selectionOnly && !m_selectedObjectIdentifiers.isEmpty(); }
  QStringList selectedObjectIdentifiers() const { return m_selectedObjectIdentifiers; }
  /// Icon margin, 0…0.25 of the side on each edge.
  double iconMargin() const { return m_iconMargin; }
  void setIconMargin(double margin) { setValueForKey(QStringLiteral("iconMargin"), margin); }
  bool writesFullColor() const { return m_writesFullColor; }
  bool writesOneColor() const { return m_writesOneColor; }
  bool writesIcons() const { return m_writesIcons; }
  /// brand-sheet.pdf at the kit's top (ECBrandSheet).
  bool writesBrandSheet() const { return m_writesBrandSheet; }

  /// The kit reaches its target as one ZIP (the groups at its top) instead of a folder.
  bool writesZIP() const { return m_writesZIP; }
  bool packsResultIntoZIP() const override { return m_writesZIP; }
  /// The brand sheet when the kit has one (it shows the logo, its one-ink versions with the white one on a dark
  /// ground, the palette and the small-size check), else the first logo or icon the kit writes.
  QString previewKind() const override;
  QString temporaryResultPathForPreview() const override;
  QVariantList propertyEditDictionaries() const override;
  std::optional<ECError> writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                           const QString& path) const override;

 private:
  template <class C>
  friend class ECClassBuilder;
  double m_iconMargin = 0.1;
  bool m_writesFullColor = true;
  bool m_writesOneColor = true;
  bool m_writesIcons = true;
  bool m_writesBrandSheet = true;
  bool m_writesZIP = false;
  QString m_pngSizes = QStringLiteral("512, 1024, 2048");
  bool m_selectionOnly = false;
  QStringList m_selectedObjectIdentifiers;
};
