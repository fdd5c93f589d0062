#include "StartupWindowController.h"

#include "DesktopServices.h"
#include "DocumentController.h"
#include "Localized.h"
#include "NotificationCenter.h"
#include "WindowActivity.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

inline const QString MyDocumentController_RecentDocumentsChangedNotificationName_Startup =
    QStringLiteral("MyDocumentController_RecentDocumentsChangedNotificationName");

class StartupWindow : public QWidget {
 public:
  explicit StartupWindow(StartupWindowController* controller) : m_controller(controller) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    // The user closing the greeting with no document open ends the application.
    if (!m_controller->m_hidingOnPurpose && event->spontaneous() && DocumentController::sharedDocumentController() &&
        DocumentController::sharedDocumentController()->documents().isEmpty()) {
      QMetaObject::invokeMethod(qApp, [] { DocumentController::sharedDocumentController()->terminate(nullptr); }, Qt::QueuedConnection);
    }
  }

 private:
  StartupWindowController* m_controller;
};

StartupWindowController* StartupWindowController::sharedStartupWindowController() {
  static StartupWindowController* controller = new StartupWindowController();
  return controller;
}

StartupWindowController::StartupWindowController() {
  NotificationCenter::defaultCenter()->addObserver(MyDocumentController_RecentDocumentsChangedNotificationName_Startup, nullptr, this,
                                                   [this](const Notification&) { rebuildRecentDocuments(); });
}

void StartupWindowController::buildWindow() {
  auto* w = new StartupWindow(this);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->setObjectName(QStringLiteral("StartupWindow"));
  w->setWindowTitle(Localized("_StartupWindow_Title"));
  auto* layout = new QVBoxLayout(w);
  auto* title = new QLabel(QStringLiteral("Emblora"), w);
  QFont f = title->font();
  f.setPixelSize(40);
  f.setBold(true);
  title->setFont(f);
  layout->addWidget(title);
  auto* version = new QLabel(LocalizedFormat("_StartupWindow_Version", QCoreApplication::applicationVersion()), w);
  layout->addWidget(version);

  layout->addWidget(new QLabel(Localized("_StartupWindow_RecentDocuments"), w));
  m_recentList = new QListWidget(w);
  m_recentList->setObjectName(QStringLiteral("RecentDocuments"));
  connect(m_recentList, &QListWidget::itemActivated, this, [this] { openRecentItem(); });
  layout->addWidget(m_recentList, 1);

  auto* buttons = new QHBoxLayout();
  auto* open = new QPushButton(Localized("_StartupWindow_Open"), w);
  auto* create = new QPushButton(Localized("_StartupWindow_New"), w);
  m_userGuideButton = new QPushButton(Localized("_StartupWindow_UserGuide"), w);
  auto* quit = new QPushButton(Localized("_StartupWindow_Quit"), w);
  create->setDefault(true);
  connect(open, &QPushButton::clicked, this, [] { DocumentController::sharedDocumentController()->openDocument(nullptr); });
  connect(create, &QPushButton::clicked, this, [] { DocumentController::sharedDocumentController()->newDocument(nullptr); });
  connect(m_userGuideButton, &QPushButton::clicked, this, [this] { openUserGuide(); });
  connect(quit, &QPushButton::clicked, this, [] { DocumentController::sharedDocumentController()->terminate(nullptr); });
  buttons->addWidget(m_userGuideButton);
  buttons->addStretch(1);
  buttons->addWidget(quit);
  buttons->addWidget(open);
  buttons->addWidget(create);
  layout->addLayout(buttons);
  w->resize(720, 480);
  WindowActivity::setRole(w, WindowActivity::Role::Main);
  m_window = w;
}

void StartupWindowController::show() {
  if (!m_window) buildWindow();
  m_userGuideButton->setVisible(!userGuidePath().isEmpty());
  rebuildRecentDocuments();
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

void StartupWindowController::hide() {
  if (!m_window) return;
  m_hidingOnPurpose = true;
  m_window->close();
  m_hidingOnPurpose = false;
}

bool StartupWindowController::isVisible() const { return m_window && m_window->isVisible(); }

void StartupWindowController::rebuildRecentDocuments() {
  if (!m_recentList) return;
  m_recentList->clear();
  auto* controller = DocumentController::sharedDocumentController();
  if (!controller) return;
  for (const QUrl& url : controller->recentDocumentURLs()) {
    const QFileInfo info(url.toLocalFile());
    if (!info.exists()) continue;  // missing files stay in the list but are not offered
    auto* item = new QListWidgetItem(controller->titleForRecentDocumentURL(url, false), m_recentList);
    item->setToolTip(info.absoluteFilePath());
    item->setData(Qt::UserRole, url);
  }
}

void StartupWindowController::openRecentItem() {
  QListWidgetItem* item = m_recentList->currentItem();
  if (!item) return;
  DocumentController::sharedDocumentController()->openDocumentShowingErrors(item->data(Qt::UserRole).toUrl());
}

QString StartupWindowController::userGuidePath() {
  const QString name = QStringLiteral("Emblora_") + Localized("_UserGuideName") + QStringLiteral(".pdf");
  for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::AppDataLocation, QStringLiteral("doc"), QStandardPaths::LocateDirectory)) {
    const QString path = dir + QLatin1Char('/') + name;
    if (QFileInfo(path).isFile()) return path;
  }
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/emblora/doc/") + name;
  return QFileInfo(beside).isFile() ? QFileInfo(beside).canonicalFilePath() : QString();
}

void StartupWindowController::openUserGuide(QObject*) {
  const QString path = userGuidePath();
  if (path.isEmpty()) return;
  DesktopServices::openExternalUrl(QUrl::fromLocalFile(path));
}
