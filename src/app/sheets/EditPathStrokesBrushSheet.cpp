/*
 * Builds the sheet's widgets and keeps the segment list, the drawing and the point editor on the
 * same selection. A change in the list goes through selectionChanged to the edit view, which makes
 * the segment's first point current and rebuilds the point editor for it. Edits go straight into
 * the brush, whose change notification brings the edit view back to measure and redraw. Painting,
 * hit testing and dragging share one translation, which is frozen while the mouse is down. loadNib
 * has to run before nibDidLoad, which uses the widgets and makes the first selection.
 */
#include "EditPathStrokesBrushSheet.h"

#include "ECAppearanceHelper.h"
#include "ECNotificationCenter.h"
#include "Localized.h"
#include "PropertyEditorView.h"
#include "EditingSheetSupport.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Used for the base line and for the fill of the current segment.
const QColor baseLineRed = QColor::fromRgbF(0.85f, 0.1f, 0.1f);
}

// --- Segments model -------------------------------------------------------------------------------------------

EditPathStrokesBrushSheetSegmentsModel::EditPathStrokesBrushSheetSegmentsModel(const ECRef<ECPathStrokesBrush>& brush, QObject* parent)
    : ObservedObjectListModel(brush, QStringLiteral("segments"), [brush] { return brush->segments(); }, parent) {}

// The name is only the position counted from 1, so row 0 shows 1, and removing a segment renumbers
// those after it.
QVariant EditPathStrokesBrushSheetSegmentsModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !segmentAt(index.row())) return {};
  return LocalizedFormat("_EditPathStrokesBrushSheet_SegmentName", index.row() + 1);
}

// --- Edit view ------------------------------------------------------------------------------------------------

EditPathStrokesBrushSheetEditView::EditPathStrokesBrushSheetEditView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("editView"));
}

EditPathStrokesBrushSheetEditView::~EditPathStrokesBrushSheetEditView() = default;

// The former observation ends before m_brush changes, so no notice from the old brush arrives once
// the new one is in place. A null brush leaves nothing observed, which the sheet's destructor
// relies on.
void EditPathStrokesBrushSheetEditView::setCurrentBrush(const ECRef<ECPathStrokesBrush>& brush) {
  m_brushObservation.reset();
  m_brush = brush;
  if (m_brush) {
    m_brushObservation = ECNotificationObservation(ECPathBrushChangedNotificationName, m_brush.get(), this,
                                                   [this](const ECNotification&) { brushDidChange(); });
  }
  updateFrameAndDrawing();
}

// The first point is the first in the segment's own order, not necessarily the left-most. Without
// a segment or points the current point becomes null, which also empties the point editor.
void EditPathStrokesBrushSheetEditView::setCurrentSegment(const ECRef<ECPathStrokesBrushSegment>& segment) {
  m_segment = segment;
  const auto points = m_segment ? m_segment->points() : QList<ECRef<ECPathStrokesBrushSegmentPoint>>();
  setCurrentPoint(points.isEmpty() ? nullptr : points.first());
}

// The editor is rebuilt on every call, even for the same point. It may be absent, before the sheet
// hands it over or after its destruction, and then only the drawing is refreshed.
void EditPathStrokesBrushSheetEditView::setCurrentPoint(const ECRef<ECPathStrokesBrushSegmentPoint>& point) {
  m_point = point;
  if (m_pointEditor) {
    if (m_point) m_pointEditor->rebuildForValueDescriptionProperties(m_point->customPropertyEditDictionaries(), m_point, false);
    else m_pointEditor->rebuildForValueDescriptionProperties({}, nullptr, false);
  }
  updateFrameAndDrawing();
}

// Does not fill the editor; that happens at the next setCurrentPoint, so the editor has to be set
// before the first selection.
void EditPathStrokesBrushSheetEditView::setPointPropertyEditorView(PropertyEditorView* editor) { m_pointEditor = editor; }

void EditPathStrokesBrushSheetEditView::setEnclosingScrollArea(QScrollArea* area) {
  // Without this, resizes of the former viewport would still be delivered here.
  if (m_scrollArea && m_scrollArea->viewport()) m_scrollArea->viewport()->removeEventFilter(this);
  m_scrollArea = area;
  if (m_scrollArea) m_scrollArea->viewport()->installEventFilter(this);
  updateFrameAndDrawing();
}

