#pragma once
// The line dash sheet: how many dash lengths the pattern has (none for a solid line), one small field per
// length (line, gap, line, …) and a preview of a thick line stroked with the pattern. Every edit is written
// at once, as a copy of the pattern, into every object that has one ("lineDashDescriptor"); OK only closes.

#include "BaseSheet.h"
#include "ECLineDashDescriptor.h"
#include "ECTypes.h"

#include <QList>
#include <QWidget>

class EditLineDashSheet;
class QComboBox;
class QLabel;
class QLineEdit;

/// The preview stroke: a 10-point black line across the middle, dashed in points.
class EditLineDashSheetPreviewView : public QWidget {
  Q_OBJECT
 public:
  explicit EditLineDashSheetPreviewView(QWidget* parent = nullptr);
  /// Keeps a copy (none: solid) and redraws.
  void setLineDashDescriptor(const ECRef<ECLineDashDescriptor>& descriptor);
  ECRef<ECLineDashDescriptor> lineDashDescriptor() const { return m_descriptor; }
  /// What paintEvent draws, at the given size and pixel ratio.
  QImage renderedImage(const QSize& size, qreal devicePixelRatio = 1) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void draw(QPainter& painter, const QRectF& bounds) const;
  ECRef<ECLineDashDescriptor> m_descriptor;
};

/// One dash length: its field, captioned line or gap.
class EditLineDashSheetDashValueView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int viewWidth = 70;
  static constexpr int viewHeight = 55;
  EditLineDashSheetDashValueView(const QRect& frame, int index, bool isGap, EditLineDashSheet* sheet, QWidget* parent = nullptr);

  int index() const { return m_index; }
  bool isGap() const { return m_isGap; }
  void setValue(double value);
  /// The typed length, 1 for text that is no number, not finite, or below 1.
  double value() const;
  QLineEdit* textField() const { return m_textField; }
  QLabel* gapLabel() const { return m_gapLabel; }
  /// The strict reading of a typed length.
  static double lengthFromText(const QString& text);

 private:
  void textDidChange();
  EditLineDashSheet* m_sheet;
  int m_index;
  bool m_isGap;
  QLineEdit* m_textField = nullptr;
  QLabel* m_gapLabel = nullptr;
};

class EditLineDashSheet : public BaseSheet {
  Q_OBJECT
 public:
  static constexpr int sideMargin = 24;
  static constexpr int gapBelowPreview = 25;
  /// The room between two length fields whose slots are narrower than the fields.
  static constexpr int minimumFieldGap = 4;

  /// objects: those without the key "lineDashDescriptor" are left alone; the first is the starting point.
  explicit EditLineDashSheet(const QList<ECObjectRef>& objects, QObject* parent = nullptr);
  ~EditLineDashSheet() override;

  QString nibName() const override { return QStringLiteral("EditLineDashSheet"); }
  QString title() const override;
  QSizeF initialSize() const override { return QSizeF(560, 262); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;

  /// The pop-up chose n lengths (0: solid).
  void lineDashCountPopUpButtonChanged();
  void setDashLengthsCount(int count);
  void save(QObject* sender = nullptr) { close(sender); }
  /// A value view's field changed.
  void dashValueViewDidChangeValueTo(EditLineDashSheetDashValueView* view, double value);

  void updatePreviewView();
  void updateDashValueViews();
  /// Preview, fields, then every object gets its own copy.
  void updateForChangedLineDashDescriptor();

  ECRef<ECLineDashDescriptor> currentLineDashDescriptor() const { return m_descriptor; }
  QList<ECObjectRef> objectsToEditLineDash() const { return m_objects; }
  QList<EditLineDashSheetDashValueView*> dashValueViews() const { return m_valueViews; }
  EditLineDashSheetPreviewView* previewView() const { return m_preview; }
  QComboBox* lineDashCountPopUpButton() const { return m_countPopUp; }

 private:
  void layoutDashValueViews();
  QList<ECObjectRef> m_objects;
  ECRef<ECLineDashDescriptor> m_descriptor;
  EditLineDashSheetPreviewView* m_preview = nullptr;
  QComboBox* m_countPopUp = nullptr;
  QList<EditLineDashSheetDashValueView*> m_valueViews;
};
