#pragma once
// Shared by the image browser's tests: item makers and a browser shown in a scroll view of a known width.

#include "ImageBrowserItemView.h"
#include "ImageBrowserView.h"
#include "VibrancyControls.h"

#include <QScrollBar>
#include <QtTest>
#include <memory>

namespace ImageBrowserTest {
inline ImageBrowserItemRef image(const QString& identifier, const QString& name = {}, const QImage& thumbnail = {}) {
  auto i = std::make_shared<ImageBrowserItem>();
  i->setIdentifier(identifier);
  i->setDisplayName(name);
  if (!thumbnail.isNull()) i->setImageRef(thumbnail);
  return i;
}

inline ImageBrowserGroupItemRef header(const QString& title, bool large = false) {
  auto g = std::make_shared<ImageBrowserGroupItem>();
  g->setIdentifier(title);
  g->setGroupTitle(title);
  g->setUseLargeFont(large);
  return g;
}

inline QImage filled(const QColor& color, QSize size = QSize(16, 16)) {
  QImage i(size, QImage::Format_ARGB32_Premultiplied);
  i.fill(color);
  return i;
}

/// A browser as owners set it up: the document view of a scroll view whose viewport is width wide.
struct ShownBrowser {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  VibrancyScrollView* scroll = nullptr;
  ImageBrowserView* browser = nullptr;

  explicit ShownBrowser(int width = 300, int height = 400, ImageBrowserView* view = nullptr) {
    scroll = new VibrancyScrollView(window.get());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    scroll->setGeometry(0, 0, width + bar, height);
    window->resize(width + bar, height);
    browser = view ? view : new ImageBrowserView;
    scroll->setWidget(browser);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(scroll->viewport()->width(), width);
  }
  ~ShownBrowser() {
    if (browser) browser->teardown();
  }
  void scrollTo(int y) { scroll->verticalScrollBar()->setValue(y); }
};
}  // namespace ImageBrowserTest
