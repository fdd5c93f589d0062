// Group, embedded view, colour, pop-up, button and object relation editors.
#include "StructuralValueEditors.h"

#include "ECAppearanceHelper.h"
#include "ECNotificationCenter.h"
#include "PropertyEditorControls.h"
#include "ToolkitActionTarget.h"
#include "ToolkitAppearance.h"
#include "ToolkitLogging.h"

#include "ECBaseObject.h"

#include <QColorDialog>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>

// ---- group

void GroupValueEditor::buildContent() {
  BaseValueEditor::buildContent();
  m_groupView = new GroupView(rect(), this, this);
  m_groupView->setTitle(valueDescription().value(ValueDescriptionKey::Title).toString());
  PropertyEditorView* outer = propertyEditorView();
  const int margin = GroupView::groupViewOptimalLeftRightMargin();
  m_sub = new PropertyEditorView(m_groupView->viewForSubviews());
  m_sub->setGeometry(margin, 0, qMax(0, width() - 2 * margin), height());
  m_sub->setPropertyGroupKeysToDisplay(valueDescriptionStringSet(valueDescription().value(ValueDescriptionKey::GroupPropertyGroupKeysToDisplay)));
  if (outer) m_sub->setMeasurementUnitManager(outer->measurementUnitManager());
  m_sub->setAnimationsEnabled(true);
  m_sub->setLeftAndRightSpacing(10);
  m_sub->setTopSpacing(6);
  m_sub->setBottomSpacing(10);
  const QVariantMap& d = valueDescription();
  // The description can replace the default spacings set above; a single value then serves for
  // both top and bottom.
  if (d.contains(ValueDescriptionKey::InnerLeftAndRightSpacing)) m_sub->setLeftAndRightSpacing(int(d.value(ValueDescriptionKey::InnerLeftAndRightSpacing).toFloat()));
  if (d.contains(ValueDescriptionKey::InnerTopAndBottomSpacing)) {
    const int v = int(d.value(ValueDescriptionKey::InnerTopAndBottomSpacing).toFloat());
    m_sub->setTopSpacing(v);
    m_sub->setBottomSpacing(v);
  }
  // The delegate is set before the nested build, so that a height change reported during it can
  // already reach this editor.
  m_sub->setDelegate(this);
  rebuildNested();
  m_groupView->show();
  m_sub->show();
}

// The nested editors work on the same target as the outer view. The additional targets are matched
// first, so that they are in place when the nested view is built. Before buildContent and after
// teardown there is no nested view and the call does nothing.
void GroupValueEditor::rebuildNested() {
  if (!m_sub) return;
  updateAdditionalValueTargetsInSubPropertyEditorView();
  PropertyEditorView* outer = propertyEditorView();
  m_sub->rebuildForValueDescriptionProperties(valueDescription().value(ValueDescriptionKey::GroupValueDescriptionProperties).toList(),
                                              outer ? outer->valuesTarget() : nullptr, false);
}

void GroupValueEditor::descriptionDidChange() { rebuildNested(); }

void GroupValueEditor::updateWithNewValueDescription(const QVariantMap& description) {
  BaseValueEditor::updateWithNewValueDescription(description);
}

// Hands the outer view's additional targets to the nested view, each with the nested properties of
// its own group. The groups are matched by identifier, and the first match in a list counts.
// Without an identifier no match is possible, so the nested view gets no additional targets.
void GroupValueEditor::updateAdditionalValueTargetsInSubPropertyEditorView() {
  if (!m_sub) return;
  PropertyEditorView* outer = propertyEditorView();
  const QString identifier = valueDescription().value(ValueDescriptionKey::Identifier).toString();
  if (!outer || outer->additionalValueTargets().isEmpty() || identifier.isEmpty()) {
    m_sub->setAdditionalValueTargets({}, {});
    return;
  }
  QList<QVariantList> lists;
  for (const QVariantList& list : outer->additionalValueDescriptionDictionaries()) {
    bool found = false;
    for (const QVariant& v : list) {
      const QVariantMap d = v.toMap();
      if (d.value(ValueDescriptionKey::Identifier).toString() == identifier) {
        lists.append(d.value(ValueDescriptionKey::GroupValueDescriptionProperties).toList());
        found = true;
        break;
      }
    }
    // One target without this group ends the search. With three targets of which the second lacks
    // it, only one list is collected, the sizes differ, and the nested view gets no additional
    // targets instead of lists paired with the wrong ones.
    if (!found) break;
  }
  if (lists.size() == outer->additionalValueTargets().size()) m_sub->setAdditionalValueTargets(outer->additionalValueTargets(), lists);
  else m_sub->setAdditionalValueTargets({}, {});
}

