/*
 * Reads screen colours in two ways: directly, by grabbing pixels from a QScreen, or through a
 * desktop portal that lets the user pick one colour. capability() tells which way the session
 * offers. A portal pick runs asynchronously: pickOnce hands the portal a request, the portal
 * reports back through the request's two callbacks, and a shared state makes sure that one outcome
 * reaches the caller. The installed portal and the pinned capability are process-wide.
 */
#include "ScreenColorSampler.h"

#include "PlatformInfo.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cmath>

#ifdef EMBLORA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#ifdef EMBLORA_HAVE_DBUS
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

namespace {
// Empty means that the session is asked; a pinned value, Capability::None included, overrides it.
std::optional<ScreenColorSampler::Capability>& pinnedCapability() {
  static std::optional<ScreenColorSampler::Capability> pinned;
  return pinned;
}

#ifdef EMBLORA_HAVE_DBUS
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

// Receives the Response signal of one portal request object.
class PortalResponse : public QObject {
  Q_OBJECT
 public:
  explicit PortalResponse(std::function<void(uint, const QVariantMap&)> finished) : m_finished(std::move(finished)) {}
  void listenTo(const QString& handle) {
    QDBusConnection::sessionBus().connect(kPortalService, handle, QStringLiteral("org.freedesktop.portal.Request"),
                                          QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
  }
 public slots:
  // Runs at most one callback, then disposes of the object. Results whose colour is not a D-Bus
  // structure are passed on unchanged.
  void response(uint code, const QVariantMap& results) {
    // The colour arrives as a D-Bus structure of three doubles; hand it on as plain numbers.
    QVariantMap plain = results;
    const QVariant color = results.value(QStringLiteral("color"));
    if (color.canConvert<QDBusArgument>()) {
      const QDBusArgument arg = color.value<QDBusArgument>();
      double r = 0, g = 0, b = 0;
      arg.beginStructure();
      arg >> r >> g >> b;
      arg.endStructure();
      plain.insert(QStringLiteral("color"), QVariantList{r, g, b});
    }
    if (m_finished) m_finished(code, plain);
    // deleteLater waits for the event loop; clearing the callback makes a second signal before
    // then harmless and releases what the callback holds.
    m_finished = nullptr;
    deleteLater();
  }

 private:
  std::function<void(uint, const QVariantMap&)> m_finished;
};

class DesktopPortal : public ScreenColorPortal {
 public:
  // Two steps: the method call's reply merely names a request object, and the user's choice comes
  // later as that object's Response signal. Failure to get that far is reported as finished(2,
  // {}), which pickOnce turns into "no colour" like any code other than 0.
  void pickColor(const QString& parentWindow, Request request) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
      if (request.finished) request.finished(2, {});
      return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenshotInterface, QStringLiteral("PickColor"));
    call << parentWindow << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000));
    // The lambda holds a copy of the request and not this portal, so a call under way survives
    // setPortal replacing the portal.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [request](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      QDBusPendingReply<QDBusObjectPath> reply = *w;
      if (reply.isError()) {
        if (request.finished) request.finished(2, {});
        return;
      }
      auto* response = new PortalResponse(request.finished);
      response->listenTo(reply.value().path());
      if (request.started) request.started();
    });
  }

  // Blocks the calling thread for up to 500 ms. An unreachable bus, an error reply or an empty one
  // gives 0, which capability() treats as no usable portal.
  uint screenshotVersion() override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return 0;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << kScreenshotInterface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    // Properties.Get wraps its value in a D-Bus variant, so the number has to be unwrapped before
    // the conversion.
    return reply.arguments().first().value<QDBusVariant>().variant().toUInt();
  }
};
#endif

// With D-Bus support an empty slot is filled again at each access, which is how setPortal(nullptr)
// brings the desktop portal back. Without it the slot stays null until a portal is set.
std::unique_ptr<ScreenColorPortal>& installedPortal() {
  static std::unique_ptr<ScreenColorPortal> portal;
#ifdef EMBLORA_HAVE_DBUS
  if (!portal) portal = std::make_unique<DesktopPortal>();
#endif
  return portal;
}
}  // namespace

ScreenColorSampler::Capability ScreenColorSampler::capability() {
  if (pinnedCapability()) return *pinnedCapability();
  // Wayland is tested before the platform name, because an application running through XWayland
  // also has the name "xcb" and would otherwise be taken for a live X11 session.
  if (PlatformInfo::isWayland()) {
    // Worked out once per process, since the version query can block. A portal installed after the
    // first call no longer changes this answer; a pinned capability still does, being checked
    // earlier.
    static const Capability answer = [] {
      ScreenColorPortal* p = portal();
      return p && p->screenshotVersion() >= 2 ? Capability::OneShot : Capability::None;
    }();
    return answer;
  }
  return QGuiApplication::platformName() == QLatin1String("xcb") ? Capability::Live : Capability::None;
}

void ScreenColorSampler::setCapabilityForTesting(std::optional<Capability> capability) { pinnedCapability() = capability; }

