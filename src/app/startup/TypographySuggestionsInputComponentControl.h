#pragma once
// The typography wizard's text entry: it edits one input component of the typography generator directly,
// letter by letter, and shows its letters as a centred row of equal boxes (layers) with a caret or a
// selection behind them, a button that removes every letter, a soft shadow band over a base line, and a
// placeholder while it is empty and not focused. Geometry y down, in points.
//
// Editing model: the insertion range is a range of letter indices (location, length); the caret stands
// before the letter at location, a length above 0 is a selection, no location means no caret yet. It is
// clamped to [0, letters] on every use, and set back to the end by a new component or by a change that
// someone else made to the component. Text arrives from keys, input methods (preedit = marked letters,
// commit = inserted) and the clipboard: NFC first, one letter per code point, control characters dropped,
// tabs and line breaks as separators, at most the component's 51 letters (one beep when text is cut).
//
// Layout of the boxes, W × H the control's size and n letters: width w = min(trunc((W − 100) / n),
// trunc(0.7 H)) (0 without letters), height trunc(1.25 w) (trunc(0.875 H) without letters), the row
// centred at x0 = trunc((W − n w) / 2), box i at (x0 + i w, H − 8 − h). The caret is
// (x0 + location w − 2, H − 8 − h, w × length + 4, h).
//
// Main thread only.

#include "ECObjectsContainerNameTypographySuggestionsGeneratorInput.h"
#include "ECNotificationCenter.h"
#include "ECObservation.h"
#include "PaintLayer.h"
#include "ResponderChain.h"

#include <QHash>
#include <QPointer>
#include <optional>

class QAbstractButton;
class TypographySuggestionsInputComponentControl;
class TypographySuggestionsInputComponentControlInsertPointLayer;
class TypographySuggestionsInputComponentControlLetterLayer;

class TypographySuggestionsInputComponentControlDelegate {
 public:
  virtual ~TypographySuggestionsInputComponentControlDelegate() = default;
  /// Tab or Return without Shift, and no next view to focus.
  virtual void typographySuggestionsInputComponentControlWantedToSelectNextFirstResponderButNonePresent(
      TypographySuggestionsInputComponentControl* control) = 0;
};

/// A range of letter indices; location notFound means none.
struct TypographyLetterRange {
  static constexpr int notFound = -1;
  int location = notFound;
  int length = 0;
  bool isNotFound() const { return location == notFound; }
  int end() const { return location + length; }
  bool operator==(const TypographyLetterRange&) const = default;
};

class TypographySuggestionsInputComponentControl : public LayerHostWidget, public UserInterfaceValidations {
  Q_OBJECT
 public:
  explicit TypographySuggestionsInputComponentControl(QWidget* parent = nullptr);
  ~TypographySuggestionsInputComponentControl() override;
  /// Lets go of the component, the delegate, the layers and every observation; safe to call twice.
  void teardown();

  void setInputComponent(const ECTypographyComponentRef& component);
  ECTypographyComponentRef inputComponent() const { return m_component; }
  void setPlaceholderStringIfNoCharactersArePresent(const QString& placeholder);
  QString placeholderStringIfNoCharactersArePresent() const { return m_placeholder; }
  void setDelegate(TypographySuggestionsInputComponentControlDelegate* delegate) { m_delegate = delegate; }
  TypographySuggestionsInputComponentControlDelegate* delegate() const { return m_delegate; }
  /// Where Tab and Return (without Shift), and Shift-Tab and Shift-Return, move the focus.
  void setNextViewToSetAsKeyView(QWidget* view) { m_nextKeyView = view; }
  void setPreviousViewToSetAsKeyView(QWidget* view) { m_previousKeyView = view; }
  QWidget* nextViewToSetAsKeyView() const { return m_nextKeyView; }
  QWidget* previousViewToSetAsKeyView() const { return m_previousKeyView; }

  // --- State (also for tests) ------------------------------------------------------------------------------
  /// The range as stored, clamped to the letters.
  TypographyLetterRange insertPointRange() const;
  /// Sets the range (clamped) and refreshes the layers.
  void setInsertPointRange(const TypographyLetterRange& range);
  TypographyLetterRange markedRange() const;
  bool hasMarkedText() const { return m_hasMarkedRange; }
  const QList<TypographySuggestionsInputComponentControlLetterLayer*>& letterLayers() const { return m_letterLayers; }
  TypographySuggestionsInputComponentControlInsertPointLayer* insertPointLayer() const { return m_insertPointLayer; }
  QAbstractButton* removeEverythingButton() const { return m_removeButton; }
  double letterXStartPosition() const { return m_letterXStart; }
  double letterXEndPosition() const { return m_letterXEnd; }
  double letterWidth() const { return m_letterWidth; }
  /// The control has the focus in its window (the window's first responder), active or not.
  bool isFirstResponder() const;
  /// Whether the placeholder is drawn now.
  bool showsPlaceholder() const;