// The viewport's size is the lower limit of the view's frame, so a resize calls for a new fit. The
// event is passed on, not consumed, so the scroll area still handles it.
bool EditPathStrokesBrushSheetEditView::eventFilter(QObject* watched, QEvent* event) {
  if (m_scrollArea && watched == m_scrollArea->viewport() && event->type() == QEvent::Resize) updateFrameAndDrawing();
  return QWidget::eventFilter(watched, event);
}

void EditPathStrokesBrushSheetEditView::addPoint(QObject*) {
  if (!m_segment) return;
  // The place comes from the points as they were: the engine's new point is itself the right-most one.
  const auto sorted = m_segment->sortedPointsByXPosition();
  // With the right-most point at (40, 10) the new one goes to (60, 10). In an empty segment there
  // is nothing to measure from, and the point stays where addNewPoint put it.
  const std::optional<QPointF> rightMost = sorted.isEmpty() ? std::nullopt : std::optional<QPointF>(sorted.last()->position());
  ECRef<ECPathStrokesBrushSegmentPoint> point = m_segment->addNewPoint();
  if (!point) return;
  if (rightMost) point->setPosition(*rightMost + QPointF(20, 0));
  setCurrentPoint(point);
}

// The current point is cleared after the removal, so neither the handles nor the editor go on
// referring to a point the segment has given up.
void EditPathStrokesBrushSheetEditView::removePoint(QObject*) {
  if (!m_segment || !m_point) return;
  m_segment->removePoint(m_point);
  setCurrentPoint(nullptr);
}

void EditPathStrokesBrushSheetEditView::brushDidChange() { updateFrameAndDrawing(); }

// The sizes are tested as "not greater than zero" so that NaN counts as empty too. An empty result
// still gives a usable view: in a height of 150 the translation becomes (16, 75), with the base
// line in the middle.
QRectF EditPathStrokesBrushSheetEditView::patternBounds() const {
  QRectF b = m_brush ? m_brush->brushPatternBounds() : QRectF();
  if (!(b.width() > 0) || !(b.height() > 0) || !std::isfinite(b.x()) || !std::isfinite(b.y())) return QRectF();
  return b;
}

// Each direction is decided alone: a 300 × 40 pattern in a 200 × 150 area gives 332 × 150, so it
// scrolls sideways only.
QSizeF EditPathStrokesBrushSheetEditView::frameSizeForPattern(const QRectF& b, const QSizeF& contentSize) {
  return QSizeF(std::max(contentSize.width(), b.width() + 2 * padding), std::max(contentSize.height(), b.height() + 2 * padding));
}

// Horizontally the pattern starts at the left padding. For a height of 40 with y = -20 in a view
// 150 high, 40 is below 118, so ty = 55 + 20 = 75 and the pattern covers 55 to 95. A pattern 200
// high in its frame of 232 takes the other branch and starts at 16.
QPointF EditPathStrokesBrushSheetEditView::translationForPattern(const QRectF& b, double viewHeight) {
  const double tx = padding - b.x();
  const double ty = b.height() < viewHeight - 2 * padding ? (viewHeight - b.height()) / 2 - b.y() : padding - b.y();
  return QPointF(tx, ty);
}

void EditPathStrokesBrushSheetEditView::updateFrameAndDrawing() {
  // A drag keeps frame and translation, so the point stays under the pointer.
  if (!m_mouseIsDown) {
    const QRectF b = patternBounds();
    // Without a scroll area the view's own size is the lower limit, so it can grow with the
    // pattern but not shrink with it.
    const QSizeF content = m_scrollArea ? QSizeF(m_scrollArea->viewport()->size()) : QSizeF(size());
    // Sizes far out stay within what a widget can be.
    const QSizeF frame = frameSizeForPattern(b, content).boundedTo(QSizeF(16000, 16000));
    // The height the view will have, so the translation fits the frame it is drawn in.
    m_translation = translationForPattern(b, frame.height());
    // Rounded up so a fractional width such as 332.4 becomes 333 and the padding is not cut.
    const QSize wanted(int(std::ceil(frame.width())), int(std::ceil(frame.height())));
    if (size() != wanted) resize(wanted);
  }
  update();
}