void GroupValueEditor::layoutContent() {
  BaseValueEditor::layoutContent();
  if (m_groupView) m_groupView->setGeometry(rect());
}

// The nested view is fitted here and not in layoutContent, because its space is the inner area of
// the group view and not the editor's own rectangle.
void GroupValueEditor::layoutContentForGroupView(GroupView* groupView) {
  if (m_sub && groupView) m_sub->setGeometry(groupView->viewForSubviews()->rect());
}

void GroupValueEditor::groupViewBackgroundColorDidChange(GroupView* groupView) {
  if (m_sub && groupView) m_sub->setBackgroundColorsForValueEditors(groupView->backgroundColor());
}

// Passes the request on to the outer view, so with groups inside groups it climbs one level at a
// time.
void GroupValueEditor::frameOfPropertyEditorViewNeedsToChange(PropertyEditorView*) {
  if (propertyEditorView()) propertyEditorView()->callDelegateBecausePropertyEditorViewFrameHasToChange();
}

// Works from outside in and back: the frame's width gives the content width, the nested view gives
// the height it needs at that width, and the frame's own share is added. Without a nested view it
// is the height of an empty group.
double GroupValueEditor::requiredHeightForWidth(double width) const {
  if (!m_sub) return GroupView::groupViewHeightForContentHeight(0);
  const int contentWidth = GroupView::availableContentWidthForGroupViewWidth(int(width));
  return GroupView::groupViewHeightForContentHeight(int(m_sub->requiredHeightForWidth(contentWidth)));
}

void GroupValueEditor::teardown() {
  if (isTornDown()) return;
  // The nested view sits inside the group view and therefore goes first; the other way round, Qt
  // would destroy it along with its parent before its own teardown had run.
  if (m_sub) {
    m_sub->teardown();
    delete m_sub;
    m_sub = nullptr;
  }
  if (m_groupView) {
    m_groupView->teardown();
    delete m_groupView;
    m_groupView = nullptr;
  }
  BaseValueEditor::teardown();
}

// ---- embedded view

void EmbeddedSubViewValueEditor::adopt(QWidget* view) {
  if (view == m_embedded) return;
  if (m_embedded) {
    disconnect(m_embedded, nullptr, this, nullptr);
    if (m_embedded->parentWidget() == this) m_embedded->setParent(nullptr);
  }
  m_embedded = view;
  if (!view) return;
  view->setParent(this);
  view->setGeometry(rect());
  // Needed because setParent hides a widget.
  view->show();
  // Views whose height follows their content announce it with this signal (when they have it).
  if (view->metaObject()->indexOfSignal("combinedRequiredSizeForCompleteContentOfContentViewsChanged()") >= 0) {
    connect(view, SIGNAL(combinedRequiredSizeForCompleteContentOfContentViewsChanged()), this, SLOT(embeddedContentSizeDidChange()));
  }
}

void EmbeddedSubViewValueEditor::buildContent() {
  BaseValueEditor::buildContent();
  adopt(valueDescription().value(ValueDescriptionKey::EmbeddedView).value<QWidget*>());
}

// Also runs when the key has gone from the description while a view is held; the lookup then gives
// null and adopt releases the view.
void EmbeddedSubViewValueEditor::descriptionDidChange() {
  if (m_embedded || valueDescription().contains(ValueDescriptionKey::EmbeddedView)) {
    adopt(valueDescription().value(ValueDescriptionKey::EmbeddedView).value<QWidget*>());
  }
}

