// The document's output commands: the export sheet in its modes and the design as an image on the
// clipboard. Printing is MyDocument-Print.cpp.
#include "MyDocument.h"

#include "Alert.h"
#include "DocumentCommandFactories.h"
#include "ECCompositor.h"
#include "ECDocument.h"
#include "ECExportController.h"
#include "ECObjectsContainer.h"
#include "ExportSheet.h"
#include "Localized.h"
#include "ShellSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <algorithm>
#include <cmath>

void MyDocument::openExportSheet(bool presentExportSelectionAtStart, ECExportControllerMode mode) {
  const auto& make = DocumentCommandFactories::shared().exportSheet;
  if (!make || !m_document || !m_mainWindow) return beep();
  BaseSheet* sheet = make(m_document, presentExportSelectionAtStart, mode, displayName());
  // The factory returns a general BaseSheet, so the selection is handed over only if it really is
  // an ExportSheet. A null sheet fails the cast too and goes on to openSheet, which beeps.
  if (auto* exportSheet = qobject_cast<ExportSheet*>(sheet)) {
    QStringList selection;
    for (const auto& o : selectedObjects()) {
      if (o) selection << o->uniqueIdentifier();
    }
    exportSheet->setSelectedObjectIdentifiers(selection);
  }
  openSheet(sheet);
}

// The one command here that asks the sheet to start with the selection; the others pass false and
// differ only in the mode.
void MyDocument::performExport(QObject*) { openExportSheet(true, ECExportControllerMode::png); }
void MyDocument::batchExport(QObject*) { openExportSheet(false, ECExportControllerMode::batch); }
void MyDocument::exportAsPNG(QObject*) { openExportSheet(false, ECExportControllerMode::png); }
void MyDocument::exportAsJPG(QObject*) { openExportSheet(false, ECExportControllerMode::jpeg); }
void MyDocument::exportAsHEIF(QObject*) { openExportSheet(false, ECExportControllerMode::heif); }
void MyDocument::exportAsPhotoshop(QObject*) { openExportSheet(false, ECExportControllerMode::psd); }
void MyDocument::exportAsLayers(QObject*) { openExportSheet(false, ECExportControllerMode::layeredPNG); }
void MyDocument::exportAsPDF(QObject*) { openExportSheet(false, ECExportControllerMode::pdf); }
void MyDocument::exportAsEPS(QObject*) { openExportSheet(false, ECExportControllerMode::eps); }
void MyDocument::exportAsSVG(QObject*) { openExportSheet(false, ECExportControllerMode::svg); }
void MyDocument::exportAsBrandKit(QObject*) { openExportSheet(false, ECExportControllerMode::brandKit); }

// --- Clipboard -------------------------------------------------------------------------------------------------

int MyDocument::clipboardAntiAliasing() { return int(ShellSettings::copyToClipboardAntiAliasing.integerValue()); }

int MyDocument::clipboardResolution() { return int(ShellSettings::copyToClipboardResolution.integerValue()); }

namespace {
std::optional<QImage> compositorOutputImage(const ECRef<ECObjectsContainer>& container, const QSizeF& canvas, double scale, int antiAliasing,
                                            bool opaque) {
  // Two failures stay apart for renderedImageForOutput: no result from the compositor becomes
  // nullopt, while a result without a usable image can come back as a null QImage. Each gets its
  // own error text there.
  const auto rendered = ECCompositor::imageFromObjectsContainer(container, canvas, scale, antiAliasing, opaque, false);
  if (!rendered) return std::nullopt;
  return rendered->createCGImageRef();
}

MyDocument::OutputImageRenderer& outputImageRenderer() {
  // One renderer serves the whole process and is set to the compositor on first use. It is
  // returned by reference, so setOutputImageRenderer replaces it for every document.
  static MyDocument::OutputImageRenderer renderer = compositorOutputImage;
  return renderer;
}
}  // namespace

void MyDocument::setOutputImageRenderer(OutputImageRenderer renderer) {
  // An empty function restores the compositor, so the stored renderer can always be called.
  outputImageRenderer() = renderer ? std::move(renderer) : OutputImageRenderer(compositorOutputImage);
}

std::optional<QImage> MyDocument::renderedImageForOutput(ECError* error) const {
  const auto fail = [error](const QString& reason) -> std::optional<QImage> {
    ecSetError(error, ECError::make(MyDocumentErrorDomain, MyDocumentErrorCode::CouldNotRenderImage,
                                    Localized("_MyDocument_CouldNotRenderImage"), reason));
    return std::nullopt;
  };
  if (!m_document || !m_document->objectsContainerRef()) return fail(Localized("_MyDocument_CouldNotRenderImage_Empty"));
  const auto container = m_document->objectsContainerRef();
  const bool transparent = ShellSettings::copyToClipboardTransparentBackground.boolValue();
  const QSizeF canvas = container->size();
  // The longer side decides the cap on the scale below. At 144 dpi a 1000 x 500 canvas gets 144 /
  // 72 = 2 and becomes 2000 x 1000 pixels, provided maximumOutputImageSide is at least 2000;
  // otherwise the cap wins and both sides shrink alike. Taking at least 1.0 as the length keeps an
  // empty canvas from dividing by zero.
  const double longest = std::max(canvas.width(), canvas.height());
  const int dpi = clipboardResolution();
  // dpi / 72 pixels per point, but never more than the largest image we hand out.
  const double scale = std::min(dpi / 72.0, maximumOutputImageSide / std::max(1.0, longest));
  // The setting speaks of a transparent background while the renderer takes an opaque flag, hence
  // the negation.
  const std::optional<QImage> rendered = outputImageRenderer()(container, canvas, scale, clipboardAntiAliasing(), !transparent);
  if (!rendered) return fail(Localized("_MyDocument_CouldNotRenderImage_Empty"));
  QImage image = *rendered;
  if (image.isNull()) return fail(Localized("_MyDocument_CouldNotRenderImage_Memory"));
  image.setDevicePixelRatio(1);
  // QImage stores its density per metre, and an inch is 0.0254 m: 72 dpi gives 2834.6, rounded to
  // 2835, and 300 dpi gives 11811. A plain int conversion would cut the fraction instead.
  const int dotsPerMeter = int(std::lround(dpi / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  return image;
}

void MyDocument::copyToClipboard(QObject*) {
  ECError error;
  const std::optional<QImage> image = renderedImageForOutput(&error);
  if (!image) {
    showErrorSheet(error);
    return;
  }
  // The clipboard owns this object once setMimeData has it, so it is not deleted here. A failed
  // render has already returned, which leaves the previous clipboard content in place.
  auto* data = new QMimeData;
  data->setImageData(*image);
  QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}
