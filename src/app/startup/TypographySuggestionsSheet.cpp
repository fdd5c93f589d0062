/*
 * Hosts the suggestions view in a sheet and carries the chosen result into the document. loadNib
 * builds the container that nibDidLoad then fills, so the two must run in that order. A selection
 * comes back through the delegate call, is copied, scaled and centred, and then goes into the
 * document either at once or after a question about the background. The document changes only in
 * insertIntoDocument, and the sheet closes after it.
 */
#include "TypographySuggestionsSheet.h"

#include "Alert.h"
#include "ECBackgroundObject.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"
#include "HostLayouts.h"
#include "Localized.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

TypographySuggestionsSheet::TypographySuggestionsSheet(const ECRef<ECObjectsContainer>& currentObjectsContainer,
                                                       QObject* parent)
    : BaseSheet(parent), m_currentObjectsContainer(currentObjectsContainer) {}

// The pointer is null if the view was already destroyed. After close() the teardown may run a
// second time here.
TypographySuggestionsSheet::~TypographySuggestionsSheet() {
  if (m_mainView) m_mainView->teardown();
}

QString TypographySuggestionsSheet::title() const { return Localized("_TypographySuggestionsSheet_Title"); }

// Slightly smaller than the parent window: a parent of 1200 by 800 gives 1198 by 732. Without a
// parent window the minimum size is used.
QSizeF TypographySuggestionsSheet::initialSize() const {
  const QWidget* parent = windowForSheet() ? windowForSheet()->window() : nullptr;
  if (!parent) return minSheetSize();
  return QSizeF(parent->width() - 2, parent->height() - 68);
}

