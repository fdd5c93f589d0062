#pragma once
// The presets lab: every style preset that suits the objects as thumbnails by category on the left; on the
// right the selected preset on a copy of the first object, on a private canvas nobody edits, with the
// copy's colours above it for editing. Apply derives a preset from the styled copy as it is now (the
// changed colours included) and applies it to every object; nothing in the document changes before.

#include "BaseSheet.h"
#include "CanvasView.h"
#include "ECFilterPreset.h"
#include "ECNotificationCenter.h"
#include "ImageBrowserView.h"
#include "ObjectsContainerColorsAdjustView.h"
#include "PlaceholderView.h"

#include <QPointer>

class ECBaseObject;
class ECDocument;
class ECObjectsContainer;
class QHBoxLayout;
class QPushButton;
class SeparatorView;
class VibrancyScrollView;

class PresetsLabSheet : public BaseSheet, public ImageBrowserViewDelegateProtocol {
  Q_OBJECT
 public:
  /// Height of the strip of buttons under the right half.
  static constexpr int buttonStripHeight = 64;
  /// The colours view takes at most this much of the right half.
  static constexpr int maximumColorsViewHeight = 200;

  explicit PresetsLabSheet(const QList<ECRef<ECBaseObject>>& objects, QObject* parent = nullptr);
  ~PresetsLabSheet() override;

  QString nibName() const override { return QStringLiteral("PresetsLabSheet.nib"); }
  QString title() const override;
  bool isResizable() const override { return true; }
  /// The parent window's size less 2 in width and 68 in height.
  QSizeF initialSize() const override;
  QSizeF minSheetSize() const override { return QSizeF(800, 500); }
  QSizeF maxSheetSize() const override { return QSizeF(2000, 2000); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void sheetWillAppear() override;
  void close(QObject* sender = nullptr) override;

  /// Applies a preset made from the preview object as it is to every object, then closes.
  void applyPreset(QObject* sender = nullptr);
  /// Deletes the selected user preset (built-in presets are never deleted).
  void deleteSelectedPreset(QObject* sender = nullptr);

  ECRef<ECFilterPreset> currentlySelectedPreset() const { return m_selectedPreset; }
  void setCurrentlySelectedPreset(const ECRef<ECFilterPreset>& preset, bool force = false);
  void userFilterPresetsChanged();
  void rebuildPresets();
  /// Lays the halves out for the content view's bounds.
  void frameDidChange();

  QList<QVariantMap> filterPresetCategories() const { return m_categories; }
  QList<ECRef<ECBaseObject>> objectsToApplyTo() const { return m_objects; }

  // Image browser delegate.
  void imageBrowserViewDidClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override;
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                              double withBackingScaleFactor) override;
  /// The thumbnail of preset on a fresh copy of object (none: no thumbnail); any thread.
  static QImage thumbnailOfPreset(const ECFilterPreset& preset, const ECBaseObject* object, const QSizeF& maximumSize, double scale);

  ImageBrowserView* presetsBrowserView() const { return m_browser; }
  VibrancyScrollView* presetsBrowserViewScrollView() const { return m_browserScroll; }
  SeparatorView* presetsBrowserSeparatorView() const { return m_separator; }
  QWidget* presetPreviewCanvasViewScrollViewContainerView() const { return m_rightHalf; }
  CanvasView* presetPreviewCanvasView() const { return m_previewCanvas; }
  ObjectsContainerColorsAdjustView* objectsContainerForPreviewColorAdjustView() const { return m_colorsView; }
  ECObjectsContainer* objectsContainerForPreviewCanvasView() const { return m_previewContainer.get(); }
  PlaceholderView* presetPreviewCanvasViewPlaceholder() const { return m_placeholder; }
  QPushButton* applyButton() const { return m_applyButton; }
  QPushButton* deleteUserPresetButton() const { return m_deleteButton; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updatePresetSelection();
  void updateCanvasViewForPreview();
  void layoutCanvasView();
  int colorsViewHeight(int width) const;
  void removeColorsView();

  QList<ECRef<ECBaseObject>> m_objects;
  ECRef<ECBaseObject> m_snapshot;  // a detached copy of the first object the thumbnails copy again
  QList<QVariantMap> m_categories;
  ECRef<ECFilterPreset> m_selectedPreset;
  ECRef<ECObjectsContainer> m_previewContainer;
  ECRef<ECDocument> m_previewDocument;
  QPointer<ImageBrowserView> m_browser;
  VibrancyScrollView* m_browserScroll = nullptr;
  SeparatorView* m_separator = nullptr;
  QPointer<QWidget> m_rightHalf;
  QPointer<CanvasView> m_previewCanvas;
  QPointer<ObjectsContainerColorsAdjustView> m_colorsView;
  QPointer<PlaceholderView> m_placeholder;
  QPushButton* m_applyButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_deleteButton = nullptr;
  QHBoxLayout* m_buttonStrip = nullptr;  // owned by the content view's layout
  bool m_enlargedCells = false;
  ECNotificationObservation m_presetsObservation;
};
