#pragma once
// The interface images of the widgets (":/icons/<name>.svg"), drawn at a size in points and a pixel ratio.

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

namespace WidgetImages {
/// The image drawn into size points at pixelRatio; a null image when there is none of that name.
QImage imageNamed(const QString& name, const QSize& size, qreal pixelRatio);
/// The same as an icon for buttons; templates recoloured for the general tint when tinted.
QIcon iconNamed(const QString& name, const QSize& size, qreal pixelRatio, bool tinted);
}  // namespace WidgetImages
