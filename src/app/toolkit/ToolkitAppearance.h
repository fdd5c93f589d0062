#pragma once
// The colour roles the toolkit paints with. They answer from the application palette and the general tint
// (0 light, 1 dark); roles ending in "active" take the window's active state and dim for inactive windows.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRectF>

namespace ToolkitAppearance {
/// The system font at a size in points (one point is one logical pixel).
QFont systemFont(int points, QFont::Weight weight = QFont::Normal);
/// 0 = light look, 1 = dark look: the engine's EmbloraCorePreference_GeneralTint setting, else the palette.
int generalTint();

/// The palette windows of the current tint take (sheets, floating panels).
QPalette paletteForGeneralTint();

QColor vibrantLabelColor();
QColor vibrantSecondaryLabelColor();
QColor opaqueLabelColor();
QColor labelColorOnSelection();
QColor textFieldAdditionalInformationLabelColor();
QColor opaqueBackgroundColor();
QColor opaqueBackgroundColorForControls(bool active);
QColor opaqueBackgroundColorForTextFields(bool active);
QColor emphasizedOpaqueBackgroundColor(bool active);
QColor emphasizedBackgroundColor(bool active);
QColor emphasizedBackgroundColorForLabels();
QColor opaqueBackgroundSeparatorColor(bool active);
QColor secondLevelBackgroundSeparatorColor(bool active);
QColor lineArtworkColor();
/// The solid colour standing in for a visual-effect material (0 appearance based, 1 light, 2 dark,
/// 8 medium light, 9 ultra dark).
QColor materialColor(int material);

void drawOpaqueHeaderGradient(QPainter& painter, const QRectF& rect, bool isMainWindow);
void drawSelectionGradient(QPainter& painter, const QRectF& rect, double opacity = 1.0);
/// Template images (alpha-only glyphs) recoloured for the tint; images with colour stay as they are.
QImage tintImageAccordingToGeneralTint(const QImage& image);
}  // namespace ToolkitAppearance
