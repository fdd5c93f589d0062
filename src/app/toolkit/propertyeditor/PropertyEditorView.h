#pragma once
// The data-driven property editor: one value editor per value description, stacked top to bottom by
// "Order" (largest first), bound to a target object by key, writing edits into the target, into the
// additional targets of a multiple selection, and telling its delegate. Coordinates in points, y down.

#include "ECTypes.h"
#include "ECUndoManager.h"
#include "MeasurementUnits.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

class BaseValueEditor;
class PropertyEditorView;

/// Told about edits and needed size changes. Not owned by the view.
class PropertyEditorViewDelegate {
 public:
  virtual ~PropertyEditorViewDelegate() = default;
  /// After every edit, with the edited key.
  virtual void valueInPropertyEditorViewDidChange(PropertyEditorView* view, const QString& key) = 0;
  /// After an editor's height changed; the host asks requiredHeightForWidth again and resizes the view.
  virtual void frameOfPropertyEditorViewNeedsToChange(PropertyEditorView* view) = 0;
};

/// One edit as an editor hands it to the view for the additional targets.
struct ValueEdit {
  QString identifier;   // the editor's description's "Identifier" (may be empty)
  QString key;          // "ValueTargetKey"
  QVariant value;       // the new value
  QVariant delta;       // new - old, or invalid when the editor reports none
  bool byKeyPath = false;
  /// Non-zero during one typing session or drag: delta then holds the change since the session began,
  /// and the additional targets move from their values at that moment (no compounding of clamped steps).
  quint64 session = 0;
};

class PropertyEditorView : public QWidget {
  Q_OBJECT
 public:
  explicit PropertyEditorView(QWidget* parent = nullptr);
  /// Builds at once for target and descriptions. groupKeys: the view's propertyGroupKeysToDisplay.
  /// units: not owned; the view follows its unit changes while it exists.
  PropertyEditorView(const QRect& frame, const ECObjectRef& target, const QVariantList& descriptions, const QSet<QString>& groupKeys,
                     PropertyEditorUnitConverter* units, QWidget* parent = nullptr);
  ~PropertyEditorView() override;

  /// Replaces target and descriptions, builds the editors (reusing those with an equal "Identifier",
  /// class and effective target) and lays them out. Empty descriptions and no target empty the view.
  void rebuildForValueDescriptionProperties(const QVariantList& descriptions, const ECObjectRef& target, bool animated);
  /// Targets edited together with the values target, each with its own descriptions. Call before rebuilding.
  void setAdditionalValueTargets(const ECObjectList& targets, const QList<QVariantList>& descriptions);
  /// Writes an edit into every additional target that has a matching description.
  void changeForAdditionalValueTargets(const ValueEdit& edit);
  void callDelegateForChangedProperty(const QString& key);
  /// Lays out animated, then asks the delegate to resize the view.
  void callDelegateBecausePropertyEditorViewFrameHasToChange();

  /// The sum of two deltas of the same kind (numbers, points, sizes, rectangles, vectors); invalid otherwise.
  static QVariant sumOfDeltas(const QVariant& a, const QVariant& b);

  /// Height in points at which every editor shows for width (points).
  double requiredHeightForWidth(double width) const;

  void setMeasurementUnitManager(PropertyEditorUnitConverter* units);
  PropertyEditorUnitConverter* measurementUnitManager() const { return m_units; }
  /// Rebuilds without animation so values show in the new unit.
  void measurementUnitManagerDidChangeMeasurementUnit();

  /// Typed edits open one undo group here for the whole typing session (one undo step, not one per key).
  void setUndoManager(ECUndoManager* manager) { m_undoManager = manager; }
  ECUndoManager* undoManager() const;

  int topSpacing() const { return m_topSpacing; }
  void setTopSpacing(int v) { m_topSpacing = v; }
  int bottomSpacing() const { return m_bottomSpacing; }
  void setBottomSpacing(int v) { m_bottomSpacing = v; }
  int leftAndRightSpacing() const { return m_leftAndRightSpacing; }
  void setLeftAndRightSpacing(int v) { m_leftAndRightSpacing = v; }
  int interEditorSpacing() const { return m_interEditorSpacing; }
  void setInterEditorSpacing(int v) { m_interEditorSpacing = v; }

  bool animationsEnabled() const { return m_animationsEnabled; }
  void setAnimationsEnabled(bool on) { m_animationsEnabled = on; }
  bool vibrancyEnabled() const { return m_vibrancyEnabled; }
  void setVibrancyEnabled(bool on) { m_vibrancyEnabled = on; }
  void setDelegate(PropertyEditorViewDelegate* delegate) { m_delegate = delegate; }
  PropertyEditorViewDelegate* delegate() const { return m_delegate; }
  void setBackgroundColorsForValueEditors(const QColor& color);
  QColor backgroundColorsForValueEditors() const { return m_editorBackground; }

  ECObjectRef valuesTarget() const { return m_target; }
  const QVariantList& valuesDescriptionDictionaries() const { return m_descriptions; }
  const QSet<QString>& propertyGroupKeysToDisplay() const { return m_groupKeys; }
  void setPropertyGroupKeysToDisplay(const QSet<QString>& keys) { m_groupKeys = keys; }
  const ECObjectList& additionalValueTargets() const { return m_additionalTargets; }
  const QList<QVariantList>& additionalValueDescriptionDictionaries() const { return m_additionalDescriptions; }
  /// The editors in display order.
  const QList<BaseValueEditor*>& valueEditors() const { return m_editors; }

  /// Width of the label column: 0.35 of the view's width, truncated; a form's label column when set.
  int textDescriptionWidth() const;
  /// Lines the editors up with a form beside them: a label column labelWidth wide with labels left-aligned in
  /// the view's own font, and controls ending rightInset short of the right edge (where the form has its
  /// units). A negative labelWidth brings the panel's columns back.
  void setFormColumns(int labelWidth, int rightInset);
  bool hasFormColumns() const { return m_formLabelWidth >= 0; }
  int controlRightInset() const { return hasFormColumns() ? m_formRightInset : 0; }
  void propertyEditorViewDidBecomeVisible();
  /// Focuses the first editor that offers a control for it and selects its text.
  void makeValueEditorsFirstResponder();
  /// Tears down every editor and releases target, descriptions and additional targets; safe twice.
  void teardown();

 signals:
  void valueDidChange(const QString& key);
  void frameNeedsToChange();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void init();
  void buildEditorsAnimated(bool animated);
  void layoutEditorsAnimated(bool animated);
  BaseValueEditor* createEditor(const QString& className, const QVariantMap& description);
  void dropEditor(BaseValueEditor* editor, bool animated);

  ECObjectRef m_target;
  QVariantList m_descriptions;
  QList<BaseValueEditor*> m_editors;
  int m_topSpacing = 6;
  int m_bottomSpacing = 6;
  int m_leftAndRightSpacing = 6;
  int m_interEditorSpacing = 2;
  int m_formLabelWidth = -1;
  int m_formRightInset = 0;
  bool m_animationsEnabled = false;
  bool m_vibrancyEnabled = false;
  QColor m_editorBackground;
  QSet<QString> m_groupKeys;
  PropertyEditorViewDelegate* m_delegate = nullptr;
  ECObjectList m_additionalTargets;
  QList<QVariantList> m_additionalDescriptions;
  QPointer<PropertyEditorUnitConverter> m_units;
  QMetaObject::Connection m_unitsConnection;
  QPointer<ECUndoManager> m_undoManager;
  quint64 m_session = 0;
  QHash<int, QVariant> m_sessionBases;  // additional target index -> its value when the session began
  bool m_tornDown = false;
};
