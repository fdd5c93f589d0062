/*
 * Runs the greeting window: an animated title, the sections, and buttons for a new document,
 * opening, the user guide and quitting. One shared controller builds the window on the first
 * show() and keeps it, so hide() closes it without destroying it. The m_hidingOnPurpose flag tells
 * that close from the user's own, which leads to quit() when no document is open. Menus,
 * newsletter form and clock come from outside through static setters. After at least one counted
 * launch, show() also schedules the newsletter check, which runs two seconds later and may call
 * show() itself.
 */
#include "StartupWindowController.h"

#include "Alert.h"
#include "DelayedPerform.h"
#include "DesktopServices.h"
#include "DocumentController.h"
#include "ECAppearanceHelper.h"
#include "Localized.h"
#include "NotificationCenter.h"
#include "SheetPresenter.h"
#include "StartupSettings.h"
#include "StartupWindowControllerSectionContainerView.h"
#include "StartupWindowControllerSectionsContainerView.h"
#include "StartupWindowControllerTypographySuggestionsSectionContainerView.h"
#include "WindowActivity.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// In seconds, to compare with secsTo(): 180 * 86400 = 15552000.
constexpr qint64 kNewsletterInterval = 15552000;  // 180 days

// Kept outside the controller because its setter is static and may be called before a controller
// exists. The builder starts out empty, so addApplicationMenus() tests it before the call.
StartupWindowController::MenuBuilder& menuBuilder() {
  static StartupWindowController::MenuBuilder builder;
  return builder;
}
StartupWindowController::Newsletter& newsletter() {
  static StartupWindowController::Newsletter n;
  return n;
}
// The time source of the newsletter check. It is never empty, as setClock() puts the system clock
// back when given an empty function, so the check calls it untested.
std::function<QDateTime()>& newsletterClock() {
  static std::function<QDateTime()> c = [] { return QDateTime::currentDateTimeUtc(); };
  return c;
}

// Our artwork at twice its size in points, for sharp pictures on every screen.
QImage artwork(const QString& name) {
  QSvgRenderer svg(QStringLiteral(":/startup/%1.svg").arg(name));
  // A picture that cannot be loaded gives a null image, which has size 0 by 0 and so takes no room
  // in layoutLayers().
  if (!svg.isValid()) return {};
  // A 40 by 60 drawing becomes 80 by 120 pixels. The layers therefore use a contents scale of 2,
  // and layoutLayers() halves the image sizes to get points.
  QImage image(svg.defaultSize() * 2, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, which would show through wherever the drawing is
  // transparent.
  image.fill(Qt::transparent);
  QPainter p(&image);
  svg.render(&p);
  return image;
}

// The gap is added before its own letter, in points: -1 moves the first letter slightly left, and
// 22 sets the final 3 apart from the word.
struct Letter {
  const char* image;
  int gap;
};
const Letter kLetters[] = {{"StartupWindowLetters_E", -1}, {"StartupWindowLetters_m", 0}, {"StartupWindowLetters_b", 0},
                           {"StartupWindowLetters_l", 0},  {"StartupWindowLetters_o", 0}, {"StartupWindowLetters_r", 0},
                           {"StartupWindowLetters_a", 0},  {"StartupWindowLetters_3", 22}};
}  // namespace

// ---- the window ----

class StartupWindow : public QWidget {
 public:
  explicit StartupWindow(StartupWindowController* controller) : m_controller(controller) {
    NotificationCenter::defaultCenter()->addObserver(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr,
                                                     this, [this](const Notification&) { appearanceChanged(); });
    appearanceChanged();
  }
  ~StartupWindow() override { NotificationCenter::defaultCenter()->removeObserver(this); }
  void appearanceChanged() {
    setPalette(ECAppearanceHelper::sharedAppearanceHelper()->appearanceForGeneralTint());
    setAutoFillBackground(true);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    auto* controller = DocumentController::sharedDocumentController();
    // The user closing the greeting with no document open quits, asking first as Quit does.
    if (!m_controller->m_hidingOnPurpose && event->spontaneous() && controller && controller->documents().isEmpty()) {
      // The close is refused and quit() is queued, so terminating, or asking first, happens after
      // this handler has returned and with the window still there. The test for a spontaneous
      // event limits this to closes that come from the window system; a close() made in code goes
      // through.
      event->ignore();
      QMetaObject::invokeMethod(
          m_controller, [c = m_controller] { c->quit(nullptr); }, Qt::QueuedConnection);
      return;
    }
    QWidget::closeEvent(event);
  }

