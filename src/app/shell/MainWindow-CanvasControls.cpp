// The small controls around the canvas: the canvas button bar with its settings buttons, the zoom pop-up
// (fixed levels, the automatic fit and an extra entry for any other factor) and the render-mode pop-up.
#include "MainWindow.h"

#include "ButtonBar.h"
#include "CanvasView.h"
#include "CommandValidator.h"
#include "ECCanvasRootLayer.h"
#include "Localized.h"
#include "MyDocument.h"

#include <QComboBox>
#include <QLocale>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace {
// A black template image for the button bar, which tints it to the appearance.
QImage templateImage(const QString& name) {
  QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
  // 32 pixels at a ratio of 2 show as 16 by 16; an icon that cannot be loaded leaves the image
  // fully transparent.
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (renderer.isValid()) {
    QPainter p(&image);
    renderer.render(&p);
  }
  image.setDevicePixelRatio(2);
  return image;
}

constexpr int kZoomRole = Qt::UserRole;

// Shared by the zoom and render-mode pop-ups so they look alike. They take no focus, so using one
// leaves the keyboard with whatever had it before.
QComboBox* makeControlPopUp(QWidget* parent) {
  auto* popUp = new QComboBox(parent);
  popUp->setFocusPolicy(Qt::NoFocus);
  popUp->setMinimumWidth(64);
  popUp->setFixedHeight(22);
  QFont font = popUp->font();
  font.setPixelSize(11);
  popUp->setFont(font);
  return popUp;
}
}  // namespace

// Fills the bar with four settings buttons and the two pop-ups, then connects the canvas view's
// signals so that zoom and mode changes made elsewhere reach the pop-ups. Without a button bar
// nothing is set up, including those connections.
void MainWindow::initializeCanvasButtonBar() {
  if (!m_canvasButtonBar) return;
  struct Button {
    const char* identifier;
    const char* icon;
    const char* titleKey;
    void (MyDocument::*command)(QObject*);
  };
  const Button buttons[] = {{"CanvasSettings", "Canvas", "_Toolbar_Canvas", &MyDocument::canvas},
                            {"SnappingSettings", "Snapping", "_Toolbar_Snapping", &MyDocument::snapping},
                            {"GridSettings", "Grid", "_Toolbar_Grid", &MyDocument::grid},
                            {"LabelsSettings", "Labels", "_Toolbar_Labels", &MyDocument::labels}};
  for (const Button& b : buttons) {
    auto item = std::make_shared<ButtonBarItem>(QString::fromLatin1(b.identifier));
    item->setIcon(templateImage(QString::fromLatin1(b.icon)));
    item->setTitle(Localized(b.titleKey));
    item->setAlignment(0);
    item->setTarget(myDocument());
    const auto command = b.command;
    QPointer<MainWindow> self(this);
    // The document is looked up at each click rather than captured, and the guarded pointer turns
    // a click into nothing once the window is gone. The pressed view goes along as the sender of
    // the command.
    item->setMouseUpAction([self, command](ButtonBarItemView* pressed) {
      if (MyDocument* doc = self ? self->myDocument() : nullptr) (doc->*command)(pressed);
    });
    m_canvasButtonBar->addItem(item);
  }
  // Sets the first enabled states at once; later ones follow whenever the validator reports.
  validateCanvasButtonBarItems();
  if (CommandValidator* validator = commandValidator())
    connect(validator, &CommandValidator::validated, this, &MainWindow::validateCanvasButtonBarItems, Qt::UniqueConnection);
  auto zoom = std::make_shared<ButtonBarItem>(QStringLiteral("Zoom"));
  zoom->setTitle(Localized("_Toolbar_Zoom"));
  // Asking for the custom view creates the pop-up on first use, so the item and later callers
  // share one widget.
  zoom->setCustomView(zoomPopupButton());
  zoom->setAlignment(2);
  m_canvasButtonBar->addItem(zoom);
  auto renderMode = std::make_shared<ButtonBarItem>(QStringLiteral("RenderMode"));
  renderMode->setTitle(Localized("_Toolbar_RenderMode"));
  renderMode->setCustomView(mainWindowRenderModePopupButton());
  renderMode->setAlignment(2);
  m_canvasButtonBar->addItem(renderMode);
  if (m_canvasView) {
    connect(m_canvasView, &CanvasView::canvasViewDidChangeZoomFactor, this, &MainWindow::canvasViewDidChangeZoomFactor);
    connect(m_canvasView, &CanvasView::autoAdjustZoomSizeToFitIfViewIsResizedChanged, this, &MainWindow::updateZoomPopUpMenu);
    connect(m_canvasView, &CanvasView::renderingModeChanged, this, [this] {
      updateRenderModeButton();
      updateTouchBarItemStates();
    });
  }
}

