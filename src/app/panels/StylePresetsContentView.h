#pragma once
// The style presets panel: thumbnails of the presets that suit the selection, one category at a time,
// each rendered on a normalised copy of the selected object; a click applies the preset to every selected
// object (one undo step), a user preset can be deleted from its menu. A bar at the bottom carries the
// category pop-up and the presets lab.
//
// Geometry in points, y down: the grid fills the panel above the 32-pt bar.

#include "BaseContainerContentView.h"
#include "ButtonBar.h"
#include "ECObservation.h"
#include "ECTypes.h"
#include "ImageBrowserView.h"
#include "NotificationCenter.h"

#include <QComboBox>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVariantMap>
#include <functional>

class ECBaseObject;
class ECFilterPreset;
class StylePresetsContentView;

/// The bottom bar: the category pop-up on the left, the presets lab on the right.
class StylePresetsContentViewPresetCategoryView : public ButtonBar {
  Q_OBJECT
 public:
  StylePresetsContentViewPresetCategoryView(const QRect& frame, StylePresetsContentView* panel, QWidget* parent = nullptr);
  ~StylePresetsContentViewPresetCategoryView() override;
  void categoriesPopupDidChange(int index);
  void openPresetsLab();
  void setEnabled(bool on);
  QComboBox* categoriesPopupButton() const { return m_popup; }
  /// The panel's categories changed: a list that is not empty becomes the pop-up's menu.
  void filterPresetCategoriesDidChange();
  /// Selects the pop-up item of the panel's current category.
  void currentFilterPresetCategoryDidChange();
  void teardown();

 private:
  QPointer<StylePresetsContentView> m_panel;
  QPointer<QComboBox> m_popup;
  QList<QMetaObject::Connection> m_connections;
  bool m_tornDown = false;
};

class StylePresetsContentView : public BaseContainerContentView, public ImageBrowserViewDelegateProtocol {
  Q_OBJECT
 public:
  explicit StylePresetsContentView(ContainerView* container);
  ~StylePresetsContentView() override;

  // Panel contract.
  void teardown() override;
  void userDidBeginChangingObjects() override;
  void userDidEndChangingObjects() override;
  void willAddAsFrontView() override;
  void willRemoveAsFrontView() override;
  void selectedObjectsDidChange() override;
  /// A new outline of the previewed object (another clip art, edited nodes) redraws the thumbnails.
  void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) override;
  void documentInContainerDidChange() override;
  void frameDidChange() override;
  void createSubviews() override;
  QString placeholderString() const override;

  // Categories: dictionaries {"name", "categoryKey", "filterPresets", …} as the engine makes them.
  QList<QVariantMap> filterPresetCategories() const { return m_categories; }
  void setFilterPresetCategories(const QList<QVariantMap>& categories);
  /// The category shown (index into the categories, -1 for none).
  QVariantMap currentFilterPresetCategory() const { return m_categories.value(m_currentIndex); }
  int currentFilterPresetCategoryIndex() const { return m_currentIndex; }
  void setCurrentFilterPresetCategoryIndex(int index);

  void updatePresets();
  void rebuild();
  void delayedRebuild();
  void deleteUserPreset(const ECRef<ECFilterPreset>& preset);

  /// Cell size for a visible width V, the preview's size (w, h), whether its shape counts and the category's
  /// key; always finite, at least one column.
  static QSizeF cellSizeForVisibleWidth(double visibleWidth, double w, double h, bool shapeCounts, const QString& categoryKey);
  /// The normalised copy thumbnails are rendered on: texts become "Aa" in their font, backgrounds a
  /// rectangle, every copy about 100 pt across. shapeCounts tells whether the cells follow its aspect.
  static ECRef<ECBaseObject> normalizedPreviewObject(const ECRef<ECBaseObject>& object, bool* shapeCounts);

  ECRef<ECBaseObject> objectToPreview() const { return m_objectToPreview; }
  static QPainterPath outlineAtOrigin(const ECBaseObject& object);
  ImageBrowserView* presetsBrowserView() const { return m_browser; }
  QScrollArea* presetsBrowserScrollView() const { return m_scrollView; }
  StylePresetsContentViewPresetCategoryView* presetCategoryView() const { return m_categoryView; }
  /// setItems calls on the browser so far (the panel's tests count bursts with it).
  int browserItemsSetCount() const { return m_itemsSetCount; }

  // Image browser delegate.
  void imageBrowserViewDidClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override;
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                              double withBackingScaleFactor) override;
  QMenu* contextualMenuForItem(const ImageBrowserItemRef& item, ImageBrowserView* forImageBrowserView) override;

  /// The presets lab, filled in by the sheets' own code: shows it on window for the objects and keeps it
  /// alive while open. Without it the bar has no lab button.
  using PresetsLabSheetOpener = std::function<void(QWidget* window, const QList<ECRef<ECBaseObject>>& objects)>;
  static void setPresetsLabSheetOpener(PresetsLabSheetOpener opener);
  static PresetsLabSheetOpener& presetsLabSheetOpener();

 signals:
  void filterPresetCategoriesChanged();
  void currentFilterPresetCategoryChanged();

 private:
  void setBrowserItems(const QList<ImageBrowserBaseItemRef>& items);
  void sizeCells();
  void normalizePreviewOnAWorker(const ECRef<ECBaseObject>& object);
  void previewDidArrive(quint64 request, const ECRef<ECBaseObject>& preview, bool shapeCounts, const QRectF& outline);
  void takePreviewSize(const QRectF& outline);
  void showAlert(const QString& message, const QString& informative);

  QList<QVariantMap> m_categories;
  int m_currentIndex = -1;
  QVariantMap m_previouslySelectedCategory;
  QPointer<StylePresetsContentViewPresetCategoryView> m_categoryView;
  QPointer<ImageBrowserView> m_browser;
  QPointer<QScrollArea> m_scrollView;
  ECRef<ECBaseObject> m_objectToPreview;
  ECRef<ECBaseObject> m_observedOriginalObject;
  /// The previewed object's outline moved to the origin, as the thumbnails show it.
  QPainterPath m_previewedOutline;
  ECObservation m_contentObservation;
  NotificationObservation m_presetsObservation;
  double m_previewWidth = 0;
  double m_previewHeight = 0;
  bool m_shapeCounts = true;
  /// Counts the previews asked for: one made on a worker for an earlier request is dropped.
  quint64 m_previewRequest = 0;
  bool m_previewPending = false;
  int m_itemsSetCount = 0;
  bool m_tornDown = false;
};