void EmbeddedSubViewValueEditor::embeddedContentSizeDidChange() {
  if (propertyEditorView()) propertyEditorView()->callDelegateBecausePropertyEditorViewFrameHasToChange();
}

// A view that can compute its content height is asked for it at this width, and the result is cut
// to whole points, so 120.8 becomes 120, and never falls below 0. Any other view counts with its
// present height, and no view takes no room.
double EmbeddedSubViewValueEditor::requiredHeightForWidth(double width) const {
  if (!m_embedded) return 0;
  if (auto* sizing = dynamic_cast<const EmbeddedViewContentSizing*>(m_embedded.data())) {
    return qMax(0.0, std::trunc(sizing->combinedRequiredSizeForCompleteContentOfContentViewsForWidth(width).height()));
  }
  return m_embedded->height();
}

void EmbeddedSubViewValueEditor::layoutContent() {
  if (m_embedded) m_embedded->setGeometry(rect());
}

// Qt destroys children with their parent, so the view has to be detached before this editor goes.
// One that already has another parent is only disconnected and stays where it is.
void EmbeddedSubViewValueEditor::teardown() {
  if (isTornDown()) return;
  if (m_embedded) {
    disconnect(m_embedded, nullptr, this, nullptr);
    // The view belongs to the description's owner; it leaves this editor but is not destroyed.
    if (m_embedded->parentWidget() == this) {
      m_embedded->hide();
      m_embedded->setParent(nullptr);
    }
  }
  m_embedded = nullptr;
  BaseValueEditor::teardown();
}

// ---- colour

void ColorValueEditor::buildContent() {
  BaseTextDescriptionValueEditor::buildContent();
  m_well = new QPushButton(this);
  m_well->setFlat(true);
  connect(m_well, &QPushButton::clicked, this, &ColorValueEditor::openColorDialog);
  valueInTargetDidChange();
  m_well->show();
}

