#pragma once
// The base of every value editor of PropertyEditorView, and the label column most editors share.
//
// An editor edits the value at its description's "ValueTargetKey" on its target (the description's
// "ValueTarget", else the view's values target), follows the value and the "ValueEnabledKey" through the
// engine's observation, and writes edits back through writeValue(), which also reaches the additional
// targets and the view's delegate. Geometry in points, y down.

#include "ECObject.h"
#include "ECObservation.h"
#include "ValueDescription.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class PropertyEditorView;
class PropertyEditorViewTextField;

class BaseValueEditor : public QWidget {
  Q_OBJECT
 public:
  BaseValueEditor(PropertyEditorView* view, const QVariantMap& description);
  ~BaseValueEditor() override;

  /// The registered class name this editor was created for.
  QString editorClassName() const { return m_className; }
  void setEditorClassName(const QString& name) { m_className = name; }

  PropertyEditorView* propertyEditorView() const { return m_view; }
  const QVariantMap& valueDescription() const { return m_description; }
  ECObjectRef valuesTarget() const { return m_target; }
  QString valueTargetKey() const { return m_description.value(ValueDescriptionKey::ValueTargetKey).toString(); }

  /// Observes the enabling and value keys and applies the enabling key; the view calls it once after creation.
  void startObserving();
  /// Removes observations, ends a typing session, releases target and description. Safe twice.
  virtual void teardown();
  bool isTornDown() const { return m_tornDown; }

  virtual void setBackgroundColor(const QColor& color);
  QColor backgroundColor() const { return m_background; }

  virtual void buildContent() {}
  /// Applies the enabling key again once the controls exist.
  virtual void buildContentDidComplete();
  /// The value at the key changed; editors refresh their controls unless they are being typed into.
  virtual void valueInTargetDidChange() {}
  /// Reuse with a new description for the same target: the description is replaced, controls refresh.
  virtual void updateWithNewValueDescription(const QVariantMap& description);
  /// Reuse for another target (a new selection): observations move to the new target, then as above.
  void retarget(const ECObjectRef& target, const QVariantMap& description);
  /// The effective target a description gives in view (its "ValueTarget", else the view's target).
  static ECObjectRef effectiveTarget(const QVariantMap& description, const PropertyEditorView* view);

  virtual QString type() const { return QString(); }
  virtual double requiredHeightForWidth(double width) const { return 0; }
  virtual double ySpacingToPreviousElement() const { return 0; }
  virtual double ySpacingToNextElement() const { return 0; }
  virtual float leftAndRightSpacingFactor() const { return 1; }
  virtual void layoutContent() {}
  virtual void setEnable(bool enabled) { m_enabled = enabled; }
  bool isEditorEnabled() const { return m_enabled; }
  virtual QWidget* controlForFirstResponder() const { return nullptr; }
  virtual QWidget* controlForKeyViewChain() const { return nullptr; }
  /// The editor's controls in the key view chain, in order (the first is controlForKeyViewChain).
  virtual QList<QWidget*> controlsForKeyViewChain() const {
    QWidget* control = controlForKeyViewChain();
    return control ? QList<QWidget*>{control} : QList<QWidget*>();
  }
  virtual void propertyEditorViewDidBecomeVisible() {}
  virtual bool shouldDrawBackgroundColor() const { return true; }
  virtual bool shouldDrawLayersIntoViewIfBackgroundColorIsSet() const { return true; }

  /// Whether an editor is being typed into with its undo group open on manager.
  static bool hasTypingSessionOn(const ECUndoManager* manager);
  /// Ends the typing sessions open on manager (an undo from outside the editor takes back what was typed so
  /// far as one step); answers whether there were any.
  static bool endTypingSessionsOn(const ECUndoManager* manager);

  bool hasJustBeenCreatedAndNeverAligned() const { return m_neverAligned; }
  void setHasJustBeenCreatedAndNeverAligned(bool on) { m_neverAligned = on; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  /// Hook after the description was replaced (reuse or re-target), before the refresh.
  virtual void descriptionDidChange() {}
  /// Called for observed key paths other than the value and enabling keys.
  virtual void observedKeyDidChange(const QString& keyPath) {}

  QVariant readValue(bool byKeyPath) const;
  /// The write path: target, additional targets, delegate.
  void writeValue(const QVariant& value, const QVariant& delta, bool byKeyPath);
  bool vibrancyFromView() const;
  /// Typing sessions: one undo group from the first typed change until editing ends.
  void beginTypingSession();
  void endTypingSession();
  /// Sounds the system beep (bad input).
  static void beep();

 private:
  void stopObserving();
  void applyEnablingKey();
  static BaseValueEditor* editorTypingOn(const ECUndoManager* manager);

  QPointer<PropertyEditorView> m_view;
  QVariantMap m_description;
  ECObjectRef m_target;
  QString m_className;
  QColor m_background;
  std::vector<ECObservation> m_observations;
  QString m_observedValueKey;
  QString m_observedEnabledKey;
  bool m_enabled = true;
  bool m_neverAligned = true;
  bool m_tornDown = false;
  bool m_typingSessionOpen = false;
  quint64 m_sessionId = 0;
  QVariant m_sessionDelta;
  QPointer<QObject> m_typingUndoManager;
};

/// The label column ("TextDescription") that most editors show at their left; controls start at
/// x = textDescriptionSize().
class BaseTextDescriptionValueEditor : public BaseValueEditor {
  Q_OBJECT
 public:
  using BaseValueEditor::BaseValueEditor;
  virtual int textDescriptionSize() const;
  double requiredHeightForWidth(double width) const override { return 22; }
  void buildContent() override;
  void layoutContent() override;
  void setEnable(bool enabled) override;
  void teardown() override;
  void setBackgroundColor(const QColor& color) override;
  PropertyEditorViewTextField* textDescriptionField() const { return m_label; }

 protected:
  void descriptionDidChange() override;
  /// The control column's left edge and width for this editor's current width (never negative).
  int controlX() const { return textDescriptionSize(); }
  int controlWidth() const;
  /// Room kept free right of the controls (a form's unit column); 0 in a panel.
  int controlRightInset() const;
  /// A control's frame in the control column, y and height as the editor's measures give them.
  QRect controlFrame(int y, int height) const { return QRect(controlX(), y, controlWidth(), height); }
  /// A pop-up of height centred in a row of rowHeight, exactly as wide as the control column: our pop-ups
  /// draw their border at their frame, so the 2-point bezel overhang of other platforms would cut it off
  /// at the editor's edge.
  QRect popUpFrame(int height, int rowHeight) const { return controlFrame((rowHeight - height) / 2, height); }

 private:
  PropertyEditorViewTextField* m_label = nullptr;
};
