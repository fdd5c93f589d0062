#pragma once
// The brand kit: from one design, the files a business needs, written as one folder:
//   full-colour/         logo.svg, logo.pdf, logo-512.png, logo-1024.png, logo-2048.png (pixels wide, transparent)
//   one-colour-black/    logo-512.png, logo-1024.png, logo-2048.png in black ink
//   one-colour-white/    the same in white ink
//   icons/               favicon.ico (16, 32, 48), favicon.svg, apple-touch-icon.png (180), icon-192.png,
//                        icon-512.png, avatar-400.png (the design inside a safe circle of 80 % of the side)
// The logo files show the canvas; the icons show the design's drawn bounds centred in a square, inside the
// margin, over the job's background (its background mode, transparent by default). A run writes the
// folder beside its target and moves it into place when complete, as every folder result.

#include "ECBaseExportControllerJob.h"

#include <QList>

class ECBrandKitExportControllerJob : public ECBaseExportControllerJob {
  EC_CLASS_INFO
 public:
  ECBrandKitExportControllerJob();

  /// The logo's widths in pixels (each group writes logo-<width>.png).
  static QList<int> logoWidths() { return {512, 1024, 2048}; }
  /// Icon margin, 0…0.25 of the side on each edge.
  double iconMargin() const { return m_iconMargin; }
  void setIconMargin(double margin) { setValueForKey(QStringLiteral("iconMargin"), margin); }
  bool writesFullColor() const { return m_writesFullColor; }
  bool writesOneColor() const { return m_writesOneColor; }
  bool writesIcons() const { return m_writesIcons; }

  QVariantList propertyEditDictionaries() const override;
  /// A finished kit folder as one ZIP at zipPath (the groups at its top), written atomically.
  static std::optional<ECError> writeFolderAsZIP(const QString& folder, const QString& zipPath);
  std::optional<ECError> writeExportResult(const ECExportSource& source, const ECExportJobSettings& settings,
                                           const QString& path) const override;

 private:
  template <class C>
  friend class ECClassBuilder;
  double m_iconMargin = 0.1;
  bool m_writesFullColor = true;
  bool m_writesOneColor = true;
  bool m_writesIcons = true;
};
