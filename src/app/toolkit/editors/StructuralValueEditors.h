#pragma once
// Value editors that structure the property editor or offer a choice: a titled group with a nested
// property editor, a host for any view, colours, pop-up menus, labels, buttons and a related object.

#include "BaseValueEditor.h"
#include "GroupView.h"
#include "PropertyEditorView.h"

#include <QPointer>

class ECBaseObject;
class QMenu;
class PropertyEditorViewButton;
class PropertyEditorViewTextField;
class QPushButton;
class VibrancyPopUpButton;
class ECLabel;
class ECObjectsContainer;
class QMenu;

/// The object of the labels-edit request is the ECObjectsContainer whose labels the user wants to edit.
inline const QString ECLabelsEditRequestInObjectsContainerNotificationName = QStringLiteral("ECLabelsEditRequestInObjectsContainerNotification");
/// Posted by the reveal button; object: the related object's container; "objects": the objects to select.
inline const QString ToolkitCanvasRootLayerShouldSelectObjectsNotificationName = QStringLiteral("ECCanvasRootLayer_ShouldSelectObjectsNotification");

class GroupValueEditor : public BaseValueEditor, public PropertyEditorViewDelegate, public GroupViewDelegate {
  Q_OBJECT
 public:
  using BaseValueEditor::BaseValueEditor;
  ~GroupValueEditor() override { GroupValueEditor::teardown(); }
  double requiredHeightForWidth(double width) const override;
  void buildContent() override;
  void layoutContent() override;
  void updateWithNewValueDescription(const QVariantMap& description) override;
  bool shouldDrawBackgroundColor() const override { return false; }
  void teardown() override;
  void updateAdditionalValueTargetsInSubPropertyEditorView();
  PropertyEditorView* subPropertyEditorView() const { return m_sub; }
  GroupView* groupView() const { return m_groupView; }

  void layoutContentForGroupView(GroupView* groupView) override;
  void groupViewBackgroundColorDidChange(GroupView* groupView) override;
  void frameOfPropertyEditorViewNeedsToChange(PropertyEditorView* view) override;
  void valueInPropertyEditorViewDidChange(PropertyEditorView*, const QString&) override {}

 protected:
  void descriptionDidChange() override;

 private:
  void rebuildNested();
  GroupView* m_groupView = nullptr;
  PropertyEditorView* m_sub = nullptr;
};

/// Answered by embedded views whose height follows their content (side-panel containers). Such a view
/// emits combinedRequiredSizeForCompleteContentOfContentViewsChanged() when that height changes.
class EmbeddedViewContentSizing {
 public:
  virtual ~EmbeddedViewContentSizing() = default;
  virtual QSizeF combinedRequiredSizeForCompleteContentOfContentViewsForWidth(double width) const = 0;
};

class EmbeddedSubViewValueEditor : public BaseValueEditor {
  Q_OBJECT
 public:
  using BaseValueEditor::BaseValueEditor;
  ~EmbeddedSubViewValueEditor() override { EmbeddedSubViewValueEditor::teardown(); }
  double requiredHeightForWidth(double width) const override;
  void buildContent() override;
  void layoutContent() override;
  bool shouldDrawBackgroundColor() const override { return false; }
  void teardown() override;
  QWidget* embeddedView() const { return m_embedded; }

 public slots:
  void embeddedContentSizeDidChange();

 protected:
  void descriptionDidChange() override;

 private:
  void adopt(QWidget* view);
  QPointer<QWidget> m_embedded;
};

/// A colour swatch; a click opens the colour dialog and writes the chosen colour by key path.
class ColorValueEditor : public BaseTextDescriptionValueEditor {
  Q_OBJECT
 public:
  using BaseTextDescriptionValueEditor::BaseTextDescriptionValueEditor;
  ~ColorValueEditor() override { ColorValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("Color"); }
  double requiredHeightForWidth(double) const override { return 40; }
  void buildContent() override;
  void layoutContent() override;
  void setEnable(bool enabled) override;
  void valueInTargetDidChange() override;
  void teardown() override;
  /// Writes color (the dialog's choice, or a test's) as if picked in the well.
  void colorWellChanged(const QColor& color);
  QColor shownColor() const { return m_color; }
  QPushButton* colorWell() const { return m_well; }

 private:
  void openColorDialog();
  void updateSwatch();
  QPushButton* m_well = nullptr;
  QColor m_color;
};

