#pragma once
// The colour suggestions sheet's palette strip: the design's adjustable colours, most used first, as
// two-part swatches (the original on the left; on the right the fixed colour or, while the suggestions
// choose, a rainbow magic wand) in a horizontally scrolling row. A click opens the colour picker on a swatch
// (or, for a fixed colour the suggestions may take back, a menu); a right click gives the colour back, or on
// the refine page, where no colour can be given back, resets it to the original.

#include "ColorPickerDelegate.h"
#include "ECColorHandle.h"
#include "ECObjectsContainerColorDesignSuggestionGenerator.h"
#include "ECObservation.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

class ColorSuggestionsSheetColorPaletteView;
class QScrollArea;

/// Who hears the picker's drag phases of a strip's swatches (the sheet).
class ColorSuggestionsSheetColorPaletteViewDelegate {
 public:
  virtual ~ColorSuggestionsSheetColorPaletteViewDelegate() = default;
  virtual void paletteViewWillBeginChangingColor(ColorSuggestionsSheetColorPaletteView* palette) = 0;
  virtual void paletteViewChangedColor(ColorSuggestionsSheetColorPaletteView* palette) = 0;
  virtual void paletteViewDidEndChangingColor(ColorSuggestionsSheetColorPaletteView* palette) = 0;
};

class ColorSuggestionsSheetColorPaletteViewAdjustableColorView : public QWidget,
                                                                 public ECColorHandleDelegate,
                                                                 public ColorPickerDelegate {
  Q_OBJECT
  Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)
 public:
  ColorSuggestionsSheetColorPaletteViewAdjustableColorView(const QRect& frame,
                                                           const ECColorDesignAdjustableColorRef& adjustableColor,
                                                           ColorSuggestionsSheetColorPaletteView* paletteView);
  /// A picker still open on this swatch no longer reaches it.
  ~ColorSuggestionsSheetColorPaletteViewAdjustableColorView() override;

  ECColorDesignAdjustableColorRef adjustableColor() const { return m_adjustableColor; }
  /// Hands the colour back to the suggestions; without an original randomised colour, fixes it to the original.
  void randomizeColor();
  void chooseDifferentColor() { showColorPicker(); }
  /// Closes the open floating widgets and opens the colour picker on a free handle holding a copy of the
  /// adjusted colour (or the original), below the swatch.
  void showColorPicker();
  /// The handle the open picker edits, while there is one.
  ECColorHandle* pickerHandle() const { return m_pickerHandle.lock().get(); }
  /// The menu a click on a fixed colour that can be given back shows (the caller owns it).
  QMenu* makeContextMenu();

  double alphaValue() const { return m_alpha; }
  void setAlphaValue(double alpha);

  void colorInColorHandleDidChange(ECColorHandle* handle) override;
  void colorPickerWillBeginChangingColorHandle(ColorPickerView* picker) override;
  void colorPickerDidChangeColorHandle(ColorPickerView* picker) override;
  void colorPickerDidEndChangingColorHandle(ColorPickerView* picker) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ECColorDesignAdjustableColorRef m_adjustableColor;
  QPointer<ColorSuggestionsSheetColorPaletteView> m_paletteView;
  ECObservation m_originalObservation, m_adjustedObservation, m_randomObservation;
  ECWeak<ECColorHandle> m_pickerHandle;
  double m_alpha = 1.0;
  QImage m_wand;  // the rainbow wand as last drawn, for these bounds and pixel ratio
  QRectF m_wandBounds;
  qreal m_wandRatio = 0;
};

class ColorSuggestionsSheetColorPaletteView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int adjustableColorViewsDefaultWidth = 100;
  static constexpr int spacing = 10;
  /// How much shorter the swatches are when the scroll bar takes room of its own (always, with our style).
  static constexpr int legacyScrollerHeight = 14;
  /// How long the swatches of a new set fade in.
  static constexpr int fadeInMs = 1500;

  explicit ColorSuggestionsSheetColorPaletteView(QWidget* parent = nullptr);
  ~ColorSuggestionsSheetColorPaletteView() override;

  void setAdjustableColors(const QList<ECColorDesignAdjustableColorRef>& colors);
  QList<ECColorDesignAdjustableColorRef> adjustableColors() const { return m_adjustableColors; }
  void setColorSuggestionsSheet(ColorSuggestionsSheetColorPaletteViewDelegate* sheet) { m_sheet = sheet; }
  ColorSuggestionsSheetColorPaletteViewDelegate* colorSuggestionsSheet() const { return m_sheet; }

  /// Width × n + 10 × (n − 1).
  int requiredWidthForAdjustableColorViews() const;
  void rebuild();
  void layoutViews();

  QList<ColorSuggestionsSheetColorPaletteViewAdjustableColorView*> adjustableColorViews() const { return m_views; }
  QScrollArea* scrollView() const { return m_scrollView; }
  QWidget* contentView() const { return m_contentView; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QScrollArea* m_scrollView = nullptr;
  QWidget* m_contentView = nullptr;
  QList<ColorSuggestionsSheetColorPaletteViewAdjustableColorView*> m_views;
  QList<ECColorDesignAdjustableColorRef> m_adjustableColors;
  ColorSuggestionsSheetColorPaletteViewDelegate* m_sheet = nullptr;
};