void MainWindow::validateCanvasButtonBarItems() {
  if (!m_canvasButtonBar || m_tornDown) return;
  MyDocument* doc = myDocument();
  for (const auto& item : m_canvasButtonBar->items()) {
    if (item->customView()) continue;  // the pop-ups are always available
    // Without a document the settings buttons are disabled; otherwise the document decides by the
    // item's identifier.
    item->setEnabled(doc && doc->validateToolbarItem(item->identifier()));
  }
}

// --- Zoom -------------------------------------------------------------------------------------------------------

QComboBox* MainWindow::zoomPopupButton() {
  if (!m_zoomPopupButton) {
    m_zoomPopupButton = makeControlPopUp(this);
    m_zoomPopupButton->setObjectName(QStringLiteral("zoomPopupButton"));
    m_zoomPopupButton->installEventFilter(this);
    // activated fires for a choice by the user and not for setCurrentIndex, so updateZoomPopUpMenu
    // can select an entry without setting the zoom again.
    connect(m_zoomPopupButton, qOverload<int>(&QComboBox::activated), this, [this] { zoomPopUpButtonChanged(m_zoomPopupButton); });
    menuForZoomPopUpButton(m_zoomPopupButton);
    updateZoomPopUpMenu();
  }
  return m_zoomPopupButton;
}

// Each entry's data is its zoom factor, with -1 marking the automatic fit. Separators carry no
// data, which is how the readers of this list tell them apart.
void MainWindow::menuForZoomPopUpButton(QComboBox* popUp) {
  popUp->clear();
  popUp->addItem(Localized("_MainWindow_AutoZoomFactor"), -1.0);
  popUp->insertSeparator(popUp->count());
  // Fixed titles: the levels read the same in every language.
  const std::pair<const char*, double> levels[] = {{"12,5 %", 0.125}, {"25 %", 0.25}, {"50 %", 0.5}, {"75 %", 0.75}, {nullptr, 0},
                                                   {"100 %", 1},      {nullptr, 0},  {"150 %", 1.5}, {"200 %", 2}, {"250 %", 2.5},
                                                   {"300 %", 3},      {"350 %", 3.5}, {"400 %", 4}, {"600 %", 6}, {"800 %", 8}};
  for (const auto& [title, factor] : levels) {
    if (!title) popUp->insertSeparator(popUp->count());
    else popUp->addItem(QString::fromUtf8(title), factor);
  }
}

// Rebuilds the list each time, which drops an extra entry left by an earlier factor, then selects
// the entry that fits the current state. The automatic entry comes first in the list, so with
// automatic fit on it is chosen even when the factor equals a fixed level. Without a layer the
// factor counts as 1, which selects 100 % unless automatic fit is on.
void MainWindow::updateZoomPopUpMenu() {
  if (!m_zoomPopupButton || m_tornDown) return;
  ECCanvasRootLayer* layer = canvasRootLayer();
  const double z = layer ? double(float(layer->zoomFactor())) : 1.0;
  const bool autoFit = m_canvasView && m_canvasView->autoAdjustZoomSizeToFitIfViewIsResized();
  QComboBox* popUp = m_zoomPopupButton;
  menuForZoomPopUpButton(popUp);
  for (int i = 0; i < popUp->count(); ++i) {
    const QVariant data = popUp->itemData(i, kZoomRole);
    if (!data.isValid()) continue;  // separators
    const double value = data.toDouble();
    // Factors come back through float from the layer: exact equality would miss most levels.
    if ((value > 0 && std::abs(value - z) < zoomFactorTolerance) || (autoFit && value < 0)) {
      popUp->setCurrentIndex(i);
      return;
    }
  }
  // Rounds to a tenth of a percent: 1.25 gives 125 and reads "125 %", while 0.3333 gives 33.3 and
  // keeps one decimal, written with the locale's decimal sign.
  const double percent = std::round(z * 1000.0) / 10.0;
  const QString number = percent == std::floor(percent) ? QLocale().toString(qint64(percent)) : QLocale().toString(percent, 'f', 1);
  popUp->insertSeparator(popUp->count());
  // The data holds the unrounded factor, so choosing this entry again sets that factor and not the
  // one in the title.
  popUp->addItem(number + QStringLiteral(" %"), z);
  popUp->setCurrentIndex(popUp->count() - 1);
}

