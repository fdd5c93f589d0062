#pragma once
// The views of the start-up window's front section: a scrolling list of subsection grids of tiles, and the
// tile itself, a picture on layers standing on its row's shelf. Geometry y down, in points.
//
// Grid: columns = max(1, floor((width − 64) / 190)); a subsection is rows × 150 high (0 when empty); the
// first subsection starts 8 below the top; row k's tiles stand at y = 150 k − 1 and its shelf is drawn at
// y = 150 (k + 1), the subsection's title reading upwards along the left margin.

#include "PaintLayer.h"

#include "StartupWindowControllerSectionDocuments.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QScrollArea;
class StartupWindowControllerBaseSection;
class StartupWindowControllerSection;
class StartupWindowControllerSectionBaseDocument;
class StartupWindowControllerSubSection;
class StartupWindowControllerSectionContainerView;

class StartupWindowControllerBaseSectionContainerView : public QWidget {
  Q_OBJECT
 public:
  StartupWindowControllerBaseSectionContainerView(const QRect& frame, StartupWindowControllerBaseSection* section);
  StartupWindowControllerBaseSection* section() const { return m_section; }
  virtual void buildViews() {}
  virtual void startQueryingImages() {}
  virtual void sectionShouldCollapseToDefault() {}

  /// The closed registry of section views: the view class a section names, or null for any other name.
  static StartupWindowControllerBaseSectionContainerView* create(const QString& viewClass, const QRect& frame,
                                                                 StartupWindowControllerBaseSection* section);

 private:
  QPointer<StartupWindowControllerBaseSection> m_section;
};

class StartupWindowControllerSectionContainerViewDocumentView : public LayerHostWidget {
  Q_OBJECT
 public:
  StartupWindowControllerSectionContainerViewDocumentView(
      const QRect& frame, std::shared_ptr<StartupWindowControllerSectionBaseDocument> document,
      QWidget* parent = nullptr);
  ~StartupWindowControllerSectionContainerViewDocumentView() override;
  const std::shared_ptr<StartupWindowControllerSectionBaseDocument>& document() const { return m_document; }
  static QSize defaultSize() { return QSize(190, 150); }
  /// The picture's rectangle: the thumbnail fitted into the tile less 8 on each side, on the bottom edge.
  QRectF rectForImage() const;
  bool isShowingProgressIndicator() const { return m_progress != nullptr; }
  PaintLayer* containerLayer() const { return m_container; }
  PaintLayer* contentsLayer() const { return m_contents; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateLayersWithOrderInAnimation(bool animate);
  void addOrderInAnimation();
  void layoutLayers();
  void checkMouseInside(const QPointF& point, bool inside);
  void showProgressIndicator();
  void hideProgressIndicator();
  void springBack();

  std::shared_ptr<StartupWindowControllerSectionBaseDocument> m_document;
  PaintLayer* m_container = nullptr;
  PaintLayer* m_clip = nullptr;
  PaintLayer* m_contents = nullptr;
  PaintLayer* m_progress = nullptr;
  QImage m_shownThumbnail;
  bool m_mouseIsInsideImageRect = false;
  bool m_mouseDownInside = false;
};

class StartupWindowControllerSectionContainerViewSubSectionView : public QWidget {
  Q_OBJECT
 public:
  StartupWindowControllerSectionContainerViewSubSectionView(
      std::shared_ptr<StartupWindowControllerSubSection> subSection, QWidget* parent);
  const std::shared_ptr<StartupWindowControllerSubSection>& subSection() const { return m_subSection; }
  static int columnsForWidth(int width);
  int requiredHeightForWidth(int width) const;
  void buildSubviews();
  void alignSubviews();
  const QList<StartupWindowControllerSectionContainerViewDocumentView*>& documentViews() const {
    return m_documentViews;
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<StartupWindowControllerSubSection> m_subSection;
  QList<StartupWindowControllerSectionContainerViewDocumentView*> m_documentViews;
};

class StartupWindowControllerSectionContainerView : public StartupWindowControllerBaseSectionContainerView {
  Q_OBJECT
 public:
  StartupWindowControllerSectionContainerView(const QRect& frame, StartupWindowControllerBaseSection* section);
  void buildViews() override;
  void rebuildSubviews();
  void alignSubviews();
  void startQueryingImages() override;
  void sectionShouldCollapseToDefault() override;
  const QList<StartupWindowControllerSectionContainerViewSubSectionView*>& subSectionViews() const {
    return m_subSectionViews;
  }
  QScrollArea* scrollView() const { return m_scrollView; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  StartupWindowControllerSection* documentSection() const;
  QScrollArea* m_scrollView = nullptr;
  QWidget* m_documentView = nullptr;
  QList<StartupWindowControllerSectionContainerViewSubSectionView*> m_subSectionViews;
};
