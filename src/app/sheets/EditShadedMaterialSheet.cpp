/*
 * Builds and runs a sheet that edits a shaded material directly, so widgets write straight into
 * the live material and redraw when it reports a change. The sheet owns the state, while the
 * sphere view reads material and selection back through its sheet pointer and the list's selection
 * model is the one record of which light is selected. Change notifications end up in
 * shadedMaterialChanged, which puts the material into a private copy of the object and shows that.
 * Setup runs in a fixed order: loadNib creates widgets, nibDidLoad wires them and holds back the
 * style's updates, and sheetDidAppear opens the undo group. finish undoes those steps in an order
 * that decides whether the document sees a change.
 */
#include "EditShadedMaterialSheet.h"

#include "BackgroundView.h"
#include "BaseFloatingWidget.h"
#include "ColorPickerControlView.h"
#include "ECBaseObject.h"
#include "ECNotificationCenter.h"
#include "Localized.h"
#include "ObjectPreviewView.h"
#include "PropertyEditorView.h"
#include "EditingSheetSupport.h"
#include "WindowActivity.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// --- Lights model ---------------------------------------------------------------------------------------------

EditShadedMaterialSheetLightsModel::EditShadedMaterialSheetLightsModel(const ECShadedMaterialRef& material, QObject* parent)
    : ObservedObjectListModel(material, QStringLiteral("lights"), [material] { return material->lights(); }, parent) {}

QVariant EditShadedMaterialSheetLightsModel::data(const QModelIndex& index, int role) const {
  const ECRef<ECShadedMaterialLight> light = lightAt(index.row());
  if (!light) return {};
  // The name comes from the position, not from the light: row 0 shows number 1, and lights below a
  // removed one are renumbered.
  if (role == Qt::DisplayRole) return LocalizedFormat("_EditShadedMaterialSheet_LightName", index.row() + 1);
  if (role == Qt::DecorationRole) return light->lightColor();
  return {};
}

// --- Sphere preview -------------------------------------------------------------------------------------------

EditShadedMaterialPreviewView::EditShadedMaterialPreviewView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("materialPreviewView"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

EditShadedMaterialPreviewView::~EditShadedMaterialPreviewView() = default;

// Passing nullptr detaches the view: the observation ends and draw returns before painting. The
// sheet's destructor relies on this.
void EditShadedMaterialPreviewView::setSheet(EditShadedMaterialSheet* sheet) {
  m_sheet = sheet;
  observeMaterial();
  update();
}

void EditShadedMaterialPreviewView::observeMaterial() {
  // Dropped before the checks, so that a view left without a sheet or material does not keep
  // listening to the previous one.
  m_materialObservation.reset();
  if (!m_sheet || !m_sheet->shadedMaterial()) return;
  m_materialObservation = ECNotificationObservation(ECShadedMaterialChangedNotificationName, m_sheet->shadedMaterial().get(), this,
                                                    [this](const ECNotification&) { update(); });
}

// Maps -1..1 on each axis to the view's full extent and centres the handle there. In a 300 by 300
// view the normal (0, 0) has its centre at 150, so the rectangle starts at 138; nx = 1 puts the
// centre at 300, and half the handle lies beyond the edge.
QRectF EditShadedMaterialPreviewView::rectForNormal(const QSizeF& size, float nx, float ny) {
  // Single precision, as the normal's components are.
  const float w = float(size.width()), h = float(size.height());
  const float half = handleSize / 2.0f;
  return QRectF(w * (1 + nx) / 2 - half, h * (1 + ny) / 2 - half, handleSize, handleSize);
}

QRectF EditShadedMaterialPreviewView::rectForLight(const ECShadedMaterialLight* light) const {
  // An empty rectangle contains no point, so a null light can never be hit.
  if (!light) return {};
  const OVNormalValue n = light->normal();
  return rectForNormal(size(), n.x, n.y);
}

// Turns the pointer into offsets u and v from the centre, each in units of half the view. In a 300
// by 300 view, (225, 150) gives u = 0.5, v = 0, r2 = 0.25 and z = 0.75. Normalizing divides by
// about 0.901, so x becomes about 0.555 and rectForNormal centres the handle near 233 rather than
// 225.
std::optional<OVNormalValue> EditShadedMaterialPreviewView::normalForPosition(const QSizeF& size, const QPointF& position) {
  const float hw = float(size.width()) / 2, hh = float(size.height()) / 2;
  // Guards the divisions below against an empty view. The negated comparison also turns away NaN,
  // as does the one on r2.
  if (!(hw > 0) || !(hh > 0)) return std::nullopt;
  const float u = (float(position.x()) - hw) / hw;
  const float v = (float(position.y()) - hh) / hh;
  const float r2 = u * u + v * v;
  if (!(r2 <= 1)) return std::nullopt;
  // z = 1 − r² (not its square root): handles settle a little outside the pointer, as they always have.
  OVNormalValue n{u, v, 1 - r2};
  // The length is never zero here: z is 1 at the centre, and at the rim, where z is 0, u and v
  // alone have length 1.
  n.normalize();
  return n;
}

// Works inward from the 24 unit rectangle: an inset of 2 gives a 20 unit disc, an inset of 8 an 8
// unit core. The outline is 2 wide and centred on the disc's edge, so it reaches 1 unit further
// out and still stays within the rectangle. Smooth edges depend on draw having switched
// antialiasing on.
void EditShadedMaterialPreviewView::drawHandleInRect(QPainter& painter, const QRectF& r, bool selected) const {
  painter.save();
  QPainterPath outer;
  outer.addEllipse(r.adjusted(2, 2, -2, -2));
  QLinearGradient fill(QPointF(r.x(), r.top() + 2), QPointF(r.x(), r.bottom() - 2));
  if (selected) {
    fill.setColorAt(0, QColor::fromRgbF(0.5f, 0.8f, 1.0f, 0.75f));
    fill.setColorAt(1, QColor::fromRgbF(0.3f, 0.6f, 0.8f, 0.75f));
  } else {
    fill.setColorAt(0, QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.5f));
    fill.setColorAt(1, QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.5f));
  }
  painter.fillPath(outer, fill);
  painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.5f), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outer);
  QPainterPath inner;
  inner.addEllipse(r.adjusted(8, 8, -8, -8));
  QLinearGradient core(QPointF(r.x(), r.top() + 8), QPointF(r.x(), r.bottom() - 8));
  core.setColorAt(0, QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.5f));
  core.setColorAt(1, QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.5f));
  painter.fillPath(inner, core);
  painter.restore();
}

