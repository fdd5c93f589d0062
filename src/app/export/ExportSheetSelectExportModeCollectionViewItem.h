#pragma once
// The mode grid of the export sheet: one tile per export mode (its name, explanation and image) on a
// rounded background that lights up under the pointer. The grid asks its data source for the tiles and
// reports a click as the selection of that tile.

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>

enum class ECExportControllerMode : int;

class ExportSheetSelectExportModeCollectionViewItemBackgroundView : public QWidget {
  Q_OBJECT
 public:
  explicit ExportSheetSelectExportModeCollectionViewItemBackgroundView(QWidget* parent = nullptr);
  bool mouseIsInside() const { return m_mouseIsInside; }
  /// Takes the pointer's position now, so that the hover state is right after scrolling or relayout.
  void updateTrackingAreas();
  void mouseEntered();
  void mouseExited();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool m_mouseIsInside = false;
};

class ExportSheetSelectExportModeCollectionViewItem : public QWidget {
  Q_OBJECT
 public:
  static constexpr int itemWidth = 220;
  static constexpr int itemHeight = 240;
  /// The column's measures: margins, the picture's and the name's heights and the gaps below them, and the
  /// explanation's extra inset at each side.
  static constexpr int kSideMargin = 10, kTopMargin = 14, kBottomMargin = 8;
  static constexpr int kImageHeight = 110, kImageToName = 6, kNameHeight = 24, kNameToExplanation = 4;
  static constexpr int kExplanationInset = 4;
  explicit ExportSheetSelectExportModeCollectionViewItem(QWidget* parent = nullptr);
  void configureWithMode(ECExportControllerMode mode);
  ECExportControllerMode mode() const { return m_mode; }
  QLabel* modeLabel() const { return m_modeLabel; }
  QLabel* modeExplanationLabel() const { return m_modeExplanationLabel; }
  QLabel* modeImageView() const { return m_modeImageView; }
  ExportSheetSelectExportModeCollectionViewItemBackgroundView* backgroundView() const { return m_background; }

 signals:
  void clicked(ExportSheetSelectExportModeCollectionViewItem* item);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  /// A tile that moves under a still pointer (relayout, scrolling) takes the pointer's position again.
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void showModeImage();
  ECExportControllerMode m_mode{};
  qreal m_imageRatio = 0;
  ExportSheetSelectExportModeCollectionViewItemBackgroundView* m_background;
  QLabel* m_modeLabel;
  QLabel* m_modeExplanationLabel;
  QLabel* m_modeImageView;
};

/// The grid: items laid out in rows that fill the width, centred.
class ExportSheetSelectExportModeCollectionView : public QScrollArea {
  Q_OBJECT
 public:
  struct DataSource {
    std::function<int()> numberOfItems;
    std::function<ExportSheetSelectExportModeCollectionViewItem*(int index, QWidget* parent)> itemAtIndex;
    std::function<void(const QList<int>& indexes)> didSelect;
  };
  explicit ExportSheetSelectExportModeCollectionView(QWidget* parent = nullptr);
  void setDataSource(DataSource source);
  void reloadData();
  QList<ExportSheetSelectExportModeCollectionViewItem*> items() const;
  QList<int> selectionIndexes() const { return m_selection; }
  /// Selects exactly these tiles, as a click does, and reports it.
  void selectItemsAtIndexes(const QList<int>& indexes);
  void deselectAll() { m_selection.clear(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  DataSource m_source;
  QWidget* m_canvas;
  QList<QPointer<ExportSheetSelectExportModeCollectionViewItem>> m_items;
  QList<int> m_selection;
};