bool TypographySuggestionsSheet::loadNib(QWidget* contentView) {
  auto* column = new QVBoxLayout(contentView);
  column->setContentsMargins(0, 0, 0, 12);
  m_containerView = new QWidget(contentView);
  m_containerView->setObjectName(QStringLiteral("containerView"));
  // The stretch factor gives the container all the height the button row doesn't need.
  column->addWidget(m_containerView, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(20, 0, 20, 0);
  buttons->addStretch(1);
  auto* cancel = new QPushButton(Localized("_Common_Cancel"), contentView);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  cancel->setAutoDefault(false);
  cancel->setFocusPolicy(Qt::NoFocus);  // Return belongs to the letter controls
  connect(cancel, &QPushButton::clicked, this, [this] { close(this); });
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  return true;
}

void TypographySuggestionsSheet::nibDidLoad() {
  BaseSheet::nibDidLoad();
  m_mainView = new TypographySuggestionsMainView(m_containerView);
  fillExactly(m_containerView, m_mainView);
  m_mainView->setDelegate(this);
  // The input comes last, when the view is already laid out and has its delegate.
  m_mainView->setInput(std::make_shared<ECObjectsContainerNameTypographySuggestionsGeneratorInput>());
}

void TypographySuggestionsSheet::close(QObject* sender) {
  if (m_mainView) m_mainView->teardown();
  BaseSheet::close(sender);
}

// The smaller of the two ratios wins, so the logo fits both ways and keeps its proportions. A
// canvas of 1000 by 800 and a logo of 350 by 700 give 700 / 350 = 2 and 560 / 700 = 0.8, so the
// factor is 0.8.
double TypographySuggestionsSheet::scaleForLogo(const QSizeF& canvas, const QRectF& logo) {
  if (logo.width() <= 0 || logo.height() <= 0) return 1;
  // 30 % of each side stays free: of the width across, of the height down.
  const double s = std::min((canvas.width() - 0.3 * canvas.width()) / logo.width(),
                            (canvas.height() - 0.3 * canvas.height()) / logo.height());
  return std::isfinite(s) && s > 0 ? s : 1;
}

void TypographySuggestionsSheet::placeLogoOnCanvas(ECBaseObject& logo, const QSizeF& canvas) {
  const QRectF r = logo.transformedMaskRectWithAdditionalTransformToApply(std::nullopt);
  const double s = scaleForLogo(canvas, r);
  if (s != 1 && !r.isEmpty()) logo.scaleByDelta(QSizeF(s, s));
  // Measured again because scaling changes the size and may shift the origin. With a canvas 1000
  // wide and a logo now 280 wide at x = 100, the move across is 360 - 100 = 260.
  const QRectF r2 = logo.transformedMaskRectWithAdditionalTransformToApply(std::nullopt);
  const QPointF delta((canvas.width() - r2.width()) * 0.5 - r2.x(), (canvas.height() - r2.height()) * 0.5 - r2.y());
  // A rectangle or canvas with a non-finite value would otherwise send the logo to a position it
  // can't be brought back from.
  if (std::isfinite(delta.x()) && std::isfinite(delta.y())) logo.moveByDelta(delta);
}

void TypographySuggestionsSheet::resultHasBeenSelectedForFurtherUse(const ECTypographyResultRef& result,
                                                                    TypographySuggestionsMainView*) {
  // One result per opening: a second click while the background question is open changes nothing.
  if (m_inserting || !isOpen()) return;
  insertResult(result);
}

// Works on copies, so the result shown in the wizard isn't altered by scaling or by being added to
// the document. Without a container or a logo nothing happens and the sheet stays open.
void TypographySuggestionsSheet::insertResult(const ECTypographyResultRef& result) {
  const ECRef<ECObjectsContainer> container = m_currentObjectsContainer;
  const ECBaseObjectRef logoSource = result ? result->logoRootObject() : nullptr;
  if (!container || !logoSource) return;
  const ECBaseObjectRef logo = logoSource->copyAs<ECBaseObject>();
  if (!logo) return;
  ECBaseObjectRef background;
  if (const ECRef<ECObjectsContainer> layout = result->resultObjectsContainer()) {
    const ECBaseObjectList found = layout->findObjectsOfClass(ECBackgroundObject::staticClassInfo());
    // When the result's layout holds several backgrounds, the last one in the list is taken.
    if (!found.isEmpty()) background = found.last()->copyAs<ECBaseObject>();
  }
  placeLogoOnCanvas(*logo, container->size());
  const bool documentHasBackground = !container->findObjectsOfClass(ECBackgroundObject::staticClassInfo()).isEmpty();
  // There is only something to ask when both sides have a background. Otherwise the logo goes in
  // directly, with the result's background if there is one.
  if (!background || !documentHasBackground) {
    insertIntoDocument(logo, background, false);
    return close(this);
  }
  // The question comes first, so that the logo and whatever the answer does to the backgrounds are one step
  // to undo.
  m_inserting = true;
  auto* alert = new Alert;
  alert->addButtonWithTitle(Localized("_TypographySuggestionsSheet_ReplaceCurrentBackground"));
  alert->addButtonWithTitle(Localized("_TypographySuggestionsSheet_KeepCurrentBackground"), Alert::ButtonKind::Cancel);
  alert->setMessageText(Localized("_TypographySuggestionsSheet_ReplaceBackground_Message"));
  alert->setInformativeText(Localized("_TypographySuggestionsSheet_ReplaceBackground_Informative"));
  // The callback may run after the sheet is gone, so it holds a guarded pointer. The logo and
  // background are captured by value, which keeps the copies alive until the answer.
  QPointer<TypographySuggestionsSheet> self = this;
  alert->beginSheetModalForWindow(sheet(), [self, logo, background](int response) {
    if (!self) return;  // the document went away with its sheet
    // Any answer but the first button passes no background, so the document's own ones stay and
    // only the logo is added.
    self->insertIntoDocument(logo, response == Alert::FirstButtonReturn ? background : nullptr, true);
    self->m_inserting = false;
    self->close(self);
  });
}

void TypographySuggestionsSheet::insertIntoDocument(const ECBaseObjectRef& logo, const ECBaseObjectRef& background,
                                                    bool replacingBackgrounds) {
  const ECRef<ECObjectsContainer> container = m_currentObjectsContainer;
  if (!container) return;
  // Collected before anything is added, so that the removal below can't take the new background
  // with it.
  const ECBaseObjectList documentBackgrounds = container->findObjectsOfClass(ECBackgroundObject::staticClassInfo());
  // Groups the changes until it goes out of scope, which covers the early return for a logo
  // without a background as well.
  ECUndoGroupGuard step(container->undoManager());
  container->addNewlyCreatedObject(logo);
  if (!background) return;
  if (replacingBackgrounds) container->removeObjects(documentBackgrounds);
  container->addNewlyCreatedObject(background);
  // The new background was added after the logo and has to go beneath it and everything else.
  container->sendToBack(background);
}