 private:
  StartupWindowController* m_controller;
};

// ---- title ----

StartupWindowControllerTopView::StartupWindowControllerTopView(QWidget* parent) : LayerHostWidget(parent) {
  LayerTransaction t;
  LayerTransaction::setDisableActions(true);
  rootLayer()->setPaintFunction([](QPainter& p, const QRectF& bounds) {
    const bool dark = ECAppearanceHelper::sharedAppearanceHelper()->generalTint() == 1;
    QLinearGradient g(bounds.topLeft(), bounds.bottomLeft());
    g.setColorAt(0, dark ? QColor::fromRgbF(0.05f, 0.025f, 0, 0.4f) : QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.4f));
    g.setColorAt(1, dark ? QColor::fromRgbF(0.1f, 0.05f, 0, 0.7f) : QColor::fromRgbF(0, 0, 0, 0.7f));
    p.fillRect(bounds, g);
  });
  m_background = new PaintLayer;
  m_background->setContents(artwork(QStringLiteral("StartupWindowBackground")));
  m_background->setContentsScale(2);
  m_background->setOpacity(0.5);
  rootLayer()->addSublayer(m_background);
  for (const Letter& letter : kLetters) {
    auto* layer = new PaintLayer;
    layer->setObjectName(QString::fromLatin1(letter.image));
    layer->setContents(artwork(QString::fromLatin1(letter.image)));
    layer->setContentsScale(2);
    // Anchored at the centre, so the scaling in animate() shrinks each letter towards its own
    // middle.
    layer->setAnchorPoint(QPointF(0.5, 0.5));
    rootLayer()->addSublayer(layer);
    m_letters << layer;
    // Runs parallel to m_letters: the same index must mean the same letter in both, as
    // layoutLayers() reads them together.
    m_gaps << letter.gap;
  }
  m_version = new PaintLayer;
  m_version->setOpacity(0.5);
  const QString text = QStringLiteral("Version ") + QCoreApplication::applicationVersion();
  m_version->setPaintFunction([text](QPainter& p, const QRectF& bounds) {
    QFont font;
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(bounds, Qt::AlignRight | Qt::AlignTop, text);
  });
  rootLayer()->addSublayer(m_version);
  layoutLayers();
}

void StartupWindowControllerTopView::resizeEvent(QResizeEvent* event) {
  LayerHostWidget::resizeEvent(event);
  layoutLayers();
}

void StartupWindowControllerTopView::layoutLayers() {
  LayerTransaction t;
  LayerTransaction::setDisableActions(true);
  const QRectF b(0, 0, width(), std::max(0, height() - 24));  // y down: 24 points off the bottom
  const QSizeF backgroundSize = QSizeF(m_background->contents().size()) / 2;
  m_background->setAnchorPoint({0, 0});
  // Centred at its own size and not stretched: a 1000 point wide picture in an 880 wide view
  // starts at 440 - 500 = -60, so both sides are cut off equally.
  m_background->setFrame(
      QRectF(b.center() - QPointF(backgroundSize.width() / 2, backgroundSize.height() / 2), backgroundSize));
  // The row is measured first and placed in a second pass, since its start depends on its whole
  // width. Eight letters of 40 points with the gaps -1 and 22 make 320 + 21 = 341.
  int rowWidth = 0;
  for (int i = 0; i < m_letters.size(); ++i)
    rowWidth = int(rowWidth + m_gaps[i] + m_letters[i]->contents().width() / 2.0);
  // An integer division drops the half: a row of 341 in an 880 wide view starts at 0 - 170 + 440 =
  // 270, and the gap of -1 then puts the first letter at 269.
  double x = b.x() - rowWidth / 2 + b.width() / 2;
  const double y0 = b.y() + 5 + b.height() / 2;
  for (int i = 0; i < m_letters.size(); ++i) {
    const QSize image = m_letters[i]->contents().size();
    x += m_gaps[i];
    // Half the pixel size is the letter's size in points, so a quarter of the pixel height is half
    // the letter, which centres it on y0. Letters of different heights thus share a middle line,
    // not a base line.
    m_letters[i]->setFrame(QRectF(x, y0 - image.height() / 4.0, image.width() / 2.0, image.height() / 2.0));
    x += image.width() / 2.0;
  }
  QFont font;
  font.setPixelSize(9);
  const QFontMetrics metrics(font);
  // Text and font size must match those of the paint function set in the constructor, or the
  // measured frame would no longer fit what is drawn in it.
  const QString text = QStringLiteral("Version ") + QCoreApplication::applicationVersion();
  const QSize label(metrics.horizontalAdvance(text) + 2, metrics.height());
  m_version->setAnchorPoint({0, 0});
  m_version->setFrame(QRectF(width() - 8 - label.width(), 6, label.width(), label.height()));
}