// Paints the colour as the button's icon, sized to the button less a margin of 8, which is why
// layoutContent calls it again after resizing. The lower limit of 1 avoids an empty image that
// could not be painted on. An invalid colour leaves only the outline.
void ColorValueEditor::updateSwatch() {
  if (!m_well) return;
  QImage swatch(qMax(1, m_well->width() - 8), qMax(1, m_well->height() - 8), QImage::Format_ARGB32_Premultiplied);
  swatch.fill(Qt::transparent);
  QPainter p(&swatch);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset keeps the one-pixel outline, which is centred on the path, inside the
  // image.
  path.addRoundedRect(QRectF(swatch.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  p.fillPath(path, m_color.isValid() ? m_color : QColor(Qt::transparent));
  p.setPen(ToolkitAppearance::opaqueBackgroundSeparatorColor(true));
  p.drawPath(path);
  p.end();
  m_well->setIcon(QIcon(QPixmap::fromImage(swatch)));
  // Without this the button would draw the icon at its default size instead of filling the swatch
  // area.
  m_well->setIconSize(swatch.size());
}

// open() returns at once; the colour arrives later through colorSelected, which Qt emits only when
// the dialog is accepted, so cancelling writes nothing. An editor can be torn down while the
// dialog is still open, hence the check before the colour is used.
void ColorValueEditor::openColorDialog() {
  auto* dialog = new QColorDialog(m_color.isValid() ? m_color : QColor(Qt::black), window());
  dialog->setOption(QColorDialog::ShowAlphaChannel);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<ColorValueEditor> guard(this);
  connect(dialog, &QColorDialog::colorSelected, this, [guard](const QColor& c) {
    if (guard && !guard->isTornDown()) guard->colorWellChanged(c);
  });
  dialog->open();
}

// The swatch is updated directly and does not wait for a notification from the target. The change
// is left empty, as colours are written whole.
void ColorValueEditor::colorWellChanged(const QColor& color) {
  m_color = color;
  updateSwatch();
  writeValue(QVariant(color), QVariant(), true);
}

void ColorValueEditor::valueInTargetDidChange() {
  const QVariant v = readValue(true);
  // A value that is not a colour leaves the last one in place.
  if (v.metaType() == QMetaType::fromType<QColor>()) m_color = v.value<QColor>();
  updateSwatch();
}

void ColorValueEditor::layoutContent() {
  BaseTextDescriptionValueEditor::layoutContent();
  if (!m_well) return;
  m_well->setGeometry(controlFrame(0, 40));
  updateSwatch();
}

void ColorValueEditor::setEnable(bool enabled) {
  if (m_well) m_well->setEnabled(enabled);
  BaseTextDescriptionValueEditor::setEnable(enabled);
}

void ColorValueEditor::teardown() {
  if (isTornDown()) return;
  delete m_well;
  m_well = nullptr;
  BaseTextDescriptionValueEditor::teardown();
}

// ---- button

void ButtonValueEditor::buildContent() {
  BaseValueEditor::buildContent();
  m_button = new PropertyEditorViewButton(this);
  m_button->setFont(ToolkitAppearance::systemFont(12));
  m_button->setAssociatedValueEditor(this);
  m_button->setShouldConsiderVibrancy(vibrancyFromView());
  connect(m_button, &QPushButton::clicked, this, &ButtonValueEditor::buttonClicked);
  descriptionDidChange();
  m_button->show();
}

void ButtonValueEditor::descriptionDidChange() {
  if (m_button) m_button->setText(valueDescription().value(ValueDescriptionKey::Title).toString());
}

// A description without an action makes the button do nothing. The map is copied, so it stays the
// same here even if the action gives this editor a new description.
void ButtonValueEditor::buttonClicked() {
  const QVariantMap d = valueDescription();
  const QString action = d.value(ValueDescriptionKey::Action).toString();
  if (action.isEmpty()) return;
  performToolkitAction(d.value(ValueDescriptionKey::Target), action, m_button, QVariant());
}

void ButtonValueEditor::layoutContent() {
  if (!m_button) return;
  const int W = width();
  const int h = m_button->sizeHint().height();
  const int D = propertyEditorView() ? propertyEditorView()->textDescriptionWidth() : 0;
  const int fitting = m_button->sizeHint().width();
  // Our buttons draw no bezel outside their frame, so they keep to the editor's bounds.
  if (!valueDescription().value(ValueDescriptionKey::IsFullSizeButton).toBool() && W - D >= fitting) {
    m_button->setGeometry(D, 4, W - D, h);
  } else {
    m_button->setGeometry(0, 4, W, h);
  }
}

void ButtonValueEditor::setEnable(bool enabled) {
  if (m_button) m_button->setEnabled(enabled);
  BaseValueEditor::setEnable(enabled);
}

void ButtonValueEditor::teardown() {
  if (isTornDown()) return;
  delete m_button;
  m_button = nullptr;
  BaseValueEditor::teardown();
}

// ---- object relation

void ObjectRelationValueEditor::buildContent() {
  BaseTextDescriptionValueEditor::buildContent();
  m_nameLabel = new PropertyEditorViewTextField(this);
  m_nameLabel->configureAsLabel(Qt::AlignRight, 11);
  m_revealButton = new QPushButton(this);
  m_revealButton->setFlat(true);
  m_revealButton->setFocusPolicy(Qt::NoFocus);
  connect(m_revealButton, &QPushButton::clicked, this, &ObjectRelationValueEditor::revealButtonClicked);
  // The arrow is a finished image with the tint painted in, so it has to be drawn again whenever
  // the general tint changes.
  ECNotificationCenter::defaultCenter()->addObserver(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, m_revealButton,
                                                     [this](const ECNotification&) { updateRevealButtonImage(); });
  updateRevealButtonImage();
  valueInTargetDidChange();
  m_nameLabel->show();
  m_revealButton->show();
}

// Draws at 32 by 32 pixels and only then sets the pixel ratio to 2, so the coordinates are real
// pixels and the icon measures 16 by 16 points. Black only serves as the shape for the tinting
// that follows.
void ObjectRelationValueEditor::updateRevealButtonImage() {
  if (!m_revealButton) return;
  // An arrow into a circle: "jump to".
  QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 2.5));
  p.drawEllipse(QRectF(3, 3, 26, 26));
  QPainterPath arrow;
  arrow.moveTo(11, 16);
  arrow.lineTo(21, 16);
  arrow.moveTo(17, 11);
  arrow.lineTo(22, 16);
  arrow.lineTo(17, 21);
  p.drawPath(arrow);
  p.end();
  img.setDevicePixelRatio(2);
  m_revealButton->setIcon(QIcon(QPixmap::fromImage(ToolkitAppearance::tintImageAccordingToGeneralTint(img))));
  m_revealButton->setIconSize(QSize(16, 16));
}

