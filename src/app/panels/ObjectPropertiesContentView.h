#pragma once
// The inspector: a property editor for the selected objects. The first selected object supplies the
// descriptions, the others of its class (or a subclass) are edited with it; the core's button placeholders
// become the inspector's own buttons, tool-mode buttons enter their mode, the styles panel is embedded
// when it has no place of its own, and with nothing to edit the document's colours show at the bottom.
// It also presents the edit-tool panel of a single-object tool mode as its container's rollover.

#include "BaseContainerContentView.h"
#include "ECObservation.h"
#include "ObjectsContainerColorsAdjustView.h"
#include "PropertyEditorView.h"
#include "ToolkitActionTarget.h"

#include <QPointer>
#include <QVariantList>
#include <functional>
#include <vector>

#include "ContainerView.h"
// What the inspector could not do with an embedded document.
namespace InspectorErrors {
inline const QString Domain = QStringLiteral("InspectorContentView");
enum : int { EmbeddedDocumentRefused = 1, EmbeddedDocumentNotOpened = 2 };
}  // namespace InspectorErrors

class ECBaseObject;
class ECImageObject;
class QScrollArea;

class InspectorContentView : public BaseContainerContentView,
                             public PropertyEditorViewDelegate,
                             public ObjectsContainerColorsAdjustViewDelegate,
                             public ToolkitActionTarget {
  Q_OBJECT
 public:
  explicit InspectorContentView(ContainerView* container);
  ~InspectorContentView() override;

  // Panel contract.
  void createSubviews() override;
  void didAddToContainerView() override;
  void selectedObjectsDidChange() override;
  void documentInContainerDidChange() override;
  void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) override;
  void measurementUnitManagerInContainerDidChange() override;
  void frameDidChange() override;
  void canvasDidEnterSingleObjectToolsMode() override;
  void canvasDidExitSingleObjectToolsMode() override;
  QString placeholderString() const override;
  QRect rectForPlaceholderString() const override;
  void teardown() override;

  // Delegates.
  void valueInPropertyEditorViewDidChange(PropertyEditorView*, const QString&) override {}
  void frameOfPropertyEditorViewNeedsToChange(PropertyEditorView*) override { adjustPropertyEditorViewSize(); }
  void objectsContainerColorsAdjustViewDidRebuild(ObjectsContainerColorsAdjustView*) override { updateColorAdjustView(); }
  bool performToolkitAction(const QString& action, QObject* sender, const QVariant& argument) override;

  void updatePropertiesView();
  void adjustPropertyEditorViewSize();
  void updateColorAdjustView();
  QRect rectForObjectsContainerColorsAdjustView() const;
  QVariantList modifyValueEditorsForEmbeddedStylesContentView(const QVariantList& descriptions);
  QVariantList replacePlaceholderEditorsWithObjectSpecificValueEditorsInDictionaries(const QVariantList& descriptions,
                                                                                     const ECRef<ECBaseObject>& object) const;
  QVariantList prepareSingleObjectToolsModeEditorsWithObjectSpecificValueEditorsInDictionaries(const QVariantList& descriptions) const;

  // Button actions.
  void enterSingleObjectMode(QObject* sender);
  void selectNewFileForEmbeddedDocument();
  void editEmbeddedDocument();
  void editBrush();
  void editLineDash();
  void editImageMask();
  void editPath();
  void orderFrontFontPanel();

  PropertyEditorView* propertyEditorView() const { return m_editor; }
  QScrollArea* propertyEditorScrollView() const;
  ObjectsContainerColorsAdjustView* objectsContainerColorsAdjustView() const { return m_colorsView; }
  ContainerView* embeddedContainerViewForStylesContentView() const { return m_embeddedStyles; }
  bool everySelectedObjectSameClass() const { return m_sameClass; }
  const QList<ECRef<ECBaseObject>>& observedObjectsForPropertyEditDictionary() const { return m_observed; }

  // The sheets the buttons open, filled in by the sheets' own code; a button whose sheet has no opener is
  // left out. Each opener shows its sheet on window and keeps it alive while it is open.
  using BrushSheetOpener = std::function<void(QWidget* window, const ECRef<ECBaseObject>& object, const QList<ECRef<ECBaseObject>>& further)>;
  using LineDashSheetOpener = std::function<void(QWidget* window, const QList<ECRef<ECBaseObject>>& objects)>;
  using ImageMaskSheetOpener = std::function<void(QWidget* window, const ECRef<ECImageObject>& image)>;
  static void setBrushSheetOpener(BrushSheetOpener opener);
  static void setLineDashSheetOpener(LineDashSheetOpener opener);
  static void setImageMaskSheetOpener(ImageMaskSheetOpener opener);
  /// Whether the button of action ("editBrush", "editLineDash", "editImageMask") has its opener.
  static bool openerExistsForAction(const QString& action);

  /// The edit-tool panel class of a single-object tool mode (0 path … 4 clip art); empty for other modes.
  static QString contentViewClassNameForSingleObjectToolsMode(int mode);

 private:
  static BrushSheetOpener& brushOpener();
  static LineDashSheetOpener& lineDashOpener();
  static ImageMaskSheetOpener& imageMaskOpener();
  void observeObjects(const QList<ECRef<ECBaseObject>>& objects);
  void stopObserving();
  void presentToolModePanelIfNeeded();
  /// On the window that shows this panel's sheets.
  void presentError(const ECError& error);
  /// An embedded document's failure: message, and the reason (an engine error's description or our own text).
  void presentEmbeddedDocumentError(int code, const char* messageKey, const QString& reason);

  QPointer<QScrollArea> m_scrollView;
  QPointer<PropertyEditorView> m_editor;
  QPointer<ObjectsContainerColorsAdjustView> m_colorsView;
  QPointer<ContainerView> m_embeddedStyles;
  QList<ECRef<ECBaseObject>> m_observed;
  std::vector<ECObservation> m_observations;  // of m_observed
  bool m_sameClass = true;
  bool m_rebuildPending = false;
  bool m_tornDown = false;
};