void StartupWindowControllerTopView::animate() {
  LayerAnimation fade;
  fade.property = "opacity";
  fade.from = 0.0;
  fade.to = 0.5;
  fade.duration = 2;
  fade.beginTime = 2;
  fade.keepsFinalValue = true;
  // Animations left from an earlier show are removed, so the title plays from its start each time.
  m_background->removeAllAnimations();
  m_background->addAnimation(QStringLiteral("fadeAnimation"), fade);
  const int n = int(m_letters.size());
  for (int k = 0; k < n; ++k) {
    PaintLayer* letter = m_letters[k];
    letter->removeAllAnimations();
    LayerAnimation opacity;
    opacity.property = "opacity";
    opacity.from = 0.0;
    opacity.to = 1.0;
    opacity.duration = 1;
    // The letters follow each other an eighth of a second apart. With eight of them the last, k =
    // 7, begins at 0.5 + 0.875 = 1.375 seconds and ends at 2.375, shortly after the background has
    // begun to fade in at 2.
    opacity.beginTime = 0.5 + 0.125 * k;
    letter->addAnimation(QStringLiteral("fadeAnimation"), opacity);
    LayerAnimation scale;
    scale.property = "transform";
    // QTransform products apply from left to right, so the letter is scaled first and the shift is
    // not doubled. With n = 8 the shifts run from -80 for the first letter through 0 for k = 4 to
    // 60 for the last: the row starts spread out and closes up as it shrinks to normal size.
    scale.from = QVariant::fromValue(QTransform::fromScale(2, 2) * QTransform::fromTranslate((k - n / 2.0) * 20, 0));
    scale.to = QVariant::fromValue(QTransform());
    scale.duration = 1;
    scale.beginTime = opacity.beginTime;
    scale.timing = TimingFunction::EaseOut;
    letter->addAnimation(QStringLiteral("scaleAnimation"), scale);
  }
  LayerAnimation version;
  version.property = "opacity";
  version.from = 0.0;
  version.to = 0.5;
  version.duration = 5;
  version.keepsFinalValue = true;
  m_version->addAnimation(QStringLiteral("alphaValue"), version);
}

void StartupWindowControllerBottomView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool dark = ECAppearanceHelper::sharedAppearanceHelper()->generalTint() == 1;
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, dark ? QColor::fromRgbF(0, 0, 0, 0.1f) : QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.5f));
  g.setColorAt(1, dark ? QColor::fromRgbF(0, 0, 0, 0.25f) : QColor::fromRgbF(0, 0, 0, 0.5f));
  p.fillRect(rect(), g);
}

// ---- controller ----

StartupWindowController* StartupWindowController::sharedStartupWindowController() {
  // Nothing here deletes the object, so it is not torn down with the other statics at exit, when
  // the application object may already be gone.
  static StartupWindowController* controller = new StartupWindowController();
  return controller;
}

StartupWindowController::StartupWindowController() = default;

void StartupWindowController::setApplicationMenusBuilder(MenuBuilder builder) { menuBuilder() = std::move(builder); }

void StartupWindowController::addApplicationMenus(QWidget* window, QBoxLayout* layout) {
  // The preset window calls this as well. With no builder set, the window is left without menus.
  if (menuBuilder()) menuBuilder()(window, layout);
}

void StartupWindowController::setNewsletter(Newsletter n) { newsletter() = std::move(n); }

void StartupWindowController::setClock(std::function<QDateTime()> c) {
  newsletterClock() = c ? std::move(c) : [] { return QDateTime::currentDateTimeUtc(); };
}

