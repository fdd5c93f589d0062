#pragma once
// A titled row of colour swatches in the colour picker. Cells are 34 points wide at a pitch of 38 below a
// 14-point title, as many coloured ones as fit, the rest of the row filled with empty cells that ignore
// clicks. A click on a coloured cell reports that colour. Points, y down.

#include "ECTypes.h"

#include <QList>
#include <QWidget>
#include <functional>

class ColorPickerColorCollectionView;
class ECColor;

class ColorPickerColorCollectionViewColorCell : public QWidget {
  Q_OBJECT
 public:
  /// color: copied (null for an empty cell).
  ColorPickerColorCollectionViewColorCell(const QRect& frame, const ECColor* color, ColorPickerColorCollectionView* collectionView);
  ECRef<ECColor> color() const { return m_color; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  ColorPickerColorCollectionView* m_collectionView;
  ECRef<ECColor> m_color;
};

class ColorPickerColorCollectionView : public QWidget {
  Q_OBJECT
 public:
  using Action = std::function<void(ColorPickerColorCollectionView* view, const ECRef<ECColor>& color)>;

  ColorPickerColorCollectionView(const QList<ECRef<ECColor>>& colors, const QString& title, const QRect& frame, QWidget* parent = nullptr);

  void setColors(const QList<ECRef<ECColor>>& colors);
  QList<ECRef<ECColor>> colors() const { return m_colors; }
  QString title() const { return m_title; }
  QList<ColorPickerColorCollectionViewColorCell*> colorCells() const { return m_cells; }
  void setAction(Action action) { m_action = std::move(action); }
  void cellClicked(ColorPickerColorCollectionViewColorCell* cell);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();

  QList<ECRef<ECColor>> m_colors;
  QString m_title;
  QList<ColorPickerColorCollectionViewColorCell*> m_cells;
  Action m_action;
};
