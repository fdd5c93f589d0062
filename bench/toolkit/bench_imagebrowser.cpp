// The image browser: setting 1,000 new items (10 of them headers) at width 300 until the cells are laid out,
// and scrolling through 2,000 items whose delegate takes 20 ms a thumbnail, timing every main-thread step
// (a scroll with its repaint, a batch handed back with its repaint).
// Prints "name: value unit" lines.
#include "ECUserDefaults.h"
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
class SlowDelegate : public ImageBrowserViewDelegate {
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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

double scrollFigure() {
  Shown shown(300, 600);
  shown.delegate.renderMs = 20;
  if (qEnvironmentVariableIsSet("EMBLORA_BENCH_NOCURSOR")) QCursor::setPos(-1000, -1000);
  QElapsedTimer setUp;
  setUp.start();
  shown.browser->setItems(makeItems(2000, 0));
  const double set = setUp.nsecsElapsed() / 1e6;
  QCoreApplication::processEvents();
  const double events = setUp.nsecsElapsed() / 1e6;
  shown.window.repaint();
  if (qEnvironmentVariableIsSet("EMBLORA_BENCH_VERBOSE"))
    std::fprintf(stderr, "set-up: items %.2f, events %.2f, repaint %.2f ms\n", set, events - set, setUp.nsecsElapsed() / 1e6 - events);
  // The list is set: what follows are the steps of scrolling through it.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 100) QCoreApplication::processEvents();
  QScrollBar* bar = shown.scroll->verticalScrollBar();
  double slowest = 0;
  const bool verbose = qEnvironmentVariableIsSet("EMBLORA_BENCH_VERBOSE");
  auto timed = [&](const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    const double stepped = t.nsecsElapsed() / 1e6;
    shown.window.repaint();
    const double ms = t.nsecsElapsed() / 1e6;
    if (verbose && ms > 4) std::fprintf(stderr, "step %.2f ms (%.2f before the repaint)\n", ms, stepped);
    slowest = std::max(slowest, ms);
  };
  for (int step = 0; step <= 60; ++step) {
    timed([&] { bar->setValue(bar->maximum() * step / 60); });
    // A frame's time of hand-backs before the next scroll step.
    QElapsedTimer frame;
    frame.start();
    while (frame.elapsed() < 16) {
      timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
      QThread::msleep(1);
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
