#pragma once
// The path-strokes brush editor: a list of the brush's segments (add, remove, duplicate), a view that draws
// the whole pattern with the current segment over it and a handle for each of its points, which the user
// drags, and an editor for the current point. It edits the brush it is given (the opener's copy); Cancel
// only marks the sheet cancelled, and the opener decides whether to adopt the brush.

#include "BaseSheet.h"
#include "ECNotificationCenter.h"
#include "ECPathBrush.h"
#include "EditingSheetSupport.h"

#include <QPointer>
#include <QWidget>

class EditPathStrokesBrushSheet;
class PropertyEditorView;
class QListView;
class QScrollArea;

/// The brush's segments in order.
class EditPathStrokesBrushSheetSegmentsModel : public ObservedObjectListModel<ECPathStrokesBrushSegment> {
 public:
  explicit EditPathStrokesBrushSheetSegmentsModel(const ECRef<ECPathStrokesBrush>& brush, QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  ECRef<ECPathStrokesBrushSegment> segmentAt(int row) const { return objectAt(row); }
  int rowOfSegment(const ECPathStrokesBrushSegment* segment) const { return rowOf(segment); }
};

/// The pattern and the point handles. View coordinates are the pattern's moved by translationForBrushPath(),
/// y down; frame and translation stay as they are while a point is dragged.
class EditPathStrokesBrushSheetEditView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int padding = 16;
  static constexpr int handleSize = 12;

  explicit EditPathStrokesBrushSheetEditView(QWidget* parent = nullptr);
  ~EditPathStrokesBrushSheetEditView() override;

  void setCurrentBrush(const ECRef<ECPathStrokesBrush>& brush);
  ECRef<ECPathStrokesBrush> currentBrush() const { return m_brush; }
  /// Its first point becomes current (none without points).
  void setCurrentSegment(const ECRef<ECPathStrokesBrushSegment>& segment);
  ECRef<ECPathStrokesBrushSegment> currentSegment() const { return m_segment; }
  void setCurrentPoint(const ECRef<ECPathStrokesBrushSegmentPoint>& point);
  ECRef<ECPathStrokesBrushSegmentPoint> currentPoint() const { return m_point; }
  /// The editor of the current point (not owned; placed by the sheet).
  void setPointPropertyEditorView(PropertyEditorView* editor);
  /// The scroll area whose viewport size the view fills at least (not owned).
  void setEnclosingScrollArea(QScrollArea* area);

  /// A new point 20 points right of the right-most point the segment had before, which becomes current.
  void addPoint(QObject* sender = nullptr);
  /// Removes the current point; none is current afterwards.
  void removePoint(QObject* sender = nullptr);
  void brushDidChange();
  /// Translation and frame for the pattern as it is now (only a redraw while the mouse is down).
  void updateFrameAndDrawing();
  QPointF translationForBrushPath() const { return m_translation; }
  /// The 12 × 12 handle centred on the point.
  QRectF rectForPoint(const ECPathStrokesBrushSegmentPoint* point) const;
  bool isMouseDown() const { return m_mouseIsDown; }
  ECPathStrokesBrushSegmentPoint* mouseDownPoint() const { return m_mouseDownPoint.lock().get(); }

  /// The translation and size for a pattern of bounds in a view of height viewHeight inside an area of
  /// contentSize: the pattern is centred vertically while it fits between the paddings.
  static QPointF translationForPattern(const QRectF& bounds, double viewHeight);
  static QSizeF frameSizeForPattern(const QRectF& bounds, const QSizeF& contentSize);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRectF patternBounds() const;
  ECRef<ECPathStrokesBrush> m_brush;
  ECRef<ECPathStrokesBrushSegment> m_segment;
  ECRef<ECPathStrokesBrushSegmentPoint> m_point;
  QPointer<PropertyEditorView> m_pointEditor;
  QPointer<QScrollArea> m_scrollArea;
  QPointF m_translation;
  QPointF m_mouseDownPosition;
  bool m_mouseIsDown = false;
  ECNotificationObservation m_brushObservation;
  ECWeak<ECPathStrokesBrushSegmentPoint> m_mouseDownPoint;
};

class EditPathStrokesBrushSheet : public BaseSheet {
  Q_OBJECT
 public:
  explicit EditPathStrokesBrushSheet(const ECRef<ECPathStrokesBrush>& brush, QObject* parent = nullptr);
  ~EditPathStrokesBrushSheet() override;

  ECRef<ECPathStrokesBrush> brush() const { return m_brush; }
  bool hasBeenCanceled() const { return m_hasBeenCanceled; }
  void setHasBeenCanceled(bool canceled) { m_hasBeenCanceled = canceled; }
  ECRef<ECPathStrokesBrushSegment> currentSegment() const { return m_currentSegment; }
  void setCurrentSegment(const ECRef<ECPathStrokesBrushSegment>& segment);

  QString nibName() const override { return QStringLiteral("EditPathStrokesBrushSheet"); }
  QString title() const override;
  bool isResizable() const override { return true; }
  QSizeF initialSize() const override { return QSizeF(760, 520); }
  QSizeF minSheetSize() const override { return QSizeF(500, 400); }
  QSizeF maxSheetSize() const override { return QSizeF(2000, 2000); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void cancelOperation() override { cancel(this); }

  /// Keeps the edits: not cancelled, closes.
  void save(QObject* sender = nullptr);
  void cancel(QObject* sender = nullptr);
  void addSegment(QObject* sender = nullptr);
  /// Removes the current segment; nothing without one.
  void removeSegment(QObject* sender = nullptr);
  /// Adds a copy of the current segment and selects it; nothing without one.
  void duplicateSegment(QObject* sender = nullptr);
  /// Selects segment alone (none: nothing selected).
  void selectSegment(const ECRef<ECPathStrokesBrushSegment>& segment);

  EditPathStrokesBrushSheetEditView* editView() const { return m_editView; }
  QListView* segmentsListView() const { return m_segmentsList; }
  EditPathStrokesBrushSheetSegmentsModel* segmentsModel() const { return m_segmentsModel; }
  PropertyEditorView* pointPropertyEditorView() const { return m_pointEditor; }

 private:
  void selectionChanged();
  ECRef<ECPathStrokesBrush> m_brush;
  ECRef<ECPathStrokesBrushSegment> m_currentSegment;
  bool m_hasBeenCanceled = false;
  EditPathStrokesBrushSheetSegmentsModel* m_segmentsModel = nullptr;
  QListView* m_segmentsList = nullptr;
  QPointer<EditPathStrokesBrushSheetEditView> m_editView;
  PropertyEditorView* m_pointEditor = nullptr;
};
