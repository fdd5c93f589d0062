// The image browser: setting 1,000 new items (10 of them headers) at width 300 until the cells are laid out,
// and scrolling through 2,000 items whose delegate takes 20 ms a thumbnail, timing every main-thread step
// (a scroll with its repaint, a batch handed back with its repaint).
// Prints "name: value unit" lines.
#include "ECUserDefaults.h"
#include "../support/BenchTiming.h"
#include "ImageBrowserItemView.h"
#include "ImageBrowserView.h"
#include "VibrancyControls.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
class SlowDelegate : public ImageBrowserViewDelegateProtocol {
 public:
  int renderMs = 0;
  void imageBrowserViewDidClickOnItem(ImageBrowserView*, const ImageBrowserItemRef&, ImageBrowserItemView*) override {}
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item, double scale) override {
    if (renderMs > 0) QThread::msleep(renderMs);
    const QSize size = (browser.cellSize * scale).toSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromHsv(int(qHash(item->identifier()) % 360), 160, 220));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(QPointF(), size).adjusted(size.width() * 0.25, 4, -size.width() * 0.25, -size.height() * 0.3));
    return image;
  }
};

QList<ImageBrowserBaseItemRef> makeItems(int count, int headers) {
  QList<ImageBrowserBaseItemRef> items;
  const int perGroup = count / std::max(1, headers);
  for (int i = 0; i < count; ++i) {
    if (headers > 0 && i % perGroup == 0) {
      auto g = std::make_shared<ImageBrowserGroupItem>();
      g->setGroupTitle(QStringLiteral("Group %1").arg(i / perGroup));
      items << g;
    }
    auto item = std::make_shared<ImageBrowserItem>();
    item->setIdentifier(QString::number(i));
    item->setDisplayName(QStringLiteral("Item %1").arg(i));
    items << item;
  }
  return items;
}

using Bench::median;

struct Shown {
  QWidget window;
  VibrancyScrollView* scroll = new VibrancyScrollView(&window);
  ImageBrowserView* browser = new ImageBrowserView;
  SlowDelegate delegate;
  Shown(int width, int height) {
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    scroll->setGeometry(0, 0, width + bar, height);
    window.resize(width + bar, height);
    scroll->setWidget(browser);
    browser->setDelegate(&delegate);
    window.show();
    QCoreApplication::processEvents();
  }
  ~Shown() { browser->teardown(); }
};

double itemsFigure() {
  Shown shown(300, 600);
  std::vector<double> runs;
  for (int run = 0; run < 9; ++run) {
    const auto items = makeItems(1000, 10);
    QElapsedTimer t;
    t.start();
    shown.browser->setItems(items);
    runs.push_back(t.nsecsElapsed() / 1e6);
    // The previous cells go, and the thumbnails arrive, outside the measurement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  return median(runs);
}

int thumbnailsShown(const ImageBrowserView* browser) {
  int n = 0;
  for (const auto& item : browser->items())
    if (auto image = std::dynamic_pointer_cast<ImageBrowserItem>(item); image && !image->imageRef().isNull()) ++n;
  return n;
}

double scrollFigure() {
  Shown shown(300, 600);
  shown.delegate.renderMs = 20;
  if (qEnvironmentVariableIsSet("EMBLORA_BENCH_NOCURSOR")) QCursor::setPos(-1000, -1000);
  shown.browser->setItems(makeItems(2000, 0));
  // The list is set: what follows are the steps of scrolling through it.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 100) QCoreApplication::processEvents();
  QScrollBar* bar = shown.scroll->verticalScrollBar();
  double slowest = 0;
  const bool verbose = qEnvironmentVariableIsSet("EMBLORA_BENCH_VERBOSE");
  // One main-thread step and the repaint of what it made dirty, as the event loop would paint it next.
  auto timed = [&](const char* what, const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const double ms = t.nsecsElapsed() / 1e6;
    if (verbose) std::fprintf(stderr, "%s %.2f ms\n", what, ms);
    slowest = std::max(slowest, ms);
  };
  for (int step = 0; step <= 60; ++step) {
    timed("scroll", [&] { bar->setValue(bar->maximum() * step / 60); });
    // A frame's time of hand-backs before the next scroll step; only those that hand something back count.
    QElapsedTimer frame;
    frame.start();
    while (frame.elapsed() < 16) {
      QThread::msleep(1);
      const int before = thumbnailsShown(shown.browser);
      QElapsedTimer t;
      t.start();
      QCoreApplication::processEvents();  // the hand-off, and the repaint it asks for
      QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
      const double ms = t.nsecsElapsed() / 1e6;
      if (thumbnailsShown(shown.browser) == before) continue;
      if (verbose) std::fprintf(stderr, "hand-off %.2f ms\n", ms);
      slowest = std::max(slowest, ms);
    }
  }
  return slowest;
}
}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir dir;
  ECUserDefaults::setStandardUserDefaultsPath(dir.filePath("settings.ini"));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // One figure alone when named (for profiling).
  const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (only.isEmpty() || only == "items") std::printf("image-browser-items-1000-ms: %.2f ms\n", itemsFigure());
  if (only.isEmpty() || only == "scroll") std::printf("image-browser-scroll-frame-ms: %.2f ms\n", scrollFigure());
  return 0;
}
