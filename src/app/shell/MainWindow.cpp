#include "MainWindow.h"

#include "MenuBuilder.h"
#include "MyDocument.h"
#include "UserDefaults.h"

#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>

MainWindow::MainWindow(MyDocument* document) : m_document(document) {
  setObjectName(QStringLiteral("MainWindow"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* placeholder = new QLabel(this);
  placeholder->setObjectName(QStringLiteral("CanvasPlaceholder"));
  placeholder->setAlignment(Qt::AlignCenter);
  placeholder->setAutoFillBackground(true);
  setCentralWidget(placeholder);
  resize(1100, 760);
  buildMenus();
}

MainWindow::~MainWindow() { teardown(); }

MyDocument* MainWindow::myDocument() const { return qobject_cast<MyDocument*>(m_document.data()); }

void MainWindow::buildMenus() { MenuBuilder::buildDocumentWindowMenus(this, myDocument()); }

void MainWindow::setDocument(const ECRef<ECDocument>& document) { m_coreDocument = document; }

QString MainWindow::windowFrameKeyForFileName(const QString& fileName) { return fileName + QStringLiteral("MainWindowRect"); }

void MainWindow::restorePositionsWithFileName(const QString& fileName) {
  if (fileName.isEmpty()) return;
  const QString stored = UserDefaults::standardUserDefaults()->stringForKey(windowFrameKeyForFileName(fileName));
  // "{{x, y}, {w, h}}": the rectangle string form the setting has always used.
  static const QRegularExpression form(QStringLiteral("^\\{\\{(-?[0-9.]+), *(-?[0-9.]+)\\}, *\\{([0-9.]+), *([0-9.]+)\\}\\}$"));
  const auto m = form.match(stored.trimmed());
  if (!m.hasMatch()) return;
  QRect frame(int(m.captured(1).toDouble()), int(m.captured(2).toDouble()), int(m.captured(3).toDouble()), int(m.captured(4).toDouble()));
  if (frame.width() < 200 || frame.height() < 150) return;
  // Only a frame that still lies on a screen is taken; otherwise the window keeps its default place.
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect available = screen->availableGeometry();
    if (available.intersects(frame)) {
      frame.setSize(frame.size().boundedTo(available.size()));
      setGeometry(frame);
      return;
    }
  }
}

void MainWindow::savePositionsWithFileName(const QString& fileName) {
  if (fileName.isEmpty()) return;
  const QRect g = geometry();
  UserDefaults::standardUserDefaults()->setObject(
      QStringLiteral("{{%1, %2}, {%3, %4}}").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()), windowFrameKeyForFileName(fileName));
}

void MainWindow::documentIsDoneLoadingMainWindow() {}

void MainWindow::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  m_coreDocument.reset();
}

QString MainWindow::subViewPlacementKeyForPreferencesForSubViewClassName(const QString& className) {
  return QStringLiteral("SubViewPlacement_MainWindow_%1").arg(className);
}

int MainWindow::subViewPlacementForSubViewClassName(const QString& className) {
  const QString key = subViewPlacementKeyForPreferencesForSubViewClassName(className);
  UserDefaults* defaults = UserDefaults::standardUserDefaults();
  if (!defaults->contains(key)) return defaultSubViewPlacementForSubViewClassName(className);
  const qint64 value = defaults->integerForKey(key);
  return (value < 0 || value > 5) ? defaultSubViewPlacementForSubViewClassName(className) : int(value);
}

int MainWindow::defaultSubViewPlacementForSubViewClassName(const QString& className) {
  if (className == QLatin1String("StylePresetsContentView")) return 1;
  if (className == QLatin1String("InspectorContentView")) return 2;
  if (className == QLatin1String("StylesContentView")) return 5;
  return 0;
}

QStringList MainWindow::subViewPlacementPossibleClassNames() {
  return {QStringLiteral("LayersContentView"), QStringLiteral("InspectorContentView"), QStringLiteral("StylesContentView"),
          QStringLiteral("StylePresetsContentView")};
}

void MainWindow::setStandardSubViewPlacementValuesInPreferences() {
  UserDefaults* defaults = UserDefaults::standardUserDefaults();
  for (const QString& name : {QStringLiteral("LayersContentView"), QStringLiteral("StylePresetsContentView"),
                              QStringLiteral("InspectorContentView"), QStringLiteral("StylesContentView")}) {
    const QString key = subViewPlacementKeyForPreferencesForSubViewClassName(name);
    if (!defaults->contains(key)) defaults->setInteger(defaultSubViewPlacementForSubViewClassName(name), key);
  }
}
