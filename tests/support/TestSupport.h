#pragma once
// Shared test set-up: a private settings file and data folders, so tests never touch the user's.

#include "ECObject.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace EmbloraTest {
/// Points settings, data and caches at a fresh temporary folder; call before the application object.
void isolateEnvironment();
/// A fresh folder under the private test root.
QString makeTempDir(const QString& name);
QString dataPath(const QString& relative);
/// The largest per-channel difference between two images (255 when sizes differ).
int maxChannelDifference(const QImage& a, const QImage& b);
/// Share of pixels whose channels differ by more than tolerance, 0..1.
double differingPixelShare(const QImage& a, const QImage& b, int tolerance);
/// A one-page PDF of the given size in points, with area (the whole page when empty) filled in color.
QByteArray onePagePdf(const QSizeF& points, const QColor& color, const QRectF& area = QRectF());
/// The object written by the archive writer and read back (as an object of any kind), or null when reading fails.
ECObjectRef archivedAndRead(const ECObject& object);
}  // namespace EmbloraTest
