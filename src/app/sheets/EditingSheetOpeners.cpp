/*
 * Connects the inspector and style panels to the editing sheets by handing each panel a function
 * that creates and opens the right sheet. registerPanelSheetOpeners installs these functions, and
 * openers reports which are in place. The functions capture nothing and work only from the
 * arguments a panel passes when it calls them.
 */
#include "EditingSheetOpeners.h"

#include "ECBaseObject.h"
#include "EditLineDashSheet.h"
#include "EditShadedMaterialSheet.h"
#include "ImageMaskingSheet.h"
#include "ObjectPropertiesContentView.h"
#include "PresetsLabSheet.h"
#include "SelectBrushSheet.h"
#include "StylePresetsContentView.h"
#include "StylesContentView.h"
#include "StylesContentViewSubView.h"

void EditingSheetOpeners::registerPanelSheetOpeners() {
  InspectorContentView::setBrushSheetOpener([](QWidget* window, const ECRef<ECBaseObject>& object, const QList<ECRef<ECBaseObject>>& further) {
    if (!object) return;
    auto* sheet = new SelectBrushSheet(object, further);
    sheet->openAsSheetModalForWindow(window);
  });
  InspectorContentView::setLineDashSheetOpener([](QWidget* window, const QList<ECRef<ECBaseObject>>& objects) {
    if (objects.isEmpty()) return;
    // A list of base object references does not convert to a list of ECObjectRef by itself, so it
    // is rebuilt element by element.
    auto* sheet = new EditLineDashSheet(QList<ECObjectRef>(objects.begin(), objects.end()));
    sheet->openAsSheetModalForWindow(window);
  });
  // The inspector hands over the first selected image: the one whose button was pressed.
  InspectorContentView::setImageMaskSheetOpener([](QWidget* window, const ECRef<ECImageObject>& image) {
    if (!image || image->imageRef().isNull()) return;
    auto* sheet = new ImageMaskingSheet(image);
    sheet->openAsSheetModalForWindow(window);
  });
  StylesContentViewFilterSubView::setShadedMaterialSheetOpener(
      [](QWidget* window, const ECRef<ECBaseFilter>& filter, const ECRef<ECBaseObject>& object, int indexOfFilter) {
        const auto shaded = std::dynamic_pointer_cast<ECShadedMaterialFilter>(filter);
        // Other filter types, and shaded ones without a material, open nothing.
        if (!shaded || !shaded->shadedMaterial()) return;
        auto* sheet = new EditShadedMaterialSheet(shaded->shadedMaterial());
        sheet->setObjectToPreview(object);
        sheet->setIndexOfShaderBasedFilterInObjectToPreview(indexOfFilter);
        // Must come before opening: the sheet starts holding the filter's updates while it loads
        // and does not look for a filter again.
        sheet->setFilterToDisableChangesForShadedMaterial(filter);
        sheet->openAsSheetModalForWindow(window);
      });
  StylePresetsContentView::setPresetsLabSheetOpener([](QWidget* window, const QList<ECRef<ECBaseObject>>& objects) {
    // Unlike the line dash opener, this one also opens for an empty list.
    auto* sheet = new PresetsLabSheet(objects);
    sheet->openAsSheetModalForWindow(window);
  });
}

// Pairs each action name with whether its opener is set at the moment of the call.
QList<std::pair<QString, bool>> EditingSheetOpeners::openers() {
  QList<std::pair<QString, bool>> all;
  for (const QString& action : {QStringLiteral("editBrush"), QStringLiteral("editLineDash"), QStringLiteral("editImageMask")})
    all.append({action, InspectorContentView::openerExistsForAction(action)});
  all.append({QStringLiteral("editShadedMaterial"), StylesContentViewFilterSubView::hasShadedMaterialSheetOpener()});
  all.append({QStringLiteral("openPresetsLab"), bool(StylePresetsContentView::presetsLabSheetOpener())});
  return all;
}
