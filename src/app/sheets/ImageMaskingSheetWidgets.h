#pragma once
// The masking sheet's three floating widgets. Similar colours and expand/contract preview their operation
// live from the mask as it was when they opened (the generator's preview mode): apply keeps the result as
// one undo step, closing any other way restores the mask. The shape mode widget asks how a finished shape
// combines with the mask.

#include "BaseFloatingWidget.h"
#include "ImageMaskingSheetImageView.h"

#include <QPointer>

class ImageMaskingSheet;
class ImageMaskingSheetImageView;
class QComboBox;
class QPushButton;
class QSlider;

/// What the two preview widgets share: the sheet, preview mode from creation to close, apply.
class ImageMaskingSheetPreviewWidget : public BaseFloatingWidget {
  Q_OBJECT
 public:
  explicit ImageMaskingSheetPreviewWidget(ImageMaskingSheet* sheet, QObject* parent = nullptr);
  ImageMaskingSheet* imageMaskingSheet() const { return m_sheet; }
  /// Ends preview mode keeping the changes, then closes.
  void apply(QObject* sender = nullptr);
  QPushButton* applyButton() const { return m_apply; }

 protected:
  void addBottomButtons() override;
  void widgetDidOpen() override { previewChanged(); }
  /// Unless applied: the preview's step is discarded and the mask restored.
  void widgetWillClose() override;
  /// Runs the operation afresh from the start of preview mode.
  virtual void previewChanged() = 0;

 private:
  QPointer<ImageMaskingSheet> m_sheet;
  QPointer<QPushButton> m_apply;
};

class ImageMaskingSheetSimilarColorsWidget : public ImageMaskingSheetPreviewWidget {
  Q_OBJECT
 public:
  explicit ImageMaskingSheetSimilarColorsWidget(ImageMaskingSheet* sheet, QObject* parent = nullptr);
  QSlider* thresholdSlider() const { return m_threshold; }
  void thresholdSliderDidChange(QObject* sender = nullptr) { previewChanged(); }

 protected:
  void nibDidLoad() override;
  void previewChanged() override;

 private:
  QPointer<QSlider> m_threshold;
};

class ImageMaskingSheetExpandContractWidget : public ImageMaskingSheetPreviewWidget {
  Q_OBJECT
 public:
  explicit ImageMaskingSheetExpandContractWidget(ImageMaskingSheet* sheet, QObject* parent = nullptr);
  /// Item data: tag 0 expand, any other contract.
  QComboBox* modePopupButton() const { return m_mode; }
  QSlider* pixelsSlider() const { return m_pixels; }
  void executeImageGeneratorExpandOrContract() { previewChanged(); }

 protected:
  void nibDidLoad() override;
  void previewChanged() override;

 private:
  QPointer<QComboBox> m_mode;
  QPointer<QSlider> m_pixels;
};

class ImageMaskingSheetShapeModeWidget : public BaseFloatingWidget {
  Q_OBJECT
 public:
  explicit ImageMaskingSheetShapeModeWidget(ImageMaskingSheetImageView* view, QObject* parent = nullptr);
  ImageMaskingSheetImageView* imageMaskingSheetImageView() const { return m_view; }
  QPushButton* makeInvisibleImageButton() const { return m_makeInvisible; }
  QPushButton* makeEverythingElseInvisibleImageButton() const { return m_makeEverythingElseInvisible; }
  QPushButton* makeVisibleImageButton() const { return m_makeVisible; }
  void mask(QObject* sender = nullptr) { choose(ImageMaskingShapeCombination::MakeInvisible); }
  void invertMask(QObject* sender = nullptr) { choose(ImageMaskingShapeCombination::MakeEverythingElseInvisible); }
  void removeFromMask(QObject* sender = nullptr) { choose(ImageMaskingShapeCombination::MakeVisible); }

 protected:
  void nibDidLoad() override;
  void widgetWillClose() override;

 private:
  void choose(ImageMaskingShapeCombination combination);
  QPointer<ImageMaskingSheetImageView> m_view;
  QPointer<QPushButton> m_makeInvisible, m_makeEverythingElseInvisible, m_makeVisible;
};