// Serves both drawing and hit testing, so a handle is grabbed where it is seen. A point at (10, 5)
// with translation (16, 75) has its centre at (26, 80) and its corner at (20, 74).
QRectF EditPathStrokesBrushSheetEditView::rectForPoint(const ECPathStrokesBrushSegmentPoint* point) const {
  if (!point) return {};
  const QPointF c = point->position() + m_translation;
  return QRectF(c.x() - handleSize / 2.0, c.y() - handleSize / 2.0, handleSize, handleSize);
}

void EditPathStrokesBrushSheetEditView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF t = m_translation;
  // The pattern's base line (y = 0).
  painter.setPen(QPen(baseLineRed, 1));
  painter.drawLine(QPointF(0, t.y()), QPointF(width(), t.y()));
  if (m_brush) {
    std::unique_ptr<ECPathBrushPattern> pattern = m_brush->brushPattern();
    if (pattern) {
      pattern->setPlatformFallbackColorIfNoFiltersArePreset(ECAppearanceHelper::sharedAppearanceHelper()->lineArtworkColor());
      // The path is moved, not the painter, by the same translation as the base line, the segment
      // and the handles, so all four line up.
      pattern->transformPathWithAffineTransform(QTransform::fromTranslate(t.x(), t.y()));
      // The pattern fades while a segment is current so the segment stands out; full opacity
      // returns before the segment and handles are drawn.
      painter.setOpacity(m_segment ? 0.5 : 1.0);
      pattern->drawInContext(painter);
      painter.setOpacity(1.0);
    }
  }
  if (!m_segment) return;
  painter.fillPath(QTransform::fromTranslate(t.x(), t.y()).map(m_segment->createPathRefForSegment()), baseLineRed);
  for (const ECRef<ECPathStrokesBrushSegmentPoint>& point : m_segment->points()) {
    const QColor color = point == m_point ? QColor::fromRgbF(1.0f, 0.25f, 0.1f) : QColor::fromRgbF(0.2f, 0.35f, 1.0f);
    painter.setPen(QPen(color, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(rectForPoint(point.get()));
  }
}

void EditPathStrokesBrushSheetEditView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Set before the search below: setCurrentPoint calls updateFrameAndDrawing, which must not move
  // the frame under the pointer at the start of a drag.
  m_mouseIsDown = true;
  m_mouseDownPoint.reset();
  m_mouseDownPosition = event->position();
  if (!m_segment) return;
  // Where handles overlap, the first point in the segment's order wins. A press that hits no
  // handle leaves the current point as it is.
  for (const ECRef<ECPathStrokesBrushSegmentPoint>& point : m_segment->points()) {
    if (rectForPoint(point.get()).contains(m_mouseDownPosition)) {
      setCurrentPoint(point);
      m_mouseDownPoint = point;
      break;
    }
  }
}

// Undoes the translation that rectForPoint adds, which puts the point's centre under the pointer:
// (50, 90) with translation (16, 75) gives (34, 15).
void EditPathStrokesBrushSheetEditView::mouseMoveEvent(QMouseEvent* event) {
  // The dragged point is held weakly, so if it is destroyed during the drag, later moves do
  // nothing.
  const ECRef<ECPathStrokesBrushSegmentPoint> point = m_mouseDownPoint.lock();
  if (!m_mouseIsDown || !point) return;
  // The brush's change notice redraws; frame and translation stay until the release.
  point->setPosition(event->position() - m_translation);
}

void EditPathStrokesBrushSheetEditView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Cleared before the update, which otherwise would only redraw and leave the frame at its size
  // from before the drag.
  m_mouseIsDown = false;
  m_mouseDownPoint.reset();
  updateFrameAndDrawing();
}

// --- Sheet ----------------------------------------------------------------------------------------------------

EditPathStrokesBrushSheet::EditPathStrokesBrushSheet(const ECRef<ECPathStrokesBrush>& brush, QObject* parent) : BaseSheet(parent), m_brush(brush) {}

// Ends the view's observation of the brush. The view may already be gone with its scroll area,
// hence the check.
EditPathStrokesBrushSheet::~EditPathStrokesBrushSheet() {
  if (m_editView) m_editView->setCurrentBrush(nullptr);
}

QString EditPathStrokesBrushSheet::title() const { return Localized("_EditPathStrokesBrushSheet_Title"); }

