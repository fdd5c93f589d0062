#pragma once
// The select brush sheet: every brush preset as a thumbnail, the chosen brush with a preview of the object
// drawn with it, saving it as a user preset, deleting user presets, removing the brush and editing a
// strokes brush in the brush editor. Nothing changes in the document before Apply, which gives the chosen
// brush to the object and to each further object.

#include "BaseSheet.h"
#include "ECNotificationCenter.h"
#include "ECPathBrush.h"
#include "EditPathStrokesBrushSheet.h"
#include "ImageBrowserView.h"

#include <QPointer>

class ECBaseObject;
class ObjectPreviewView;
class QLabel;
class QPushButton;
class QScrollArea;

class SelectBrushSheet : public BaseSheet, public ImageBrowserViewDelegateProtocol, public OVBaseSheetDelegate {
  Q_OBJECT
 public:
  SelectBrushSheet(const ECRef<ECBaseObject>& object, const QList<ECRef<ECBaseObject>>& furtherObjectsToApplyBrush, QObject* parent = nullptr);
  ~SelectBrushSheet() override;

  QString nibName() const override { return QStringLiteral("SelectBrushSheet"); }
  QString title() const override;
  bool isResizable() const override { return true; }
  QSizeF initialSize() const override { return QSizeF(820, 560); }
  QSizeF minSheetSize() const override { return QSizeF(650, 500); }
  QSizeF maxSheetSize() const override { return QSizeF(2000, 2000); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void sheetWillAppear() override;
  void close(QObject* sender = nullptr) override;

  /// Apply: the current brush (or none) on the object and each further object, then close.
  void save(QObject* sender = nullptr);
  void saveAsPreset(QObject* sender = nullptr);
  /// No brush from now on.
  void remove(QObject* sender = nullptr);
  /// Opens the brush editor on a copy of the current strokes brush, above this sheet.
  void edit(QObject* sender = nullptr);
  void deletePreset(const ECRef<ECPathBrush>& brush);

  void setCurrentBrush(const ECRef<ECPathBrush>& brush);
  ECRef<ECPathBrush> currentBrush() const { return m_currentBrush; }
  void rebuildAvailableBrushes();
  QList<ECRef<ECPathBrush>> availableBrushes() const { return m_availableBrushes; }

  // Image browser delegate.
  void imageBrowserViewDidClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override;
  void imageBrowserViewDidDoubleClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override;
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item,
                                              double withBackingScaleFactor) override;
  QMenu* contextualMenuForItem(const ImageBrowserItemRef& item, ImageBrowserView* forImageBrowserView) override;

  // The brush editor opened from here.
  void sheetWillClose(OVBaseSheet* sheet) override;

  ImageBrowserView* browserView() const { return m_browser; }
  QLabel* currentBrushImageView() const { return m_currentBrushImage; }
  QLabel* noCurrentBrushLabel() const { return m_noCurrentBrushLabel; }
  QPushButton* editButton() const { return m_editButton; }
  QPushButton* saveAsPresetButton() const { return m_saveAsPresetButton; }
  QPushButton* removeButton() const { return m_removeButton; }
  ObjectPreviewView* objectPreviewView() const { return m_objectPreview; }
  /// The brush editor while it is open on top.
  EditPathStrokesBrushSheet* brushEditor() const { return m_editor; }

 private:
  static ECRef<ECPathBrush> brushOfItem(const ImageBrowserBaseItemRef& item);

  ECRef<ECBaseObject> m_object;
  QList<ECRef<ECBaseObject>> m_furtherObjects;
  ECRef<ECPathBrush> m_currentBrush;
  QList<ECRef<ECPathBrush>> m_availableBrushes;
  QPointer<ImageBrowserView> m_browser;
  QScrollArea* m_browserScroll = nullptr;
  QLabel* m_currentBrushImage = nullptr;
  QLabel* m_noCurrentBrushLabel = nullptr;
  QPushButton* m_editButton = nullptr;
  QPushButton* m_saveAsPresetButton = nullptr;
  QPushButton* m_removeButton = nullptr;
  ObjectPreviewView* m_objectPreview = nullptr;
  QPointer<EditPathStrokesBrushSheet> m_editor;
  ECNotificationObservation m_presetsObservation;
};
