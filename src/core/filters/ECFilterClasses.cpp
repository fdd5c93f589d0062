// Registers the style and distorter kinds (ECCoreClasses.cpp runs this hook once).
#include "ECColoredFilter.h"
#include "ECCompositor.h"
#include "ECDistorters.h"
#include "ECDocument.h"
#include "ECEffectFilters.h"
#include "ECExtraStyles.h"
#include "ECFillFilters.h"
#include "ECGeneratedPattern.h"
#include "ECGradient.h"
#include "ECLineDashDescriptor.h"
#include "ECPathBrush.h"
#include "ECPattern.h"
#include "ECShadedMaterial.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "ECObjectsContainer.h"
#include "ECFilterPreset.h"

// Calls staticClassInfo() for its side effect and drops the result: descriptions such as the
// fills' are built on first use, so a class left out here stays undescribed until something else
// asks for it. A new style or distorter kind needs its own line.
void ECRegisterFilterClasses() {
  ECBaseFilter::staticClassInfo();
  ECStylePart::staticClassInfo();
  ECGradientStep::staticClassInfo();
  ECGradient::staticClassInfo();
  ECLineDashDescriptor::staticClassInfo();
  ECPattern::staticClassInfo();
  ECColoredFilter::staticClassInfo();
  ECFillWithColorFilter::staticClassInfo();
  // This description names ECGradient's as the class of its gradient property, and the pattern
  // fill does the same with ECPattern.
  ECFillWithGradientFilter::staticClassInfo();
  ECFillWithPatternFilter::staticClassInfo();
  ECFillWithImageFilter::staticClassInfo();
  ECGeneratedPattern::staticClassInfo();
  ECFillWithGeneratedPatternFilter::staticClassInfo();
  ECStrokeFilter::staticClassInfo();
  ECShadowFilter::staticClassInfo();
  ECInnerShadowFilter::staticClassInfo();
  ECGlowFilter::staticClassInfo();
  ECLongShadowFilter::staticClassInfo();
  ECBevelFilter::staticClassInfo();
  ECBlendFilter::staticClassInfo();
  ECNoiseFilter::staticClassInfo();
  ECShadedMaterialLight::staticClassInfo();
  ECShadedMaterial::staticClassInfo();
  ECShadedMaterialFilter::staticClassInfo();
  ECShadedBorderFilter::staticClassInfo();
  ECBaseDistorter::staticClassInfo();
  ECArcDistorter::staticClassInfo();
  ECWaveDistorter::staticClassInfo();
  ECTaperDistorter::staticClassInfo();
  ECBulgeDistorter::staticClassInfo();
  ECTwistDistorter::staticClassInfo();
  ECDoubleStrokeFilter::staticClassInfo();
  ECOutlineGlowFilter::staticClassInfo();
  ECInnerGlowFilter::staticClassInfo();
  // Emboss derives from the bevel listed earlier and only reverses its relief direction.
  ECEmbossFilter::staticClassInfo();
  ECReflectionFilter::staticClassInfo();
  ECPerspectiveDistorter::staticClassInfo();
  ECFlagDistorter::staticClassInfo();
  ECFilterPreset::staticClassInfo();
  ECPathBrush::staticClassInfo();
  ECPathStrokesBrushSegmentPoint::staticClassInfo();
  ECPathStrokesBrushSegment::staticClassInfo();
  ECPathStrokesBrush::staticClassInfo();
  // Every program that registers the styles writes document thumbnails drawn with them. The document
  // does not change while its thumbnail is drawn, so it is drawn as it is: a copy of 100,000 objects
  // cost more than drawing them.
  ECDocument::setThumbnailRenderer([](const ECDocument& document, int side) {
    // The container is passed on by reference, so it must stay unchanged until the call returns.
    // The size is square: a side of 256 asks for 256 × 256. The lambda captures nothing, so it can
    // stay installed after this function ends.
    const auto image =
        ECCompositor::imageFromUnsharedObjectsContainer(document.objectsContainerRef(), QSizeF(side, side), 1, 1, true, false);
    // When the compositor returns no image the result is a null QImage, which the receiver has to
    // expect.
    return image ? image->createCGImageRef() : QImage();
  });
}