bool EditPathStrokesBrushSheet::loadNib(QWidget* contentView) {
  auto* layout = new QVBoxLayout(contentView);
  layout->setContentsMargins(16, 16, 16, 14);
  auto* columns = new QHBoxLayout();
  layout->addLayout(columns, 1);

  auto* left = new QVBoxLayout();
  columns->addLayout(left);
  left->addWidget(new QLabel(Localized("_EditPathStrokesBrushSheet_Segments"), contentView));
  m_segmentsModel = new EditPathStrokesBrushSheetSegmentsModel(m_brush, this);
  m_segmentsList = new QListView(contentView);
  m_segmentsList->setObjectName(QStringLiteral("segmentsListView"));
  m_segmentsList->setModel(m_segmentsModel);
  m_segmentsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_segmentsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_segmentsList->setFixedWidth(170);
  left->addWidget(m_segmentsList, 1);
  auto* segmentButtons = new QHBoxLayout();
  auto makeButton = [&](const QString& name, const QString& text, QHBoxLayout* row, std::function<void()> action) {
    auto* b = new QPushButton(text, contentView);
    b->setObjectName(name);
    // Keeps Return in a dialog from pressing one of these buttons in place of the sheet's own.
    b->setAutoDefault(false);
    // The action moves into the connection because makeButton and its arguments end with loadNib,
    // while the button lives on.
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    row->addWidget(b);
    return b;
  };
  makeButton(QStringLiteral("addSegmentButton"), QStringLiteral("+"), segmentButtons, [this] { addSegment(this); });
  makeButton(QStringLiteral("removeSegmentButton"), QStringLiteral("−"), segmentButtons, [this] { removeSegment(this); });
  makeButton(QStringLiteral("duplicateSegmentButton"), Localized("_EditPathStrokesBrushSheet_Duplicate"), segmentButtons,
             [this] { duplicateSegment(this); });
  left->addLayout(segmentButtons);

  auto* right = new QVBoxLayout();
  columns->addLayout(right, 1);
  auto* scroll = new QScrollArea(contentView);
  scroll->setObjectName(QStringLiteral("editViewScrollView"));
  // The view sets its own size in updateFrameAndDrawing; a scroll area that resized it would work
  // against that.
  scroll->setWidgetResizable(false);
  scroll->setBackgroundRole(QPalette::Base);
  // Created without a parent because setWidget takes ownership.
  m_editView = new EditPathStrokesBrushSheetEditView();
  scroll->setWidget(m_editView);
  right->addWidget(scroll, 1);
  auto* pointRow = new QHBoxLayout();
  m_pointEditor = new PropertyEditorView(contentView);
  m_pointEditor->setObjectName(QStringLiteral("pointPropertyEditorView"));
  m_pointEditor->setMinimumHeight(90);
  pointRow->addWidget(m_pointEditor, 1);
  auto* pointButtons = new QVBoxLayout();
  auto* addPointRow = new QHBoxLayout();
  makeButton(QStringLiteral("addPointButton"), Localized("_EditPathStrokesBrushSheet_AddPoint"), addPointRow, [this] { m_editView->addPoint(this); });
  makeButton(QStringLiteral("removePointButton"), Localized("_EditPathStrokesBrushSheet_RemovePoint"), addPointRow,
             [this] { m_editView->removePoint(this); });
  pointButtons->addLayout(addPointRow);
  pointButtons->addStretch(1);
  pointRow->addLayout(pointButtons);
  right->addLayout(pointRow);

  auto* row = new QHBoxLayout();
  addSheetButtons(contentView, row,
                  {{QStringLiteral("CancelButton"), Localized("_Common_Cancel"), [this] { cancel(this); }, false},
                   {QStringLiteral("ApplyButton"), Localized("_Common_Apply"), [this] { save(this); }, true}});
  layout->addLayout(row);
  // Both are connected here, ahead of nibDidLoad, so the first selection finds an editor to fill
  // and a viewport to measure.
  m_editView->setPointPropertyEditorView(m_pointEditor);
  m_editView->setEnclosingScrollArea(scroll);
  return true;
}