void StartupWindowController::buildWindow() {
  auto* w = new StartupWindow(this);
  // hide() works by closing the window, which has to survive that to be shown again.
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->setObjectName(QStringLiteral("StartupWindow"));
  w->setMinimumSize(640, 560);
  w->resize(880, 720);
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Called before the title is added, because the layout stacks its contents in the order they
  // arrive.
  addApplicationMenus(w, layout);
  m_topView = new StartupWindowControllerTopView(w);
  m_topView->setFixedHeight(170);
  layout->addWidget(m_topView);
  m_sections = new StartupWindowControllerSectionsContainerView(w);
  // The title and the button row have fixed heights and only the sections have a stretch factor,
  // so they take up the extra height when the window grows.
  layout->addWidget(m_sections, 1);

  auto* bottom = new StartupWindowControllerBottomView(w);
  bottom->setFixedHeight(52);
  auto* buttons = new QHBoxLayout(bottom);
  buttons->setContentsMargins(16, 10, 16, 10);
  m_userGuideButton = new QPushButton(Localized("_StartupWindow_UserGuide"), bottom);
  m_userGuideButton->setObjectName(QStringLiteral("UserGuide"));
  auto* quitButton = new QPushButton(Localized("_StartupWindow_Quit"), bottom);
  quitButton->setObjectName(QStringLiteral("Quit"));
  auto* openButton = new QPushButton(Localized("_StartupWindow_Open"), bottom);
  openButton->setObjectName(QStringLiteral("Open"));
  auto* newButton = new QPushButton(Localized("_StartupWindow_New"), bottom);
  newButton->setObjectName(QStringLiteral("New"));
  newButton->setDefault(true);
  connect(openButton, &QPushButton::clicked, this, [this] { open(); });
  connect(newButton, &QPushButton::clicked, this, [this] { newDocument(); });
  connect(m_userGuideButton, &QPushButton::clicked, this, [this] { openUserGuide(); });
  connect(quitButton, &QPushButton::clicked, this, [this] { quit(); });
  buttons->addWidget(m_userGuideButton);
  buttons->addStretch(1);
  buttons->addWidget(quitButton);
  buttons->addWidget(openButton);
  buttons->addWidget(newButton);
  layout->addWidget(bottom);
  if (TouchBarStrip::isShownBySetting()) {
    auto* strip = new TouchBarStrip(w);
    strip->setTouchBar(touchBar());
    layout->addWidget(strip);
  }
  WindowActivity::setRole(w, WindowActivity::Role::Main);
  SheetPresenter::setPositioner(w, [](QDialog*, const QRect& proposed) { return positionSheet(proposed); });
  // Set at the end: show() and hide() take a non-null m_window to mean that the title, the
  // sections and the guide button exist too.
  m_window = w;
}

void StartupWindowController::show() {
  if (!m_window) buildWindow();
  // Read before the window is shown, so the title animation plays when the window appears and not
  // when a visible one is merely raised.
  const bool wasVisible = m_window->isVisible();
  if (!wasVisible) m_topView->animate();
  m_window->setWindowTitle(Localized("_StartupWindowController_TitleEmblora"));
  // Looked up on each show, so the button follows whether a guide for the current language is
  // installed.
  m_userGuideButton->setVisible(!userGuidePath().isEmpty());
  m_sections->restoreFrontSectionFromSettings();
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
  if (const QScreen* screen = m_window->screen()) {
    const int limit = screen->geometry().width() - 32;
    // The default width of 880 on an 800 wide screen is cut to 768. The window is then centred
    // again horizontally, while its height and vertical position stay.
    if (m_window->width() > limit) {
      m_window->resize(limit, m_window->height());
      const QRect available = screen->availableGeometry();
      m_window->move(available.center().x() - m_window->width() / 2, m_window->y());
    }
  }
  showNewsletterHint();
  m_sections->startQueryingImagesIfNecessary();
}

void StartupWindowController::hide() {
  if (!m_window) return;
  // close() runs closeEvent() before it returns, so the flag is needed only around this call. Left
  // set, it would keep the user's own close from quitting later.
  m_hidingOnPurpose = true;
  m_window->close();
  m_hidingOnPurpose = false;
}

bool StartupWindowController::isVisible() const { return m_window && m_window->isVisible(); }

void StartupWindowController::open(QObject*) { DocumentController::sharedDocumentController()->openDocument(nullptr); }

void StartupWindowController::newDocument(QObject*) {
  DocumentController::sharedDocumentController()->newDocument(nullptr);
}

