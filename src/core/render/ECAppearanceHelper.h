#pragma once
// The look the engine and the application draw in: a general tint (0 light, 1 dark) that follows the
// desktop palette unless the setting "EmbloraCorePreference_GeneralTint" says 0 or 1, and the colours of
// each role in both looks. Operations taking `active` answer a dimmer value for inactive windows.
//
// The colour getters read an immutable snapshot that a tint change swaps, so any thread may call them.
// The shared instance lives on the main thread and posts ECAppearanceHelper_GeneralTintDidChangeNotification.

#include "ECUserDefaults.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPalette>
#include <QRectF>
#include <memory>
#include <mutex>

inline const QString ECAppearanceHelper_GeneralTintDidChangeNotificationName =
    QStringLiteral("ECAppearanceHelper_GeneralTintDidChangeNotification");

class ECAppearanceHelper : public QObject {
  Q_OBJECT
 public:
  static ECAppearanceHelper* sharedAppearanceHelper();

  /// 0 light, 1 dark; never another value.
  int generalTint() const;
  /// A palette for sheets, floating panels and the start-up window in the current tint.
  QPalette appearanceForGeneralTint() const;
  /// Re-reads the setting and the desktop palette; posts the notification when the tint changed.
  void updateGeneralTint();

  QColor vibrantLabelColor() const;
  QColor vibrantSecondaryLabelColor() const;
  QColor opaqueLabelColor() const;
  QColor opaqueSecondaryLabelColor() const;
  QColor labelColorOnSelection() const;
  QColor secondaryLabelColorOnSelection() const;
  QColor textFieldAdditionalInformationLabelColor() const;
  QColor opaqueBackgroundColor() const;
  QColor opaqueBackgroundColorForControls(bool active) const;
  QColor opaqueBackgroundColorForTextFields(bool active) const;
  QColor emphasizedOpaqueBackgroundColor(bool active) const;
  QColor emphasizedOpaqueHoveredBackgroundColor(bool active) const;
  QColor emphasizedBackgroundColor(bool active) const;
  QColor emphasizedHoveredBackgroundColor(bool active) const;
  QColor emphasizedBackgroundColorForLabels() const;
  QColor emphasizedOpaqueBackgroundColorForLabels() const;
  QColor backgroundSeparatorColor(bool active) const;
  QColor opaqueBackgroundSeparatorColor(bool active) const;
  QColor secondLevelBackgroundSeparatorColor(bool active) const;
  QColor listViewsSeparatorColor() const;
  QColor contentBorderSeparatorColor() const;
  QColor selectedContentBorderSeparatorColor() const;
  QColor lineArtworkColor() const;
  QColor lineArtworkBackgroundColor() const;
  QColor selectionStartColor() const;
  /// The area around the canvas in a canvas view, and the rulers drawn over it.
  QColor canvasSurroundColor() const;
  QColor rulerBackgroundColor() const;
  QColor rulerTickColor() const;
  QColor opaqueHeaderGradientStartColor(bool active) const;
  QColor opaqueHeaderGradientEndColor(bool active) const;

  void drawOpaqueHeaderGradientInRect(QPainter& painter, const QRectF& rect, bool isMainWindow) const;
  void drawSelectionGradientInRect(QPainter& painter, const QRectF& rect, double opacity = 1) const;
  /// Template images (grey glyphs with alpha) recoloured for the tint: dark glyphs in the light look,
  /// light glyphs in the dark look. Coloured images come back unchanged.
  QImage tintPlatformImageAccordingToGeneralTint(const QImage& image) const;
  /// The canvas backdrop: a checkerboard, blended with color when it is valid. Any thread.
  QBrush canvasBackgroundColorWithPatternBlendedWithColor(const QColor& color) const;

  /// True when image is a template (every pixel grey).
  static bool isTemplateImage(const QImage& image);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Palette;
  ECAppearanceHelper();
  std::shared_ptr<const Palette> palette() const;
  static std::shared_ptr<const Palette> makePalette(int tint);
  QColor dimmed(const QColor& c, bool active) const;

  mutable std::mutex m_lock;
  std::shared_ptr<const Palette> m_palette;
};