  // --- Text input ------------------------------------------------------------------------------------------
  /// Committed text; replacement is a range of letters it takes the place of (notFound: none).
  void insertText(const QString& text, const TypographyLetterRange& replacement = {});
  /// Text an input method is still composing.
  void setMarkedText(const QString& text, const TypographyLetterRange& replacement = {});
  void unmarkText();
  /// The text letters' characters of range.
  QString attributedSubstringForProposedRange(const TypographyLetterRange& range) const;
  /// In control coordinates: the boxes of a range, or a 10 × 10 square at the right edge of the letter before
  /// an empty range; empty without letters.
  QRectF firstRectForCharacterRange(const TypographyLetterRange& range) const;
  /// The index of the box under point (control coordinates), or notFound.
  int characterIndexForPoint(const QPointF& point) const;
  void updateInsertPointForMouseFromPoint(const QPointF& from, const QPointF& to);
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  std::optional<bool> validateUserInterfaceItem(const QByteArray& action, QAction* item) override;

  static constexpr int maximumLetterCount =
      ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent::maximumLetterCount;

 public slots:
  // Actions (the Edit menu, the context menu, the keys).
  void selectAll(QObject* sender = nullptr);
  void deleteBackward(QObject* sender = nullptr);
  void deleteForward(QObject* sender = nullptr);
  void performDelete(QObject* sender = nullptr);
  void cut(QObject* sender = nullptr);
  void copy(QObject* sender = nullptr);
  void paste(QObject* sender = nullptr);
  void removeAllLetters(QObject* sender = nullptr);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Layers: a letter keeps its box (found by identity) for as long as it stays in the component.
  void updateLayerLetters();
  void layoutLayerLetters();
  // Buttons.
  void initButtons();
  void teardownButtons();
  void updateButtons();
  void layoutButtons();
  // Notices.
  void lettersChanged();
  void focusChangeSettled();
  void windowStateDidChange();
  void appearanceChanged();
  void backingPropertiesChanged();
  void drawControl(QPainter& painter, const QRectF& bounds) const;

  /// Steps 2–4 of committed and composed text: the marked letters, the replacement range and the selection
  /// go; answers the caret's index.
  int removeComposedReplacedAndSelectedLetters(const TypographyLetterRange& replacement);
  void deleteLetter(bool forward);
  void copySelection(bool andRemove);
  void moveFocusTo(QWidget* view);
  bool handleFocusKey(QKeyEvent* event);
  int letterCount() const;
  /// The UTF-16 offset of letter index in the component's text (input methods count in UTF-16 units).
  int textOffsetOfLetter(int index) const;
  int letterOfTextOffset(int offset) const;
  qreal backingScaleFactor() const;

  ECTypographyComponentRef m_component;
  ECObservation m_lettersObservation;
  QString m_placeholder;
  QList<TypographySuggestionsInputComponentControlLetterLayer*> m_letterLayers;
  TypographySuggestionsInputComponentControlInsertPointLayer* m_insertPointLayer = nullptr;
  bool m_hasBeenUpdatedBefore = false;
  TypographyLetterRange m_insertPointRange;
  double m_letterXStart = 0;
  double m_letterXEnd = 0;
  double m_letterWidth = 0;
  TypographySuggestionsInputComponentControlDelegate* m_delegate = nullptr;
  QPointF m_mouseDownPoint;
  QAbstractButton* m_removeButton = nullptr;
  TypographyLetterRange m_markedRange;
  bool m_hasMarkedRange = false;
  QPointer<QWidget> m_nextKeyView;
  QPointer<QWidget> m_previousKeyView;
  int m_editing = 0;  // letters changes of our own
  bool m_lettersChangedDuringEdit = false;
  ECNotificationObservation m_tintObservation;
  QMetaObject::Connection m_windowStateConnection;
  QMetaObject::Connection m_screenConnection;
  struct BandKey {
    QSizeF size;
    qreal scale = 0;
    int tint = -1;
    bool operator==(const BandKey&) const = default;
  };
  mutable BandKey m_bandKey;
  mutable QImage m_band;
};
