#pragma once
// The layers of the letter input control: one box per letter of the edited component, showing its character
// over a bracket-shaped underline (a separator shows only a bluish underline) and popping in when the letter
// is typed, and the caret behind the boxes: a blinking bar, a steady translucent band over a selection, or
// a faint steady bar while the control's window is not the active one. Geometry y down, in points.

#include "ECObjectsContainerNameTypographySuggestionsGeneratorInput.h"
#include "ECNotificationCenter.h"
#include "PaintLayer.h"

#include <QSize>

class TypographySuggestionsInputComponentControlLetterLayer : public PaintLayer {
  Q_OBJECT
 public:
  /// The key of the pop-in's opacity animation (it takes the place of the plain fade a new layer gets).
  static inline const QString orderInKey = QStringLiteral("onOrderIn");
  static inline const QString orderInTransformKey = QStringLiteral("onOrderInTransform");
  static constexpr double orderInDuration = 0.6;

  TypographySuggestionsInputComponentControlLetterLayer(const ECTypographyLetterRef& letter, bool animateOrderIn,
                                                        QObject* parent = nullptr);
  /// The letter the box belongs to for as long as it stays in the component.
  const ECTypographyLetterRef& letter() const { return m_letter; }
  bool animateOrderIn() const { return m_animateOrderIn; }

  /// Right after the layer joined the control's layer: the pop-in, once, when the flag asks for it.
  void orderedIn();
  /// The shadow for the current tint (also after a tint change, with a redraw).
  void updateShadow();
  /// Draws the box again at its size and contents scale (kept when neither changed, unless forced).
  void redraw(bool force = false);
  /// The box's picture, as the layer shows it: the character and its underline.
  static void drawLetter(QPainter& painter,
                         const ECObjectsContainerNameTypographySuggestionsGeneratorInputComponentBaseLetter& letter,
                         const QSizeF& size);

 private:
  ECTypographyLetterRef m_letter;
  bool m_animateOrderIn;
  QSize m_drawnPixels;
  int m_drawnTint = -1;
};

class TypographySuggestionsInputComponentControlInsertPointLayer : public PaintLayer {
  Q_OBJECT
 public:
  static inline const QString blinkAnimationKey = QStringLiteral("blinkAnimation");

  explicit TypographySuggestionsInputComponentControlInsertPointLayer(QObject* parent = nullptr);

  bool isRangeSelection() const { return m_isRangeSelection; }
  void setIsRangeSelection(bool on) { m_isRangeSelection = on; }
  bool windowIsActive() const { return m_windowIsActive; }
  void setWindowIsActive(bool on) { m_windowIsActive = on; }

  /// The colour for the state: full for a caret in an active window, 0.3 for a selection, 0.1 inactive.
  void updateColor();
  /// Blinks only as a caret in an active window.
  void updateAnimation();
  void updateShadow();
  /// The shadow picture follows the bar's size.
  void updateShadowIfResized();

 private:
  void appearanceChanged();

  bool m_isRangeSelection = false;
  bool m_windowIsActive = true;
  QSizeF m_shadowSize;
  ECNotificationObservation m_tintObservation;
};