void MainWindow::zoomPopUpButtonChanged(QObject* sender) {
  auto* popUp = qobject_cast<QComboBox*>(sender);
  if (!popUp || !m_canvasView) return;
  const QVariant data = popUp->currentData(kZoomRole);
  if (!data.isValid()) return;
  const double value = data.toDouble();
  if (value < 0) {
    m_canvasView->setAutoAdjustZoomSizeToFitIfViewIsResized(true);
  } else {
    // Automatic fit is switched off before the factor is set, so that a later resize of the view
    // does not replace the chosen level.
    m_canvasView->setAutoAdjustZoomSizeToFitIfViewIsResized(false);
    m_canvasView->setZoomFactor(float(value));
  }
  // Run directly as well as through the view's signals, so the list is right even if the choice
  // changed nothing in the view.
  updateZoomPopUpMenu();
}

void MainWindow::canvasViewDidChangeZoomFactor(CanvasView*) { updateZoomPopUpMenu(); }

// --- Render mode -------------------------------------------------------------------------------------------------

QComboBox* MainWindow::mainWindowRenderModePopupButton() {
  if (!m_renderModePopupButton) {
    m_renderModePopupButton = makeControlPopUp(this);
    m_renderModePopupButton->setObjectName(QStringLiteral("renderModePopupButton"));
    m_renderModePopupButton->installEventFilter(this);
    // The mode is stored as an int because updateRenderModeButton finds the entry by that same
    // value.
    for (ECRenderingMode mode : CanvasView::renderingModes())
      m_renderModePopupButton->addItem(Localized(CanvasView::renderingModeTitleKey(mode)), int(mode));
    m_renderModePopupButton->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_renderModePopupButton, qOverload<int>(&QComboBox::activated), this, [this] { setRenderMode(m_renderModePopupButton); });
    updateRenderModeButton();
  }
  return m_renderModePopupButton;
}

// A mode that has no entry leaves the selection as it is.
void MainWindow::updateRenderModeButton() {
  if (!m_renderModePopupButton || !m_canvasView) return;
  const int index = m_renderModePopupButton->findData(int(m_canvasView->renderingMode()));
  if (index >= 0 && index != m_renderModePopupButton->currentIndex()) m_renderModePopupButton->setCurrentIndex(index);
}

// Hands the sender on to the document, which applies the mode; without a document the choice has
// no effect here.
void MainWindow::setRenderMode(QObject* sender) {
  if (MyDocument* doc = myDocument()) doc->setRenderMode(sender);
}

// Switches between wireframe and full: from wireframe it goes to full, and from any other mode to
// wireframe. The pop-up is fetched first because its current entry tells which mode is on, and
// that creates it if it does not exist yet.
void MainWindow::toggleRenderMode(QObject*) {
  QComboBox* popUp = mainWindowRenderModePopupButton();
  if (!m_canvasView) return;
  const bool wireframe = popUp->currentData().toInt() == int(ECRenderingMode::Wireframe);
  m_canvasView->setRenderingMode(wireframe ? ECRenderingMode::Full : ECRenderingMode::Wireframe);
  // Has to come before the call below, which passes the pop-up as sender, so that it already shows
  // the new mode by then.
  updateRenderModeButton();
  setRenderMode(popUp);
}