class PopUpValueEditor : public BaseTextDescriptionValueEditor {
  Q_OBJECT
 public:
  using BaseTextDescriptionValueEditor::BaseTextDescriptionValueEditor;
  ~PopUpValueEditor() override { PopUpValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("PopUpMenu"); }
  double requiredHeightForWidth(double) const override { return 40; }
  void buildContent() override;
  void layoutContent() override;
  void setEnable(bool enabled) override;
  void valueInTargetDidChange() override;
  bool shouldDrawLayersIntoViewIfBackgroundColorIsSet() const override { return false; }
  void teardown() override;
  /// The user chose the item at index.
  void popUpChanged(int index);
  VibrancyPopUpButton* popUpButton() const { return m_popUp; }

 protected:
  void descriptionDidChange() override;

 private:
  void rebuildMenu();
  VibrancyPopUpButton* m_popUp = nullptr;
  qint64 m_currentTag = -1;
  QVariant m_currentObject;
  bool m_hasCurrent = false;
  bool m_updating = false;
};

class ButtonValueEditor : public BaseValueEditor {
  Q_OBJECT
 public:
  using BaseValueEditor::BaseValueEditor;
  ~ButtonValueEditor() override { ButtonValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("Button"); }
  double requiredHeightForWidth(double) const override { return 40; }
  void buildContent() override;
  void layoutContent() override;
  void setEnable(bool enabled) override;
  void teardown() override;
  PropertyEditorViewButton* button() const { return m_button; }
  /// Sends the description's "Action" to its "Target" with the button as sender.
  void buttonClicked();

 protected:
  void descriptionDidChange() override;

 private:
  PropertyEditorViewButton* m_button = nullptr;
};

/// A button that enters the single-object tool mode of "ObjectForToolsMode"; panels recognise it by class.
class EnterSingleObjectsToolsModeValueEditor : public ButtonValueEditor {
  Q_OBJECT
 public:
  using ButtonValueEditor::ButtonValueEditor;
};

/// The name of a related object with a button that selects it on the canvas.
class ObjectRelationValueEditor : public BaseTextDescriptionValueEditor {
  Q_OBJECT
 public:
  using BaseTextDescriptionValueEditor::BaseTextDescriptionValueEditor;
  ~ObjectRelationValueEditor() override { ObjectRelationValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("ObjectRelation"); }
  double requiredHeightForWidth(double) const override { return 24; }
  void buildContent() override;
  void layoutContent() override;
  void valueInTargetDidChange() override;
  void teardown() override;
  ECObjectRef baseObject() const;
  /// The related object when it lies in a canvas, which the reveal button can select; none otherwise.
  ECRef<ECBaseObject> revealableObject() const;
  QString shownName() const;
  void revealButtonClicked();
  PropertyEditorViewTextField* objectNameLabel() const { return m_nameLabel; }
  QPushButton* revealButton() const { return m_revealButton; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void updateRevealButtonImage();
  PropertyEditorViewTextField* m_nameLabel = nullptr;
  QPushButton* m_revealButton = nullptr;
};

/// Chooses the label of an object from its container's labels, with an item that asks to edit them.
class AssignedLabelValueEditor : public BaseTextDescriptionValueEditor {
  Q_OBJECT
 public:
  using BaseTextDescriptionValueEditor::BaseTextDescriptionValueEditor;
  ~AssignedLabelValueEditor() override { AssignedLabelValueEditor::teardown(); }
  QString type() const override { return QStringLiteral("AssignedLabel"); }
  double requiredHeightForWidth(double) const override { return 40; }
  void buildContent() override;
  void layoutContent() override;
  void setEnable(bool enabled) override;
  void valueInTargetDidChange() override;
  bool shouldDrawLayersIntoViewIfBackgroundColorIsSet() const override { return false; }
  void teardown() override;
  void popUpChanged(int index);
  void rebuildMenu();
  VibrancyPopUpButton* popUpButton() const { return m_popUp; }
  /// Fills popUp with the no-label item, a separator when there are labels, and one item per label
  /// (each item's data: the label as ECObjectRef, none for the no-label item; tag 0).
  static void fillLabelsMenu(VibrancyPopUpButton* popUp, ECObjectsContainer* container);
  /// The same choices as a menu (a child of parent): the no-label entry (no data), a separator, one entry per
  /// label (data: the label).
  static QMenu* labelsMenuInObjectsContainer(ECObjectsContainer* container, QWidget* parent = nullptr);

 protected:
  void descriptionDidChange() override;

 private:
  void addObserversToAllLabels();
  void removeLabelObservers();
  void observeContainer();
  VibrancyPopUpButton* m_popUp = nullptr;
  ECRef<ECObjectsContainer> m_container;
  ECObservation m_containerObservation;
  std::vector<ECObservation> m_labelObservations;
  bool m_updating = false;
};