// Palette events can arrive before the button exists or after teardown; updateRevealButtonImage
// checks for that.
void ObjectRelationValueEditor::changeEvent(QEvent* event) {
  BaseTextDescriptionValueEditor::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) updateRevealButtonImage();
}

ECObjectRef ObjectRelationValueEditor::baseObject() const { return ecObjectFromVariant<ECObject>(readValue(true)); }

// The name given by the user comes first, then the display name. An object with neither reads the
// same as no object at all.
QString ObjectRelationValueEditor::shownName() const {
  const ECObjectRef o = baseObject();
  if (!o) return QStringLiteral("<UNSET>");
  const QString user = o->valueForKey(QStringLiteral("userName")).toString();
  if (!user.isEmpty()) return user;
  const QString display = o->valueForKey(QStringLiteral("displayName")).toString();
  return display.isEmpty() ? QStringLiteral("<UNSET>") : display;
}

void ObjectRelationValueEditor::valueInTargetDidChange() {
  if (m_nameLabel) m_nameLabel->setText(shownName());
  // A button that would select nothing anywhere is not offered.
  if (m_revealButton) m_revealButton->setEnabled(revealableObject() != nullptr);
}

// Gives the object only if it is an ECBaseObject and sits in a container, and null otherwise. The
// button's enabled state and the click handler both rely on this one test.
ECRef<ECBaseObject> ObjectRelationValueEditor::revealableObject() const {
  const auto object = std::dynamic_pointer_cast<ECBaseObject>(baseObject());
  return object && object->objectsContainer() ? object : nullptr;
}

// The test is repeated on the click, because the object may have left its container since the
// button was enabled. The notification carries the container, to tell which canvas is meant, and a
// list with this one object.
void ObjectRelationValueEditor::revealButtonClicked() {
  const ECRef<ECBaseObject> object = revealableObject();
  if (!object) return;  // no object, or one outside any canvas: no notice
  ECNotificationCenter::defaultCenter()->post(ToolkitCanvasRootLayerShouldSelectObjectsNotificationName,
                                              static_cast<const void*>(object->objectsContainer()),
                                              {{QStringLiteral("objects"), QVariant::fromValue(ECObjectList{object})}});
}

// With controlX 100 and width 300 the label runs from 100 to 276 and the button takes the last 16
// points from 284, which leaves a gap of 8.
void ObjectRelationValueEditor::layoutContent() {
  BaseTextDescriptionValueEditor::layoutContent();
  if (!m_nameLabel) return;
  const int T = controlX(), W = width(), r = 24;
  m_nameLabel->setGeometry(T, r / 2 - 7, qMax(0, W - 24 - T), 14);
  m_revealButton->setGeometry(W - 16, 0, 16, height());
}

void ObjectRelationValueEditor::teardown() {
  if (isTornDown()) return;
  delete m_nameLabel;
  m_nameLabel = nullptr;
  delete m_revealButton;
  m_revealButton = nullptr;
  BaseTextDescriptionValueEditor::teardown();
}