namespace {
// The X11 root window, whose grabs take global coordinates. The offset of a grab of "window 0" is taken
// relative to the screen in some Qt releases and to the root in others; naming the root avoids the question.
WId rootWindow() {
#ifdef EMBLORA_HAVE_XCB
  // A result of 0 tells grabAt to use coordinates relative to the screen instead.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return 0;
  const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
  return roots.rem > 0 ? WId(roots.data->root) : 0;
#else
  return 0;
#endif
}
}  // namespace

QImage ScreenColorSampler::grabAt(const QPoint& pos, const QSize& size) {
  QScreen* screen = QGuiApplication::screenAt(pos);
  if (!screen) return QImage();
  QPixmap grab;
  if (const WId root = rootWindow()) {
    grab = screen->grabWindow(root, pos.x(), pos.y(), size.width(), size.height());
  } else {
    // Without a root window the grab counts from the screen's own corner: on a screen that starts
    // at (1920, 0), the global point (2000, 50) becomes (80, 50).
    const QPoint local = pos - screen->geometry().topLeft();
    grab = screen->grabWindow(0, local.x(), local.y(), size.width(), size.height());
  }
  const QImage image = grab.toImage();
  return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32);
}

std::optional<QColor> ScreenColorSampler::colorAt(const QPoint& pos) {
  const QImage image = grabAt(pos, QSize(1, 1));
  if (image.isNull() || image.width() < 1 || image.height() < 1) return std::nullopt;
  QColor c = image.pixelColor(0, 0);
  // The answer is opaque whatever alpha the grabbed pixel carries.
  c.setAlpha(255);
  return c;
}

std::optional<QColor> ScreenColorSampler::colorFromPortalResults(const QVariantMap& results) {
  // A missing entry, or one that is not a list, yields an empty list and fails the count below.
  const QVariantList components = results.value(QStringLiteral("color")).toList();
  if (components.size() != 3) return std::nullopt;
  double v[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    v[i] = components[i].toDouble(&ok);
    // Checked before clamping, because std::clamp would let a NaN through. Finite values out of
    // range are accepted and pulled in: 1.2 becomes 1.0 and -0.1 becomes 0.0.
    if (!ok || !std::isfinite(v[i])) return std::nullopt;
    v[i] = std::clamp(v[i], 0.0, 1.0);
  }
  return QColor::fromRgbF(float(v[0]), float(v[1]), float(v[2]));
}

// Destroys the portal installed before, so a pointer obtained earlier from portal() must not be
// used afterwards.
void ScreenColorSampler::setPortal(std::unique_ptr<ScreenColorPortal> portal) { installedPortal() = std::move(portal); }

ScreenColorPortal* ScreenColorSampler::portal() { return installedPortal().get(); }

// done may run before this returns: at once when there is no portal, or when the portal reports a
// failure from within pickColor.
void ScreenColorSampler::pickOnce(QWidget* parent, QObject* context, std::function<void(std::optional<QColor>)> done, int timeoutMs) {
  ScreenColorPortal* p = portal();
  if (!p) {
    if (done) done(std::nullopt);
    return;
  }
  // One answer, whichever comes first: the portal's response, its failure, or the time-out for taking the
  // request. A user still choosing in the portal's picker is not timed out.
  struct State {
    std::function<void(std::optional<QColor>)> done;
    QPointer<QObject> context;
    QPointer<QTimer> timer;
    bool answered = false;
    void stopTimer() {
      if (timer) {
        timer->stop();
        // Deferred deletion is needed here, as answer() may be running inside this timer's own
        // timeout handler. The timer has no parent, so this is also what frees it.
        timer->deleteLater();
      }
    }
    void answer(std::optional<QColor> color) {
      if (answered) return;
      // Set before done runs, so a late or repeated response is dropped: after a time-out has
      // answered with no colour, a colour that still arrives is ignored.
      answered = true;
      stopTimer();
      // A destroyed context reads as null through the QPointer; the request then counts as
      // answered but done is skipped.
      if (context && done) done(color);
    }
  };
  auto state = std::make_shared<State>();
  state->done = std::move(done);
  state->context = context;
  // The timer holds the request until the portal takes it; a backend that drops it cannot leave the caller
  // waiting.
  state->timer = new QTimer;
  state->timer->setSingleShot(true);
  QObject::connect(state->timer, &QTimer::timeout, state->timer, [state] { state->answer(std::nullopt); });
  state->timer->start(timeoutMs);
  QString parentWindow;
  if (parent && parent->window() && QGuiApplication::platformName() == QLatin1String("xcb")) {
    // The window id is written in hexadecimal without a prefix: 4194310 gives "x11:400006". On
    // other platforms the string stays empty and names no parent.
    parentWindow = QStringLiteral("x11:%1").arg(parent->window()->winId(), 0, 16);
  }
  ScreenColorPortal::Request request;
  request.started = [state] { state->stopTimer(); };
  request.finished = [state](uint response, const QVariantMap& results) {
    state->answer(response == 0 ? colorFromPortalResults(results) : std::nullopt);
  };
  // Comes last because the portal may call back immediately, and the state and its timer must be
  // complete by then.
  p->pickColor(parentWindow, std::move(request));
}

#include "ScreenColorSampler.moc"
