#pragma once
// The canvas sheet: the canvas size (typed in the document's unit, picked from suggestions, fitted to the
// objects or to the window), the unit, the background and ruler-guide colours, rulers, their opacity and
// clipping. Every change goes straight into the container (the unit into the document) and shows in the
// document window at once; everything done while the sheet is open is one undo step, which Cancel undoes.

#include "BaseSheet.h"
#include "ECMeasurementUnitManager.h"
#include "ECTypes.h"
#include "SheetUndoGroup.h"

#include <QPointer>
#include <memory>

class CanvasView;
class ColorWell;
class ECDocument;
class ECObjectsContainer;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class EditCanvasSheet : public BaseSheet, public ECMeasurementUnitManagerDelegate {
  Q_OBJECT
 public:
  /// Canvas sides the typed size may give, points after rounding up.
  static constexpr int minimumSide = 5;
  static constexpr int maximumSide = 8191;

  EditCanvasSheet(const ECRef<ECObjectsContainer>& container, const ECRef<ECDocument>& document, CanvasView* canvasView,
                  QObject* parent = nullptr);
  ~EditCanvasSheet() override;

  QString nibName() const override { return QStringLiteral("EditCanvasSheet"); }
  QString title() const override;
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void sheetDidAppear() override;
  /// Keeps the changes: one undo step.
  void close(QObject* sender = nullptr) override;
  /// Reverts everything done in the sheet.
  void cancel(QObject* sender = nullptr);
  void cancelOperation() override { cancel(this); }

  void measurementUnitManagerDidChangeMeasurementUnit(ECMeasurementUnitManager* manager) override;

  // Actions of the controls.
  void measurementUnitsChanged();
  /// Either size field changed: both are read, and a canvas of 5…8191 pt after rounding up is set.
  void sizeTextDidChange();
  void sizeSuggestionSelected(const QVariantMap& suggestion);
  void sizeCanvasToFit();
  void sizeCanvasToFitWindowSize();
  void backgroundColorChanged(const QColor& color);
  void rulerGuideColorChanged(const QColor& color);
  void showRulersChanged(bool on);
  void clipToBoundsChanged(bool on);
  void rulerOpacitySliderChanged(int value);

  ECObjectsContainer* objectsContainer() const { return m_container.get(); }
  ECMeasurementUnitManager* measurementUnitManager() const { return m_unitManager.get(); }
  bool hasOpenUndoGroup() const { return m_group.isOpen(); }
  QLineEdit* sizeXTextField() const { return m_sizeX; }
  QLineEdit* sizeYTextField() const { return m_sizeY; }
  QLabel* sizeXLabel() const { return m_sizeXLabel; }
  QLabel* sizeYLabel() const { return m_sizeYLabel; }
  QComboBox* measurementUnitsPopupButton() const { return m_units; }
  QPushButton* sizeSuggestionsPopUpButton() const { return m_suggestions; }
  ColorWell* backgroundColorWell() const { return m_backgroundWell; }
  ColorWell* rulerGuideColorWell() const { return m_guideWell; }
  QCheckBox* showRulersCheckbox() const { return m_showRulers; }
  QCheckBox* clipToBoundsCheckbox() const { return m_clip; }
  QSlider* rulerOpacitySlider() const { return m_opacity; }

 private:
  void refreshFields();
  void buildSuggestionsMenu();
  void buildUnitsMenu();
  /// Sets the size when both sides are inside the limits; beeps otherwise.
  bool setCanvasSizeIfAcceptable(double width, double height);

  ECRef<ECObjectsContainer> m_container;
  ECRef<ECDocument> m_document;
  QPointer<CanvasView> m_canvasView;
  std::unique_ptr<ECMeasurementUnitManager> m_unitManager;
  SheetUndoGroup m_group;
  QLineEdit* m_sizeX = nullptr;
  QLineEdit* m_sizeY = nullptr;
  QLabel* m_sizeXLabel = nullptr;
  QLabel* m_sizeYLabel = nullptr;
  QComboBox* m_units = nullptr;
  QPushButton* m_suggestions = nullptr;
  ColorWell* m_backgroundWell = nullptr;
  ColorWell* m_guideWell = nullptr;
  QCheckBox* m_showRulers = nullptr;
  QCheckBox* m_clip = nullptr;
  QSlider* m_opacity = nullptr;
};
