#pragma once
// Taking a colour from anywhere on the screen. On X11 the application samples live (it may grab the screen
// and follow the pointer); under Wayland only the desktop portal can pick, once, with its own look; other
// platforms cannot sample at all. Sampled colours are sRGB. Main thread only.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

/// The portal's colour pick, replaceable in tests. pickColor starts one request: started() when the portal
/// took it (the user is choosing now), then finished() with the portal's response code and results
/// ("color": three numbers 0…1). A backend that cannot reach a portal calls finished(2, {}) or nothing.
class ScreenColorPortal {
 public:
  struct Request {
    std::function<void()> started;
    std::function<void(uint response, const QVariantMap& results)> finished;
  };
  virtual ~ScreenColorPortal() = default;
  virtual void pickColor(const QString& parentWindow, Request request) = 0;
  /// The version of the portal's screenshot interface; 0 when there is none.
  virtual uint screenshotVersion() = 0;
};

class ScreenColorSampler {
 public:
  enum class Capability { None, Live, OneShot };

  /// Live in an X11 session, OneShot under Wayland (XWayland included) when the portal's screenshot
  /// interface is version 2 or later, None otherwise (the pipette is hidden).
  static Capability capability();
  /// Tests pin the answer; nullopt goes back to asking the session.
  static void setCapabilityForTesting(std::optional<Capability> capability);

  // --- Live -------------------------------------------------------------------------------------------------
  /// size device pixels of the screen starting at the global point (in points), whose first pixel is the
  /// one under pos. A null image when no screen holds pos or the screen cannot be read.
  static QImage grabAt(const QPoint& pos, const QSize& size = QSize(32, 32));
  /// The colour of the pixel at the global point; none when it cannot be read.
  static std::optional<QColor> colorAt(const QPoint& pos);

  // --- One shot ---------------------------------------------------------------------------------------------
  /// Asks the portal for one colour; done runs once with the colour, or with none when the user cancelled,
  /// the portal failed or did not take the request within timeoutMs. Nothing runs after context is gone.
  static void pickOnce(QWidget* parent, QObject* context, std::function<void(std::optional<QColor>)> done, int timeoutMs = 2000);
  /// The portal used by pickOnce (the session's desktop portal unless replaced); null restores it.
  static void setPortal(std::unique_ptr<ScreenColorPortal> portal);
  static ScreenColorPortal* portal();
  /// The colour of the portal's results, validated: three finite numbers, clamped into 0…1.
  static std::optional<QColor> colorFromPortalResults(const QVariantMap& results);
};
