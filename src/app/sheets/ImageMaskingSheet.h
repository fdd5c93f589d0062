#pragma once
// Makes parts of an image object transparent: the image large in ImageMaskingSheetImageView, five tools
// (magic wand, brush, rectangle, ellipse, freehand), undo, redo and reset of the mask, similar colours and
// expand/contract in floating widgets, and a zoom menu. The engine's ECImageSegmentationMaskGenerator does
// the masking; the sheet forwards actions, keeps the tool settings and writes the mask into the object on
// save only (cancelling writes nothing).

#include "BaseSheet.h"
#include "ECImageObject.h"
#include "ECImageSegmentationMaskGenerator.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QWidget>
#include <memory>

class ImageMaskingSheetImageView;
class QAbstractButton;
class QButtonGroup;

/// The masking tools, in the order of the tool control's segments.
enum class ImageMaskingTool { MagicWand = 0, Brush = 1, Rectangle = 2, Ellipse = 3, Freehand = 4 };

/// A row of exclusive buttons standing in for a segmented control; segment i is button i.
class ImageMaskingSegmentedControl : public QWidget {
  Q_OBJECT
 public:
  ImageMaskingSegmentedControl(const QStringList& titles, QWidget* parent = nullptr);
  int selectedSegment() const;
  /// Selects without sending segmentChanged.
  void setSelectedSegment(int segment);
  QAbstractButton* segment(int index) const;
  int segmentCount() const;

 signals:
  /// The user chose a segment.
  void segmentChanged(int segment);

 private:
  QButtonGroup* m_group = nullptr;
};

class ImageMaskingSheet : public BaseSheet, public ECImageSegmentationGeneratorDelegate {
  Q_OBJECT
 public:
  // The tool settings are SheetsSettings' masking… settings.
  /// The sliders' ranges, image pixels; what the radius getters answer stays inside them.
  static constexpr double minimumRadius = 1, maximumMagicWandRadius = 100, maximumBrushRadius = 200;
  static constexpr int maximumDetailLevel = 2;
  /// The zoom menu's tags: fit, the presets in percent, and the separator and custom item added on demand.
  static constexpr int zoomFitTag = 0, zoomSeparatorTag = -1000, zoomCustomTag = -1001;

  explicit ImageMaskingSheet(const ECRef<ECImageObject>& imageObject, QObject* parent = nullptr);
  ~ImageMaskingSheet() override;

  QString nibName() const override { return QStringLiteral("ImageMaskingSheet"); }
  QString title() const override;
  bool isResizable() const override { return true; }
  /// The parent window's size less 2 in width and 68 in height, within the minimum and maximum.
  QSizeF initialSize() const override;
  QSizeF minSheetSize() const override { return QSizeF(950, 400); }
  QSizeF maxSheetSize() const override { return QSizeF(3000, 2000); }
  bool loadNib(QWidget* contentView) override;
  void sheetWillAppear() override;
  void sheetDidAppear() override;
  /// Closes the open widgets first (a preview ends unkept), then the generator stops.
  void close(QObject* sender = nullptr) override;

  ECRef<ECImageObject> imageObject() const { return m_imageObject; }
  ECImageSegmentationMaskGenerator* imageSegmentationGenerator() const { return m_generator.get(); }
  ImageMaskingSheetImageView* imageView() const;

  // Actions.
  /// Writes the mask into the object (none when completely opaque; nothing when it did not change), closes.
  void save(QObject* sender = nullptr);
  void reset(QObject* sender = nullptr);
  void undo(QObject* sender = nullptr);
  void redo(QObject* sender = nullptr);
  void selectSimilarColors(QObject* sender = nullptr);
  void expandContract(QObject* sender = nullptr);
  void zoomPopupButtonDidChange(QObject* sender = nullptr);
  void zoomIn(QObject* sender = nullptr) { updateZoomForZoomButton(true); }
  void zoomOut(QObject* sender = nullptr) { updateZoomForZoomButton(false); }
  void updateZoomForZoomButton(bool zoomIn);
  void updateZoomPopupButton();
  void updateButtonStates();