void StartupWindowController::quit(QObject*) {
  // Quitting asks first only while the typography section is in front. The cast gives null for
  // another section, and m_sections is null until the window has been built.
  const bool wizardInFront =
      m_sections &&
      qobject_cast<StartupWindowControllerTypographySuggestionsSectionContainerView*>(m_sections->frontSectionView());
  if (!wizardInFront) {
    DocumentController::sharedDocumentController()->terminate(nullptr);
    return;
  }
  auto* alert = new Alert(this);
  alert->setMessageText(Localized("_StartupWindowController_ReallyQuitTypographyGeneratorMessageText"));
  alert->setInformativeText(Localized("_StartupWindowController_ReallyQuitTypographyGeneratorInformativeText"));
  alert->addButtonWithTitle(Localized("_Common_Quit"));
  alert->addButtonWithTitle(Localized("_Common_Cancel"), Alert::ButtonKind::Cancel);
  // Only the first button added, Quit, terminates; any other response leaves the window as it was.
  alert->beginSheetModalForWindow(m_window, [](int response) {
    if (response == Alert::FirstButtonReturn) DocumentController::sharedDocumentController()->terminate(nullptr);
  });
}

void StartupWindowController::showNewsletterHint() {
  // A count of another type (a text someone wrote) reads as none.
  if (StartupSettings::launchCount.integerValue() <= 0) return;
  DelayedPerform::perform(this, "delayedShowNewsletterHint", 2000, [this] { delayedShowNewsletterHint(); });
}

void StartupWindowController::delayedShowNewsletterHint() {
  const QDateTime last = StartupSettings::newsletterLastAskDate.dateValue();
  const QDateTime now = newsletterClock()();
  // An invalid date means the form was never offered. Exactly 15552000 seconds still counts as too
  // soon and 15552001 does not; a stored date in the future gives a negative difference and waits
  // as well.
  if (last.isValid() && last.secsTo(now) <= kNewsletterInterval) return;
  // Returns before the date is stored, so with no form set, or for someone already subscribed, the
  // question stays open for the next show.
  if (!newsletter().openAsSheet || (newsletter().hasAlreadySubscribed && newsletter().hasAlreadySubscribed())) return;
  // This schedules the check once more through showNewsletterHint(); the date stored below makes
  // that later run return early.
  show();
  newsletter().openAsSheet(m_window);
  StartupSettings::newsletterLastAskDate.set(now);
}

TouchBar* StartupWindowController::makeTouchBar() {
  auto* bar = new TouchBar;
  bar->setDelegate(this);
  bar->setDefaultItemIdentifiers({QStringLiteral("NewDocumentButton")});
  bar->setPrincipalItemIdentifier(QStringLiteral("NewDocumentButton"));
  return bar;
}

TouchBarItem* StartupWindowController::makeItemForIdentifier(TouchBar* bar, const QString& identifier) {
  // Must be the same identifier that makeTouchBar() lists, or the bar would have no button; other
  // identifiers yield no item.
  if (identifier != QLatin1String("NewDocumentButton")) return nullptr;
  auto* item = new TouchBarItem(identifier, TouchBarItem::Kind::Button, bar);
  item->setTitle(Localized("_TouchBar_NewDocumentButton"));
  item->setBezelColor(QColor(255, 149, 0));
  item->setAction([this](QObject*) { newDocument(); });
  return item;
}

QString StartupWindowController::userGuidePath() {
  // The middle part is localised, so each language can look for a file of its own.
  const QString name = QStringLiteral("Emblora_") + Localized("_UserGuideName") + QStringLiteral(".pdf");
  // locateAll() lists the user's own data folder before the system-wide ones, so a guide found
  // there wins.
  for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::AppDataLocation, QStringLiteral("doc"),
                                                      QStandardPaths::LocateDirectory)) {
    const QString path = dir + QLatin1Char('/') + name;
    if (QFileInfo(path).isFile()) return path;
  }
  // The fallback is relative to the program: run from /opt/x/bin it looks in
  // /opt/x/share/emblora/doc. The canonical path removes the ".." step, and an empty result means
  // there is no guide, which hides the button in show().
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/emblora/doc/") + name;
  return QFileInfo(beside).isFile() ? QFileInfo(beside).canonicalFilePath() : QString();
}

void StartupWindowController::openUserGuide(QObject*) {
  const QString path = userGuidePath();
  if (path.isEmpty()) return;
  DesktopServices::openExternalUrl(QUrl::fromLocalFile(path));
}