void EditPathStrokesBrushSheet::nibDidLoad() {
  BaseSheet::nibDidLoad();
  m_editView->setCurrentBrush(m_brush);
  // Connected only now that the list has its model, since setModel gives the view a new selection
  // model.
  connect(m_segmentsList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &EditPathStrokesBrushSheet::selectionChanged);
  // A reset clears the selection without emitting selectionChanged, so the current segment has to
  // be restored or dropped by hand.
  connect(m_segmentsModel, &QAbstractItemModel::modelReset, this, [this] {
    // The list was rebuilt: the current segment stays selected while the brush still has it.
    if (m_currentSegment && m_segmentsModel->rowOfSegment(m_currentSegment.get()) >= 0) selectSegment(m_currentSegment);
    else selectionChanged();
  });
  // As a list does, the sheet opens with the first segment selected, ready to edit.
  const auto segments = m_brush ? m_brush->segments() : QList<ECRef<ECPathStrokesBrushSegment>>();
  if (segments.isEmpty()) selectionChanged();
  else selectSegment(segments.first());
}

// With several rows selected, the last one in the list of rows becomes the current segment.
void EditPathStrokesBrushSheet::selectionChanged() {
  const QList<int> rows = m_segmentsList ? selectedRowsInOrder(m_segmentsList->selectionModel()) : QList<int>();
  const ECRef<ECPathStrokesBrushSegment> last = rows.isEmpty() ? nullptr : m_segmentsModel->segmentAt(rows.last());
  // An unchanged segment is not set again, as that would throw the current point back to the
  // segment's first.
  if (last != m_currentSegment) setCurrentSegment(last);
}

// The sheet and the edit view each hold the current segment; changing it here keeps the two in
// step.
void EditPathStrokesBrushSheet::setCurrentSegment(const ECRef<ECPathStrokesBrushSegment>& segment) {
  m_currentSegment = segment;
  if (m_editView) m_editView->setCurrentSegment(segment);
}

void EditPathStrokesBrushSheet::selectSegment(const ECRef<ECPathStrokesBrushSegment>& segment) {
  if (!m_segmentsList || !m_segmentsList->selectionModel()) return;
  const int row = segment ? m_segmentsModel->rowOfSegment(segment.get()) : -1;
  // Reached for a null segment and for one the model does not list.
  if (row < 0) m_segmentsList->selectionModel()->clearSelection();
  else m_segmentsList->selectionModel()->setCurrentIndex(m_segmentsModel->index(row), QItemSelectionModel::ClearAndSelect);
  // Needed when the selection model emits nothing, for instance because the row was already
  // selected. After a signal this second call finds the same segment and changes nothing.
  selectionChanged();
}

void EditPathStrokesBrushSheet::addSegment(QObject*) {
  if (!m_brush) return;
  // Relies on the model listing the new segment by the time addNewSegment returns; a segment
  // without a row would clear the selection instead.
  selectSegment(m_brush->addNewSegment());
}

void EditPathStrokesBrushSheet::removeSegment(QObject*) {
  if (!m_brush || !m_currentSegment) return;
  // Read before the removal, because afterwards the segment has no row.
  const int row = m_segmentsModel->rowOfSegment(m_currentSegment.get());
  m_brush->removeSegment(m_currentSegment);
  // The neighbour takes the selection, as in a list after a deletion.
  const auto segments = m_brush->segments();
  // Removing row 2 of three leaves rows 0 and 1, so the clamp selects row 1; removing row 0
  // selects the new row 0. After the last segment goes, nothing is selected.
  selectSegment(segments.isEmpty() ? nullptr : segments.at(std::clamp(row, 0, int(segments.size()) - 1)));
}

void EditPathStrokesBrushSheet::duplicateSegment(QObject*) {
  if (!m_brush || !m_currentSegment) return;
  const auto copy = m_currentSegment->copyAs<ECPathStrokesBrushSegment>();
  if (!copy) return;
  m_brush->addSegment(copy);
  // The brush may have taken a copy of its own: the last segment is the new one.
  const auto segments = m_brush->segments();
  if (!segments.isEmpty()) selectSegment(segments.last());
}

// The flag is set before close, so code that runs on closing already sees the outcome; this also
// overrides an earlier setHasBeenCanceled(true).
void EditPathStrokesBrushSheet::save(QObject*) {
  m_hasBeenCanceled = false;
  close(this);
}

// Nothing is undone here: the edits are already in the brush, and only the flag tells the opener
// to disregard them.
void EditPathStrokesBrushSheet::cancel(QObject*) {
  m_hasBeenCanceled = true;
  close(this);
}