  // Tool settings: read from the controls, written to them and to the settings.
  int currentTool() const;
  void setCurrentTool(int tool);
  double magicWandRadius() const;
  void setMagicWandRadius(double radius);
  double brushRadius() const;
  void setBrushRadius(double radius);
  bool magicWandShouldMakeTransparent() const;
  void setMagicWandShouldMakeTransparent(bool on);
  bool brushShouldMakeTransparent() const;
  void setBrushShouldMakeTransparent(bool on);
  int magicWandDetailLevel() const;
  void setMagicWandDetailLevel(int level);
  /// The six settings as stored, each read strictly (garbage and other types give the default) and clamped.
  void applyStoredToolSettings();

  // Generator delegate.
  void imageSegmentationGeneratorDidUpdateResult(ECImageSegmentationMaskGenerator* generator,
                                                 const QRect& changedRect) override;
  void imageSegmentationGeneratorRenderProgressChangedTo(ECImageSegmentationMaskGenerator* generator,
                                                         double progress) override;

  // Outlets.
  QWidget* progressContainerView() const { return m_progressContainer; }
  QProgressBar* progressIndicator() const { return m_progress; }
  QWidget* contentContainerView() const { return m_contentContainer; }
  QScrollArea* imageScrollView() const { return m_scroll; }
  QPushButton* resetButton() const { return m_reset; }
  QPushButton* undoButton() const { return m_undo; }
  QPushButton* redoButton() const { return m_redo; }
  QPushButton* expandContractButton() const { return m_expandContract; }
  QPushButton* similarColorsButton() const { return m_similarColors; }
  QComboBox* zoomPopupButton() const { return m_zoom; }
  ImageMaskingSegmentedControl* currentToolSegmentedControl() const { return m_tools; }
  QWidget* magicWandToolLeftConfigurationView() const { return m_wandLeft; }
  QWidget* magicWandToolRightConfigurationView() const { return m_wandRight; }
  QWidget* brushToolLeftConfigurationView() const { return m_brushLeft; }
  QWidget* brushToolRightConfigurationView() const { return m_brushRight; }
  QSlider* magicWandRadiusSlider() const { return m_wandRadius; }
  QSlider* magicWandDetailLevelSlider() const { return m_wandDetail; }
  QSlider* brushRadiusSlider() const { return m_brushRadius; }
  ImageMaskingSegmentedControl* magicWandModeSegmentedControl() const { return m_wandMode; }
  ImageMaskingSegmentedControl* brushWandModeSegmentedControl() const { return m_brushMode; }
  QList<QLabel*> sliderIcons() const { return m_sliderIcons; }

 private:
  QSlider* makeRadiusSlider(QWidget* parent, double maximum);
  QWidget* sliderWithIcons(QWidget* parent, QSlider* slider, const QString& lowIcon, const QString& highIcon);
  void setZoomTagSelected(int index);

  ECRef<ECImageObject> m_imageObject;
  std::unique_ptr<ECImageSegmentationMaskGenerator> m_generator;
  QPointer<QWidget> m_progressContainer;
  QPointer<QProgressBar> m_progress;
  QPointer<QWidget> m_contentContainer;
  QPointer<QScrollArea> m_scroll;
  QPointer<ImageMaskingSheetImageView> m_imageView;
  QPointer<QPushButton> m_reset, m_undo, m_redo, m_expandContract, m_similarColors;
  QPointer<QComboBox> m_zoom;
  QPointer<ImageMaskingSegmentedControl> m_tools, m_wandMode, m_brushMode;
  QPointer<QWidget> m_wandLeft, m_wandRight, m_brushLeft, m_brushRight;
  QPointer<QSlider> m_wandRadius, m_wandDetail, m_brushRadius;
  QList<QLabel*> m_sliderIcons;
  bool m_started = false;
};