// Shared by paintEvent and renderedImage, so both show the same picture and both add to the sphere
// count. Lights are painted in list order, the later ones on top.
void EditShadedMaterialPreviewView::draw(QPainter& painter, qreal dpr) const {
  if (!m_sheet || !m_sheet->shadedMaterial()) return;
  const ECShadedMaterialRef material = m_sheet->shadedMaterial();
  // The size is asked for in device pixels: a 300 unit view at a ratio of 2 requests 600 by 600.
  // The image is then fitted to the view's logical rectangle, so a result of another size still
  // fills it.
  QImage sphere = material->sphereMapWithSuggestedSize((QSizeF(size()) * dpr).toSize(), 0);
  ++m_sphereRenders;
  painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size())), sphere);
  painter.setRenderHint(QPainter::Antialiasing);
  const ECRef<ECShadedMaterialLight> selected = m_sheet->selectedLight();
  for (const ECRef<ECShadedMaterialLight>& light : material->lights()) drawHandleInRect(painter, rectForLight(light.get()), light == selected);
}

void EditShadedMaterialPreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  draw(painter, WindowActivity::backingScaleFactorIfAvailable(this));
}

QImage EditShadedMaterialPreviewView::renderedImage(qreal dpr) const {
  QImage image((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  // Must be set before the painter is created, so that draw can keep using logical coordinates on
  // the larger image.
  image.setDevicePixelRatio(dpr);
  // A new QImage holds undefined pixels, and the handles are blended over what is already there.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  draw(painter, dpr);
  return image;
}

void EditShadedMaterialPreviewView::mousePressEvent(QMouseEvent* event) {
  // Any press ends the previous drag first, even one with another button or one that misses every
  // handle.
  m_clickedLight.reset();
  if (!m_sheet || !m_sheet->shadedMaterial() || event->button() != Qt::LeftButton) return;
  for (const ECRef<ECShadedMaterialLight>& light : m_sheet->shadedMaterial()->lights()) {
    // The whole square handle rectangle counts, corners included, and the first match in list
    // order wins.
    if (rectForLight(light.get()).contains(event->position())) {
      // Kept as a weak reference, so a drag does not keep a removed light alive. While it is set,
      // shadedMaterialChanged leaves the object preview alone.
      m_clickedLight = light;
      m_sheet->setSelectedLight(light);
      break;
    }
  }
}

// Continues a drag begun on a handle. When the pointer leaves the disc the light keeps its last
// normal, and it follows again once the pointer returns.
void EditShadedMaterialPreviewView::mouseMoveEvent(QMouseEvent* event) {
  const ECRef<ECShadedMaterialLight> light = m_clickedLight.lock();
  if (!light || !(event->buttons() & Qt::LeftButton)) return;
  const std::optional<OVNormalValue> normal = normalForPosition(size(), event->position());
  if (!normal) return;  // outside the sphere
  light->setNormal(*normal);
  update();
}

void EditShadedMaterialPreviewView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool dragged = !m_clickedLight.expired();
  // Cleared before the notification goes out: shadedMaterialChanged skips the object preview as
  // long as clickedLight() returns a light. A plain click on a handle posts the notification too.
  m_clickedLight.reset();
  // The object preview follows once, at the end of the drag.
  if (dragged && m_sheet && m_sheet->shadedMaterial()) m_sheet->shadedMaterial()->postShadedMaterialChangedNotification();
}

// --- Sheet ----------------------------------------------------------------------------------------------------

EditShadedMaterialSheet::EditShadedMaterialSheet(const ECShadedMaterialRef& material, QObject* parent) : BaseSheet(parent), m_material(material) {
  // Listening starts before any widget exists, which is why shadedMaterialChanged checks each one
  // it uses.
  if (m_material) {
    m_materialObservation = ECNotificationObservation(ECShadedMaterialChangedNotificationName, m_material.get(), this,
                                                      [this](const ECNotification&) { shadedMaterialChanged(); });
  }
}

EditShadedMaterialSheet::~EditShadedMaterialSheet() {
  // Released first, so that a change caused by the steps below cannot call back into a sheet being
  // destroyed.
  m_materialObservation.reset();
  if (m_materialPreview) m_materialPreview->setSheet(nullptr);
  m_settingObservations.clear();
  // However the sheet ends, its group closes and the style follows its material again.
  m_group.close();
  setStyleUpdatesHeld(false);
}

QString EditShadedMaterialSheet::title() const { return Localized("_EditShadedMaterialSheet_Title"); }

// The preview assigns the edited material to a filter of this object, so it works on a copy and
// leaves the caller's object alone. A null object is accepted and stops further updates of the
// object preview.
void EditShadedMaterialSheet::setObjectToPreview(const ECRef<ECBaseObject>& object) {
  m_objectToPreview = object ? object->copyAs<ECBaseObject>() : nullptr;
  if (m_objectToPreview && m_objectToPreview->hasKey(QStringLiteral("rotation"))) m_objectToPreview->setRotation(0);
  shadedMaterialChanged();
}

// The index counts within the preview object's filters() and is checked against their number on
// use, so it may be set before or after the object.
void EditShadedMaterialSheet::setIndexOfShaderBasedFilterInObjectToPreview(int index) {
  m_filterIndex = index;
  shadedMaterialChanged();
}

// Finds a slider by the material key it edits. The result is null for an unknown key, and for
// every key until loadNib has run.
QSlider* EditShadedMaterialSheet::settingSlider(const QString& key) const {
  for (const auto& [k, slider] : m_settingSliders) {
    if (k == key) return slider;
  }
  return nullptr;
}

// Creates the widgets and connects those that act on the material by themselves. Whatever depends
// on the selection or on the initial values waits for nibDidLoad.
bool EditShadedMaterialSheet::loadNib(QWidget* contentView) {
  auto* layout = new QVBoxLayout(contentView);
  layout->setContentsMargins(16, 16, 16, 14);
  auto* columns = new QHBoxLayout();
  layout->addLayout(columns, 1);

  // Lights and the selected light's editor.
  auto* left = new QVBoxLayout();
  columns->addLayout(left);
  m_lightsModel = new EditShadedMaterialSheetLightsModel(m_material, this);
  m_lightsList = new QListView(contentView);
  m_lightsList->setObjectName(QStringLiteral("lightsListView"));
  m_lightsList->setModel(m_lightsModel);
  // Several lights can be selected for removing or duplicating, while the property editor shows
  // just the last of them.
  m_lightsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_lightsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_lightsList->setFixedWidth(240);
  m_lightsList->setMaximumHeight(130);
  left->addWidget(m_lightsList);
  auto* lightButtons = new QHBoxLayout();
  const QList<QPair<QString, QString>> buttons = {{QStringLiteral("addLightButton"), QStringLiteral("+")},
                                                   {QStringLiteral("removeLightButton"), QStringLiteral("−")},
                                                   {QStringLiteral("duplicateLightButton"), Localized("_EditShadedMaterialSheet_Duplicate")}};
  for (const auto& [name, text] : buttons) {
    auto* b = new QPushButton(text, contentView);
    b->setObjectName(name);
    // Push buttons in a dialog are auto-default, so without this Return could press one of these
    // when it has the focus.
    b->setAutoDefault(false);
    lightButtons->addWidget(b);
  }
  lightButtons->addStretch(1);
  left->addLayout(lightButtons);
  // The buttons are looked up by the object names given in the loop above, so the two places must
  // change together.
  connect(contentView->findChild<QPushButton*>(QStringLiteral("addLightButton")), &QPushButton::clicked, this, [this] { addLight(this); });
  connect(contentView->findChild<QPushButton*>(QStringLiteral("removeLightButton")), &QPushButton::clicked, this, [this] { removeLight(this); });
  connect(contentView->findChild<QPushButton*>(QStringLiteral("duplicateLightButton")), &QPushButton::clicked, this,
          [this] { duplicateLight(this); });
  m_propertyEditor = new PropertyEditorView(contentView);
  m_propertyEditor->setObjectName(QStringLiteral("propertyEditorView"));
  m_propertyEditor->setFixedWidth(240);
  left->addWidget(m_propertyEditor, 1);

  // The sphere.
  m_materialPreview = new EditShadedMaterialPreviewView(contentView);
  m_materialPreview->setFixedSize(300, 300);
  columns->addWidget(m_materialPreview, 0, Qt::AlignTop);

  // The object, the background colour and the material's settings.
  auto* right = new QVBoxLayout();
  columns->addLayout(right, 1);
  m_backgroundView = new BackgroundView(contentView);
  m_backgroundView->setObjectName(QStringLiteral("backgroundView"));
  m_backgroundView->setMinimumSize(220, 200);
  auto* inside = new QVBoxLayout(m_backgroundView->viewForSubViews());
  inside->setContentsMargins(0, 0, 0, 0);
  m_objectPreview = new ObjectPreviewView(m_backgroundView->viewForSubViews());
  m_objectPreview->setObjectName(QStringLiteral("objectPreviewView"));
  inside->addWidget(m_objectPreview);
  right->addWidget(m_backgroundView, 1);
  auto* colorRow = new QHBoxLayout();
  colorRow->addWidget(new QLabel(Localized("_EditShadedMaterialSheet_BackgroundColor"), contentView));
  // Created without a colour; nibDidLoad hands it the material's colour handle.
  m_backgroundColorControl = new ColorPickerControlView(QRect(0, 0, 44, 24), nullptr, contentView);
  m_backgroundColorControl->setObjectName(QStringLiteral("backgroundColorPickerControlView"));
  m_backgroundColorControl->setFixedSize(44, 24);
  colorRow->addWidget(m_backgroundColorControl);
  colorRow->addStretch(1);
  right->addLayout(colorRow);
  // Each key serves three purposes: the material value to read and write, the stem of the slider's
  // object name, and the key that nibDidLoad observes.
  const QList<QPair<QString, QString>> settings = {{QStringLiteral("ambientIntensity"), Localized("_EditShadedMaterialSheet_Ambient")},
                                                    {QStringLiteral("specularIntensity"), Localized("_EditShadedMaterialSheet_Specular")},
                                                    {QStringLiteral("shininess"), Localized("_EditShadedMaterialSheet_Shininess")}};
  for (const auto& [key, text] : settings) {
    auto* row = new QHBoxLayout();
    auto* label = new QLabel(text, contentView);
    label->setMinimumWidth(90);
    row->addWidget(label);
    auto* slider = new QSlider(Qt::Horizontal, contentView);
    slider->setObjectName(key + QStringLiteral("Slider"));
    slider->setRange(0, 100);
    row->addWidget(slider, 1);
    right->addLayout(row);
    m_settingSliders.append({key, slider});
    // The slider's 0 to 100 stands for 0 to 1 in the material: position 37 stores 0.37. The key is
    // copied into the lambda because the loop variable does not outlive its pass.
    connect(slider, &QSlider::valueChanged, this, [this, key = key](int value) {
      if (m_material) m_material->setValueForKey(key, value / 100.0);
    });
  }

  auto* row = new QHBoxLayout();
  addSheetButtons(contentView, row,
                  {{QStringLiteral("CancelButton"), Localized("_Common_Cancel"), [this] { cancel(this); }, false},
                   {QStringLiteral("OKButton"), Localized("_Common_OK"), [this] { save(this); }, true}});
  layout->addLayout(row);
  return true;
}

// Connects the finished widgets to the material and then fills them. The style to hold back must
// be known by now, since this is where the hold begins.
void EditShadedMaterialSheet::nibDidLoad() {
  BaseSheet::nibDidLoad();
  m_backgroundView->setBackgroundMode(BackgroundMode::CheckerboardUnderOpaque);
  if (m_material) m_backgroundColorControl->setColorHandle(m_material->backgroundColorHandle());
  setStyleUpdatesHeld(true);
  connect(m_lightsList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &EditShadedMaterialSheet::selectionChanged);
  // A model reset clears the selection without emitting selectionChanged, so this connection keeps
  // the property editor from showing a light that is no longer selected.
  connect(m_lightsModel, &QAbstractItemModel::modelReset, this, &EditShadedMaterialSheet::selectionChanged);
  m_materialPreview->setSheet(this);
  if (m_material) {
    for (const auto& [key, slider] : m_settingSliders) {
      // Changes that do not come from a slider, such as an undo, move the sliders as well.
      m_settingObservations.emplace_back(m_material, key, [this](ECObject*, const QString&, const QVariant&, const QVariant&) { refreshSettingSliders(); });
    }
  }
  refreshSettingSliders();
  shadedMaterialChanged();
}

// A sheet already finished must not begin a group, because finish does its work only once and
// would not close it again.
void EditShadedMaterialSheet::sheetDidAppear() {
  BaseSheet::sheetDidAppear();
  // The group opens only once the sheet is really open, so an unshown sheet leaves nothing open.
  if (m_material && !m_finished) m_group.begin(m_material->undoManager());
}

void EditShadedMaterialSheet::refreshSettingSliders() {
  if (!m_material) return;
  for (const auto& [key, slider] : m_settingSliders) {
    // Without the blocker setValue would write the rounded position back: a material value of
    // 0.374 shows as 37 and would become 0.37. Values outside 0 to 1 are likewise clamped for
    // display only.
    const QSignalBlocker blocker(slider);
    slider->setValue(int(std::lround(std::clamp(m_material->valueForKey(key).toDouble(), 0.0, 1.0) * 100)));
  }
}

// Can be called repeatedly with the same argument. m_disabledFilter remembers the filter that was
// really held, so the release reaches that one even if m_filterToDisable has been replaced since.
// A filter of another type, or none, is simply not held.
void EditShadedMaterialSheet::setStyleUpdatesHeld(bool held) {
  if (held) {
    if (m_disabledFilter) return;
    if (auto filter = std::dynamic_pointer_cast<ECShadedMaterialFilter>(m_filterToDisable)) {
      filter->setDisableUpdatesFromShadedMaterial(true);
      m_disabledFilter = filter;
    }
    return;
  }
  if (const auto filter = std::exchange(m_disabledFilter, nullptr)) filter->setDisableUpdatesFromShadedMaterial(false);
}

// Repaints the sphere on every call, but goes on to the object only when object, material, sheet
// and preview widget all exist. Setters may therefore call it early; nibDidLoad calls it again
// once the widgets are ready.
void EditShadedMaterialSheet::shadedMaterialChanged() {
  if (m_materialPreview) m_materialPreview->update();
  if (!m_objectToPreview || !m_material || !sheet() || !m_objectPreview) return;
  // While a handle is dragged only the sphere follows; the release posts the change once more.
  if (m_materialPreview && m_materialPreview->clickedLight()) return;
  const ECObjectList filters = m_objectToPreview->filters();
  if (m_filterIndex >= 0 && m_filterIndex < filters.size()) {
    if (auto filter = std::dynamic_pointer_cast<ECShadedMaterialFilter>(filters[m_filterIndex])) filter->setShadedMaterial(m_material);
  }
  // The preview gets its own copy, separate from the one whose filter is updated above.
  m_objectPreview->setObjectToPreview(m_objectToPreview->copyAs<ECBaseObject>());
}

// Returns strong references collected up front, so callers can change the material's lights while
// going through the result.
QList<ECRef<ECShadedMaterialLight>> EditShadedMaterialSheet::selectedLights() const {
  QList<ECRef<ECShadedMaterialLight>> lights;
  if (!m_lightsList) return lights;
  for (int r : selectedRowsInOrder(m_lightsList->selectionModel())) {
    if (auto l = m_lightsModel->lightAt(r)) lights << l;
  }
  return lights;
}

ECRef<ECShadedMaterialLight> EditShadedMaterialSheet::selectedLight() const {
  const QList<ECRef<ECShadedMaterialLight>> lights = selectedLights();
  return lights.isEmpty() ? nullptr : lights.last();
}

// A light that the model does not list counts as none and clears the selection.
void EditShadedMaterialSheet::setSelectedLight(const ECRef<ECShadedMaterialLight>& light) {
  if (!m_lightsList || !m_lightsList->selectionModel()) return;
  const int row = light ? m_lightsModel->rowOfLight(light.get()) : -1;
  if (row < 0) {
    m_lightsList->selectionModel()->clearSelection();
    return;
  }
  const QModelIndex index = m_lightsModel->index(row);
  m_lightsList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// Rebuilds the editor for the last selected light, or empties it. The sphere is repainted because
// the selected handle has its own colours.
void EditShadedMaterialSheet::selectionChanged() {
  const ECRef<ECShadedMaterialLight> light = selectedLight();
  if (m_propertyEditor) {
    if (light) m_propertyEditor->rebuildForValueDescriptionProperties(light->propertyEditDictionaries(), light, false);
    else m_propertyEditor->rebuildForValueDescriptionProperties({}, nullptr, false);
  }
  if (m_materialPreview) m_materialPreview->update();
  if (m_backgroundView) m_backgroundView->update();
}

void EditShadedMaterialSheet::addLight(QObject*) {
  if (!m_material) return;
  auto light = std::make_shared<ECShadedMaterialLight>(m_material.get());
  m_material->addLight(light);
  // Finds the light by its row, so the model must already have taken in the addition; otherwise
  // the selection would be cleared.
  setSelectedLight(light);
}

// Removal goes by reference, not by row. With rows 0 and 1 selected, removing the first moves the
// second to row 0, yet the right light is still removed.
void EditShadedMaterialSheet::removeLight(QObject*) {
  if (!m_material) return;
  for (const ECRef<ECShadedMaterialLight>& light : selectedLights()) m_material->removeLight(light);
}

// Goes through the lights selected at the start, so new copies are not copied again. Afterwards
// the last copy alone is selected; if no copy was made, the selection stays as it was.
void EditShadedMaterialSheet::duplicateLight(QObject*) {
  if (!m_material) return;
  ECRef<ECShadedMaterialLight> last;
  for (const ECRef<ECShadedMaterialLight>& light : selectedLights()) {
    // The copy comes without the material and is linked to it before it joins.
    ECRef<ECShadedMaterialLight> copy = light->clone();
    if (!copy) continue;
    copy->setShadedMaterial(m_material.get());
    m_material->addLight(copy);
    last = copy;
  }
  if (last) setSelectedLight(last);
}

void EditShadedMaterialSheet::finish(bool revert) {
  // A sheet that is not open is left unfinished, so it can still be ended properly later. The flag
  // is set before anything closes, so a nested call returns here.
  if (m_finished || !isOpen()) return;
  m_finished = true;
  // The background colour control may have a picker open; its session ends inside our group.
  BaseFloatingWidget::closeCurrentlyOpenWidgets();
  // Names the base class because this class's own close() calls save and would lead back here.
  BaseSheet::close(this);
  m_group.close();
  // Reverting before the style follows its material again leaves the document without a step.
  if (revert) m_group.cancel();
  setStyleUpdatesHeld(false);
}

// close() arrives here too, so closing the sheet that way keeps the edits; cancelOperation() goes
// to cancel instead.
void EditShadedMaterialSheet::save(QObject*) { finish(false); }

void EditShadedMaterialSheet::cancel(QObject*) { finish(true); }
