/*
 * Edits a row of letters shown as boxes. Keys, mouse, clipboard and input methods set the caret
 * range first and then change the bound component, whose "letters" notice returns through
 * lettersChanged to rebuild and lay out the layers. The depth counted by OwnEdit separates these
 * notices from changes made elsewhere, which drop the composition and send the caret to the end.
 * Ranges count letters while input methods count text units, so two helpers translate between
 * them. Nothing can be edited until setInputComponent has bound a component.
 */
#include "TypographySuggestionsInputComponentControl.h"

#include "Alert.h"
#include "ECAppearanceHelper.h"
#include "HostLayouts.h"
#include "Localized.h"
#include "TypographySuggestionsInputComponentControlLayers.h"
#include "WidgetImages.h"
#include "WindowActivity.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

using LetterLayer = TypographySuggestionsInputComponentControlLetterLayer;
using InsertPointLayer = TypographySuggestionsInputComponentControlInsertPointLayer;

namespace {
// The borderless button that empties the control, drawn as a faint template image.
class RemoveEverythingButton : public QAbstractButton {
 public:
  explicit RemoveEverythingButton(QWidget* parent) : QAbstractButton(parent) {
    // A click must leave the focus with the control: updateButtons hides this button as soon as
    // the control is no longer the focus widget.
    setFocusPolicy(Qt::NoFocus);
    // Without its own cursor the button would inherit the control's I-beam.
    setCursor(Qt::ArrowCursor);
    setObjectName(QStringLiteral("removeEverythingButton"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(isDown() ? 0.6 : 0.3);
    const QIcon icon =
        WidgetImages::iconNamed(QStringLiteral("TypographySuggestionsRemoveButton"), size(), devicePixelRatioF(), true);
    icon.paint(&p, rect());
  }
};

// Guards one edit of our own, so that the letters' change notices are not taken for someone else's.
class OwnEdit {
 public:
  // A depth rather than a flag, so that guards may nest: the inner one's end does not yet make the
  // edit count as foreign. The counter is held by reference and must outlive the guard.
  explicit OwnEdit(int& depth) : m_depth(depth) { ++m_depth; }
  ~OwnEdit() { --m_depth; }
  OwnEdit(const OwnEdit&) = delete;
  OwnEdit& operator=(const OwnEdit&) = delete;

 private:
  int& m_depth;
};

bool clipboardHasText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasText() && !data->text().isEmpty();
}
}  // namespace

TypographySuggestionsInputComponentControl::TypographySuggestionsInputComponentControl(QWidget* parent)
    : LayerHostWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Without this attribute Qt delivers no input method events to the widget.
  setAttribute(Qt::WA_InputMethodEnabled);
  setCursor(Qt::IBeamCursor);
  rootLayer()->setPaintFunction([this](QPainter& p, const QRectF& bounds) { drawControl(p, bounds); });
  m_tintObservation = ECNotificationObservation(ECAppearanceHelper_GeneralTintDidChangeNotificationName, nullptr, this,
                                                [this](const ECNotification&) { appearanceChanged(); });
  m_windowStateConnection =
      connect(WindowActivity::instance(), &WindowActivity::mainWindowChanged, this, [this] { windowStateDidChange(); });
  initButtons();
}

TypographySuggestionsInputComponentControl::~TypographySuggestionsInputComponentControl() { teardown(); }

// Also called by the destructor, so it has to stand a second call: pointers are nulled and lists
// cleared as it goes. Afterwards the component is null, which the editing methods check before
// they do anything.
void TypographySuggestionsInputComponentControl::teardown() {
  m_delegate = nullptr;
  teardownButtons();
  m_tintObservation.reset();
  disconnect(m_windowStateConnection);
  disconnect(m_screenConnection);
  delete m_insertPointLayer;
  m_insertPointLayer = nullptr;
  qDeleteAll(m_letterLayers);
  m_letterLayers.clear();
  m_placeholder.clear();
  m_lettersObservation = ECObservation();
  m_component.reset();
  m_hasMarkedRange = false;
}

// --- Binding -------------------------------------------------------------------------------------------------

void TypographySuggestionsInputComponentControl::setInputComponent(const ECTypographyComponentRef& component) {
  // The old observation goes before the component is replaced, so a notice from the former
  // component cannot arrive while the new one is being set up.
  m_lettersObservation = ECObservation();
  m_component = component;
  if (m_component) {
    m_lettersObservation =
        ECObservation(m_component, QStringLiteral("letters"),
                      [this](ECObject*, const QString&, const QVariant&, const QVariant&) { lettersChanged(); });
  }
  // A caret from another component means nothing here.
  m_hasMarkedRange = false;
  // letterCount() already reads the new component here: a focused control gets its caret behind
  // the last letter, an unfocused one gets none until focusChangeSettled supplies it.
  m_insertPointRange = isFirstResponder() ? TypographyLetterRange{letterCount(), 0} : TypographyLetterRange{};
  // Makes the next refresh count as the first one, so the new component's letters appear in place
  // without animation.
  m_hasBeenUpdatedBefore = false;
  updateLayerLetters();
  updateButtons();
  layoutButtons();
}

void TypographySuggestionsInputComponentControl::setPlaceholderStringIfNoCharactersArePresent(const QString& text) {
  m_placeholder = text;
  rootLayer()->setNeedsDisplay();
}

void TypographySuggestionsInputComponentControl::lettersChanged() {
  // Tells insertText and setMarkedText that a refresh has already run during their edit, so they
  // need not run another.
  if (m_editing) m_lettersChangedDuringEdit = true;
  if (!m_editing) {
    // Someone else changed the letters: what the range and the composition pointed at is gone.
    m_hasMarkedRange = false;
    // A control without a caret stays without one; otherwise it moves behind the last letter.
    if (!m_insertPointRange.isNotFound()) m_insertPointRange = {letterCount(), 0};
  }
  updateLayerLetters();
  updateButtons();
  layoutButtons();
}

int TypographySuggestionsInputComponentControl::letterCount() const {
  return m_component ? m_component->letterCount() : 0;
}

// The stored range may be older than the letters, so it is cut to them on reading: {4, 3} over
// five letters gives {4, 1}. A range that is not found stays so; callers that need a position then
// take the end.
TypographyLetterRange TypographySuggestionsInputComponentControl::insertPointRange() const {
  if (m_insertPointRange.isNotFound()) return {};
  const int n = letterCount();
  const int location = std::clamp(m_insertPointRange.location, 0, n);
  return {location, std::clamp(m_insertPointRange.length, 0, n - location)};
}

void TypographySuggestionsInputComponentControl::setInsertPointRange(const TypographyLetterRange& range) {
  m_insertPointRange = range;
  // Reading the range back through the getter stores it already clamped.
  m_insertPointRange = insertPointRange();
  updateLayerLetters();
}

// Cut to the present letters in the same way as insertPointRange, and not found while nothing is
// being composed.
TypographyLetterRange TypographySuggestionsInputComponentControl::markedRange() const {
  if (!m_hasMarkedRange) return {};
  const int n = letterCount();
  const int location = std::clamp(m_markedRange.location, 0, n);
  return {location, std::clamp(m_markedRange.length, 0, n - location)};
}

// Asks the window for its focus widget instead of using hasFocus(), so the answer stays true while
// the window itself is inactive. The caret then remains and only its active state changes.
bool TypographySuggestionsInputComponentControl::isFirstResponder() const {
  const QWidget* w = window();
  return w && w->focusWidget() == this;
}

bool TypographySuggestionsInputComponentControl::showsPlaceholder() const {
  return letterCount() == 0 && !m_placeholder.isEmpty() && !isFirstResponder();
}

qreal TypographySuggestionsInputComponentControl::backingScaleFactor() const {
  return WindowActivity::backingScaleFactorIfAvailable(this);
}

// --- Window, appearance, focus -------------------------------------------------------------------------------

void TypographySuggestionsInputComponentControl::showEvent(QShowEvent* event) {
  LayerHostWidget::showEvent(event);
  disconnect(m_screenConnection);
  if (QWindow* handle = window()->windowHandle())
    m_screenConnection = connect(handle, &QWindow::screenChanged, this, [this] { backingPropertiesChanged(); });
  updateLayerLetters();
}

void TypographySuggestionsInputComponentControl::changeEvent(QEvent* event) {
  LayerHostWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) windowStateDidChange();
}

// Runs a full refresh because the caret layer is told about the window's active state in
// layoutLayerLetters.
void TypographySuggestionsInputComponentControl::windowStateDidChange() {
  if (m_component) updateLayerLetters();
}

// After a move to another screen the layers' pictures have the wrong resolution. The scale is set
// before each redraw, since the redraw is meant to use it.
void TypographySuggestionsInputComponentControl::backingPropertiesChanged() {
  const qreal scale = backingScaleFactor();
  for (LetterLayer* layer : std::as_const(m_letterLayers)) {
    layer->setContentsScale(scale);
    layer->redraw();
  }
  if (m_insertPointLayer) {
    m_insertPointLayer->setContentsScale(scale);
    m_insertPointLayer->updateShadow();
  }
  rootLayer()->setNeedsDisplay();
}

// The cached band needs no reset here: its key holds the tint, so the next drawing finds the
// difference and renders it again.
void TypographySuggestionsInputComponentControl::appearanceChanged() {
  for (LetterLayer* layer : std::as_const(m_letterLayers)) layer->updateShadow();
  rootLayer()->setNeedsDisplay();
  if (m_removeButton) m_removeButton->update();
}

void TypographySuggestionsInputComponentControl::focusInEvent(QFocusEvent* event) {
  LayerHostWidget::focusInEvent(event);
  // The zero timer runs once control is back in the event loop. Having the control as its context
  // cancels the call if the control is destroyed first.
  QTimer::singleShot(0, this, [this] { focusChangeSettled(); });
}

void TypographySuggestionsInputComponentControl::focusOutEvent(QFocusEvent* event) {
  LayerHostWidget::focusOutEvent(event);
  QTimer::singleShot(0, this, [this] { focusChangeSettled(); });
}

// The refresh reads the focus once the change has settled: the caret and the remove button exist only
// while the control is its window's focus widget.
void TypographySuggestionsInputComponentControl::focusChangeSettled() {
  if (!m_component) return;
  // Only a missing range is filled in. A caret just placed by a mouse press, or one kept from
  // before the focus was lost, stays where it is.
  if (isFirstResponder() && m_insertPointRange.isNotFound()) m_insertPointRange = {letterCount(), 0};
  updateLayerLetters();
  updateButtons();
  layoutButtons();
  rootLayer()->setNeedsDisplay();
}

void TypographySuggestionsInputComponentControl::resizeEvent(QResizeEvent* event) {
  LayerHostWidget::resizeEvent(event);
  // Boxes follow the new size at once; with actions enabled they would trail behind the window's
  // edge.
  LayerTransaction transaction;
  LayerTransaction::setDisableActions(true);
  layoutLayerLetters();
  layoutButtons();
}

// --- Layers --------------------------------------------------------------------------------------------------

void TypographySuggestionsInputComponentControl::updateLayerLetters() {
  LayerTransaction transaction;
  if (!m_hasBeenUpdatedBefore) LayerTransaction::setDisableActions(true);
  const bool hadLetters = !m_letterLayers.isEmpty();
  const QList<ECTypographyLetterRef> letters = m_component ? m_component->letters() : QList<ECTypographyLetterRef>();
  // Letters keep their boxes by identity; the list is rebuilt in letter order.
  QHash<const ECObject*, LetterLayer*> byLetter;
  for (LetterLayer* layer : std::as_const(m_letterLayers)) byLetter.insert(layer->letter().get(), layer);
  QList<LetterLayer*> kept;
  kept.reserve(letters.size());
  for (const ECTypographyLetterRef& letter : letters) {
    // take() empties the table as letters are matched, so what remains in it has left the
    // component. Going from A B C to A C D, the layers of A and C are reused, D gets a new one and
    // B's is left over for deletion.
    LetterLayer* layer = byLetter.take(letter.get());
    if (!layer) {
      // The flag is false during the first refresh, so a layer can tell a letter added later from
      // one that was there at the start. The layer joins the root only in layoutLayerLetters, once
      // it has a frame.
      layer = new LetterLayer(letter, m_hasBeenUpdatedBefore);
      layer->setContentsScale(backingScaleFactor());
    }
    kept.append(layer);
  }
  for (LetterLayer* gone : std::as_const(byLetter)) {
    gone->removeFromSuperlayer();
    delete gone;
  }
  m_letterLayers = kept;

  // The caret needs the focus, a range and a component; losing one of them deletes its layer in
  // the branch below.
  const bool wantsCaret = isFirstResponder() && !m_insertPointRange.isNotFound() && m_component;
  if (wantsCaret && !m_insertPointLayer) {
    m_insertPointLayer = new InsertPointLayer;
    m_insertPointLayer->setContentsScale(backingScaleFactor());
    // An inner transaction without actions, so the caret layer itself appears at once even when
    // the letters around it are animated.
    LayerTransaction quiet;
    LayerTransaction::setDisableActions(true);
    rootLayer()->addSublayer(m_insertPointLayer, 0);  // behind the boxes
  } else if (!wantsCaret && m_insertPointLayer) {
    m_insertPointLayer->removeFromSuperlayer();
    delete m_insertPointLayer;
    m_insertPointLayer = nullptr;
  }
  layoutLayerLetters();
  const bool hasLetters = !m_letterLayers.isEmpty();
  // The root layer draws the placeholder, which depends on whether there are letters, so it is
  // repainted only when that changes.
  if (hadLetters != hasLetters) rootLayer()->setNeedsDisplay();
  m_hasBeenUpdatedBefore = true;
}

// Centres the boxes in a row whose bottom is 8 above the control's. Their width is the smaller of
// an equal share of the width less 100 and 0.7 of the height. With a 500 by 100 control and ten
// letters the share is 40: boxes are 40 by 50, start at x 50 and have their top at 42. With two
// letters the share would be 200, so the height limits them to 70 by 87.
void TypographySuggestionsInputComponentControl::layoutLayerLetters() {
  const int W = width(), H = height();
  const int n = int(m_letterLayers.size());
  // A control narrower than the margins has no room for boxes at all.
  const int w = n > 0 ? std::max(0, std::min(int((W - 100.0) / n), int(0.7 * H))) : 0;
  // Without boxes the caret still needs a height: 0.875 of the control's, which is what the
  // largest box would get, as 0.7 times 1.25 is 0.875.
  const int h = w > 0 ? int(1.25 * w) : int(0.875 * H);
  const int x0 = int((W - double(n) * w) * 0.5);
  const qreal scale = backingScaleFactor();
  for (int i = 0; i < n; ++i) {
    LetterLayer* layer = m_letterLayers[i];
    layer->setContentsScale(scale);
    layer->setFrame(QRectF(x0 + i * w, H - 8 - h, w, h));
    // A new layer joins the root after its frame is set, so it does not start from an empty one;
    // orderedIn() follows once it has a superlayer. Layers that were kept skip this.
    if (!layer->superlayer()) {
      rootLayer()->addSublayer(layer);
      layer->orderedIn();
    }
    layer->redraw();
  }
  if (m_insertPointLayer) {
    const TypographyLetterRange range = insertPointRange();
    const int location = range.isNotFound() ? n : range.location;
    // The caret is 4 wide and centred on the border between two boxes; a selection reaches 2
    // beyond its boxes on both sides. With boxes of 40 starting at 50, the range {2, 3} gives x
    // 128 and width 124.
    m_insertPointLayer->setFrame(QRectF(x0 + location * w - 2, H - 8 - h, w * range.length + 4, h));
    m_insertPointLayer->setIsRangeSelection(range.length != 0);
    m_insertPointLayer->setWindowIsActive(WindowActivity::windowIsInActiveState(this));
    m_insertPointLayer->updateColor();
    m_insertPointLayer->updateAnimation();
    m_insertPointLayer->updateShadowIfResized();
  }
  // updateInsertPointForMouseFromPoint turns a mouse position into a letter index with this start
  // and width, so they must match the frames just set.
  m_letterXStart = x0;
  m_letterXEnd = x0 + double(n) * w;
  m_letterWidth = w;
}

// --- Remove button -------------------------------------------------------------------------------------------

void TypographySuggestionsInputComponentControl::initButtons() {
  m_removeButton = new RemoveEverythingButton(this);
  connect(m_removeButton, &QAbstractButton::clicked, this, [this] { removeAllLetters(m_removeButton); });
  m_removeButton->hide();
  // 40 from the right edge, a little below the middle, whether shown yet or not.
  auto* frames = dynamic_cast<ExactFrameLayout*>(layout());
  // A layout of this kind that is already installed is reused, since a widget can have only one.
  if (!frames) frames = new ExactFrameLayout(this);
  frames->addWidget(m_removeButton,
                    [](const QRect& b) { return QRect(b.width() - 40, int(b.height() * 0.5 - 8), 24, 24); });
}

void TypographySuggestionsInputComponentControl::teardownButtons() {
  delete m_removeButton;
  m_removeButton = nullptr;
}

// Clearing is offered only to a focused control with letters. Both conditions change at different
// times, so this is called after letter changes as well as after focus changes.
void TypographySuggestionsInputComponentControl::updateButtons() {
  if (m_removeButton) m_removeButton->setVisible(m_component && m_component->hasAnyLetters() && isFirstResponder());
}

void TypographySuggestionsInputComponentControl::layoutButtons() {
  // Applies the frame rule directly instead of waiting for Qt's next layout pass.
  if (m_removeButton && layout()) layout()->setGeometry(rect());
}

// --- Drawing -------------------------------------------------------------------------------------------------

void TypographySuggestionsInputComponentControl::drawControl(QPainter& p, const QRectF& bounds) const {
  const qreal W = bounds.width(), H = bounds.height();
  if (W <= 0 || H <= 0) return;
  const qreal scale = backingScaleFactor();
  const int tint = ECAppearanceHelper::sharedAppearanceHelper()->generalTint();
  const int Y = int(H - 1);
  // The shadow band and the base line, faded out towards both ends; drawn again only when its look changes.
  const BandKey key{QSizeF(W, H), scale, tint};
  if (!(key == m_bandKey) || m_band.isNull()) {
    m_bandKey = key;
    // Sized in device pixels and rounded up: a width of 300 at scale 2 gives 600 by 64. The
    // painter is scaled to match, so the code below works in the control's units with the band's
    // top as zero.
    m_band = QImage(QSize(int(std::ceil(W * scale)), int(std::ceil(32 * scale))), QImage::Format_ARGB32_Premultiplied);
    m_band.fill(Qt::transparent);
    QPainter b(&m_band);
    b.setRenderHint(QPainter::Antialiasing);
    b.scale(scale, scale);
    const qreal top = Y - 32;
    // Runs upwards, from the darkest shade at the base line to clear at the band's top.
    QLinearGradient shade(QPointF(0, (scale == 2 ? Y - 0.5 : Y) - top), QPointF(0, 0));
    shade.setColorAt(0, QColor(0, 0, 0, int(255 * (tint == 0 ? 0.2 : 0.075))));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    b.fillRect(QRectF(0, 0, W, 32), shade);
    // Puts the line's centre in the middle of a device pixel row, so that it stays sharp. At scale
    // 1 this is 31.5 with a pen of 1; at scale 2 it is 31.25 with a pen of 0.5, which covers the
    // row from 31 to 31.5.
    const qreal lineY = Y - 0.5 * scale + (scale == 2 ? 0.25 : 0) - top;
    QPen line(QColor(255, 255, 255, int(255 * (tint == 0 ? 0.2 : 1.0))), 1 / scale);
    line.setCapStyle(Qt::FlatCap);
    b.setPen(line);
    b.drawLine(QPointF(0, lineY), QPointF(W, lineY));
    if (W > 0) {
      QLinearGradient fade(QPointF(0, 0), QPointF(W, 0));
      // The mask is clear up to 16 from either end and full from 48 inwards: for a width of 200
      // the stops are 0.08, 0.24, 0.76 and 0.92. The clamps keep the stops of a very narrow
      // control within 0 to 1, the range a gradient accepts.
      fade.setColorAt(std::clamp(16 / W, 0.0, 1.0), QColor(0, 0, 0, 0));
      fade.setColorAt(std::clamp(48 / W, 0.0, 1.0), QColor(0, 0, 0, 255));
      fade.setColorAt(std::clamp((W - 48) / W, 0.0, 1.0), QColor(0, 0, 0, 255));
      fade.setColorAt(std::clamp((W - 16) / W, 0.0, 1.0), QColor(0, 0, 0, 0));
      // This mode keeps what is already drawn, multiplied by the mask's alpha, so shade and line
      // fade together. The mask's black does not show.
      b.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      b.fillRect(QRectF(0, 0, W, 32), fade);
    }
  }
  p.drawImage(QRectF(bounds.x(), bounds.y() + Y - 32, W, 32), m_band);

  if (showsPlaceholder()) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    // Leaves 16 free on both sides; longer text is shortened with an ellipsis, and shorter text is
    // centred in this room.
    const qreal room = W - 32;
    const QString text = metrics.elidedText(m_placeholder, Qt::ElideRight, room);
    p.setFont(font);
    p.setPen(ECAppearanceHelper::sharedAppearanceHelper()->opaqueSecondaryLabelColor());
    // The rectangle's top is the text's base line.
    p.drawText(QPointF(bounds.x() + 16 + (room - metrics.horizontalAdvance(text)) / 2, bounds.y() + H - 12), text);
  }
}

// --- Mouse ---------------------------------------------------------------------------------------------------

void TypographySuggestionsInputComponentControl::updateInsertPointForMouseFromPoint(const QPointF& from,
                                                                                    const QPointF& to) {
  const int n = letterCount();
  auto index = [&](double x) {
    // Without boxes there is nothing to hit, so the caret goes to the end.
    if (m_letterWidth <= 0) return n;
    // Rounds to the nearest border between boxes, not to the box under the mouse. With boxes of 40
    // starting at 50, x 100 gives 1.25 and so border 1, x 125 gives 1.875 and so border 2; a drag
    // between them selects {1, 1}.
    const int i = int(std::roundf(float((x - m_letterXStart) / m_letterWidth)));
    return std::clamp(i, 0, n);
  };
  const int lo = index(std::min(from.x(), to.x()));
  const int hi = index(std::max(from.x(), to.x()));
  m_insertPointRange = {lo, hi - lo};
  updateLayerLetters();
}

void TypographySuggestionsInputComponentControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return LayerHostWidget::mousePressEvent(event);
  m_mouseDownPoint = event->position();
  // The focus comes first, because the refresh that follows creates the caret layer only for the
  // window's focus widget.
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  updateInsertPointForMouseFromPoint(m_mouseDownPoint, m_mouseDownPoint);
}

void TypographySuggestionsInputComponentControl::mouseMoveEvent(QMouseEvent* event) {
  // A null press point means that no drag is under way, as after a double click.
  if (!(event->buttons() & Qt::LeftButton) || m_mouseDownPoint.isNull()) return;
  updateInsertPointForMouseFromPoint(m_mouseDownPoint, event->position());
}

void TypographySuggestionsInputComponentControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_mouseDownPoint.isNull()) return;
  updateInsertPointForMouseFromPoint(m_mouseDownPoint, event->position());
  m_mouseDownPoint = QPointF();
}

void TypographySuggestionsInputComponentControl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_mouseDownPoint = QPointF();  // the release that follows belongs to the double click
  selectAll();
}

void TypographySuggestionsInputComponentControl::contextMenuEvent(QContextMenuEvent* event) {
  auto* menu = new QMenu(this);
  // popup() returns at once, so the menu cannot be deleted at the end of this method and has to
  // delete itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto add = [&](const char* title, const char* action,
                 void (TypographySuggestionsInputComponentControl::*slot)(QObject*)) {
    QAction* item = menu->addAction(Localized(title));
    // Decided once, when the menu opens; an action the validation does not know is disabled.
    item->setEnabled(validateUserInterfaceItem(action, item).value_or(false));
    connect(item, &QAction::triggered, this, [this, slot] { (this->*slot)(this); });
  };
  add("_Menu_Cut", "cut", &TypographySuggestionsInputComponentControl::cut);
  add("_Menu_Copy", "copy", &TypographySuggestionsInputComponentControl::copy);
  add("_Menu_Paste", "paste", &TypographySuggestionsInputComponentControl::paste);
  // This entry is enabled only with a selection, and deleteBackward then removes just that
  // selection, not the letter before it.
  add("_Menu_Delete", "delete", &TypographySuggestionsInputComponentControl::performDelete);
  menu->addSeparator();
  add("_Menu_SelectAll", "selectAll", &TypographySuggestionsInputComponentControl::selectAll);
  menu->popup(event->globalPos());
}

// --- Keys ----------------------------------------------------------------------------------------------------

void TypographySuggestionsInputComponentControl::moveFocusTo(QWidget* view) {
  if (view) view->setFocus(Qt::TabFocusReason);
}

// Tab and Return go forward, with Shift they go back. True means the key is used up, even when
// there is no view to move to. Without a next view the delegate is told; without a previous one
// nothing happens.
bool TypographySuggestionsInputComponentControl::handleFocusKey(QKeyEvent* event) {
  const int key = event->key();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool returnKey = key == Qt::Key_Return || key == Qt::Key_Enter;
  if ((key == Qt::Key_Tab && !shift) || (returnKey && !shift)) {
    if (m_nextKeyView)
      moveFocusTo(m_nextKeyView);
    else if (m_delegate)
      m_delegate->typographySuggestionsInputComponentControlWantedToSelectNextFirstResponderButNonePresent(this);
    return true;
  }
  // Qt usually reports Shift+Tab as a key of its own, Backtab, so both forms are accepted.
  if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift) || (returnKey && shift)) {
    if (m_previousKeyView) moveFocusTo(m_previousKeyView);
    return true;
  }
  return false;
}

bool TypographySuggestionsInputComponentControl::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // Tab and Return would otherwise move the focus along Qt's chain or press a dialog's default button.
    if (handleFocusKey(static_cast<QKeyEvent*>(event))) return true;
  } else if (event->type() == QEvent::ShortcutOverride) {
    // The edit keys belong to the control, not to the window's menus.
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift and the keypad flag are taken out, so capitals and keypad digits count as plain
    // typing. Accepting the override makes Qt send the key as an ordinary press instead of
    // triggering a shortcut. Other combinations with Control, Alt or Meta stay available to the
    // menus.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste) ||
        key->matches(QKeySequence::SelectAll) ||
        (modifiers == Qt::NoModifier &&
         (!key->text().isEmpty() || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
          key->key() == Qt::Key_Home || key->key() == Qt::Key_End || key->key() == Qt::Key_Backspace ||
          key->key() == Qt::Key_Delete))) {
      event->accept();
      return true;
    }
  }
  return LayerHostWidget::event(event);
}

void TypographySuggestionsInputComponentControl::keyPressEvent(QKeyEvent* event) {
  if (!m_component) return LayerHostWidget::keyPressEvent(event);
  if (event->matches(QKeySequence::Cut)) return cut(this);
  if (event->matches(QKeySequence::Copy)) return copy(this);
  if (event->matches(QKeySequence::Paste)) return paste(this);
  if (event->matches(QKeySequence::SelectAll)) return selectAll(this);
  const int n = letterCount();
  TypographyLetterRange range = insertPointRange();
  // Without a caret, keys act as if it stood behind the last letter.
  if (range.isNotFound()) range = {n, 0};
  switch (event->key()) {
    case Qt::Key_Left:
      // Shift does not extend a selection.
      if (range.length > 0)
        range.length = 0;
      else if (range.location > 0)
        --range.location;
      return setInsertPointRange(range);
    // With a selection, the arrows only collapse it: {2, 3} becomes {2, 0} with Left and {5, 0}
    // with Right. A plain caret moves by one letter and stops at 0 and at n.
    case Qt::Key_Right:
      if (range.length > 0)
        range = {range.end(), 0};
      else
        range = {std::min(range.location + 1, n), 0};
      return setInsertPointRange(range);
    case Qt::Key_Home:
      return setInsertPointRange({0, 0});
    case Qt::Key_End:
      return setInsertPointRange({n, 0});
    case Qt::Key_Backspace:
      return deleteBackward(this);
    case Qt::Key_Delete:
      return deleteForward(this);
    default:
      break;
  }
  // Text that comes with a command modifier is not typed into the control but left to the base
  // class.
  const Qt::KeyboardModifiers commands =
      event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (!event->text().isEmpty() && !commands) return insertText(event->text());
  LayerHostWidget::keyPressEvent(event);
}

// --- Actions -------------------------------------------------------------------------------------------------

void TypographySuggestionsInputComponentControl::selectAll(QObject*) {
  if (!m_component) return;
  // With no letters this gives {0, 0}, an ordinary caret.
  setInsertPointRange({0, letterCount()});
}

void TypographySuggestionsInputComponentControl::deleteBackward(QObject*) { deleteLetter(false); }
void TypographySuggestionsInputComponentControl::deleteForward(QObject*) { deleteLetter(true); }
void TypographySuggestionsInputComponentControl::performDelete(QObject* sender) { deleteBackward(sender); }

// A selection goes whichever way; else the letter before (after) the caret.
void TypographySuggestionsInputComponentControl::deleteLetter(bool forward) {
  if (!m_component || !m_component->hasAnyLetters()) return;
  // Without the guard the removal's notice would be taken for a foreign change and throw the caret
  // to the end.
  OwnEdit edit(m_editing);
  TypographyLetterRange range = insertPointRange();
  if (range.isNotFound()) range = {letterCount(), 0};
  if (range.length > 0) {
    // Set before the removal, because the notice redraws the caret while the call is still
    // running. The other edits keep the same order.
    m_insertPointRange = {range.location, 0};
    m_component->removeLettersInRange(range.location, range.length);
    return;
  }
  // With the caret at 2 of five letters, Backspace removes letter 1 and leaves the caret at 1;
  // Delete removes letter 2 and leaves it at 2. In both cases the new caret is the index removed.
  const int index = forward ? range.location : range.location - 1;
  // Backspace at the start and Delete at the end have no letter to take.
  if (index < 0 || index >= letterCount()) return;
  m_insertPointRange = {index, 0};
  m_component->removeLetter(m_component->letters().at(index));
}

void TypographySuggestionsInputComponentControl::copy(QObject*) { copySelection(false); }
void TypographySuggestionsInputComponentControl::cut(QObject*) { copySelection(true); }

// Only text letters reach the clipboard; a selection without any beeps and leaves everything as it was.
void TypographySuggestionsInputComponentControl::copySelection(bool andRemove) {
  const TypographyLetterRange range = insertPointRange();
  const QString text = m_component && range.length > 0
                           ? m_component->stringOfTextLetterCharactersInRange(range.location, range.length)
                           : QString();
  // Text is non-empty only with a component and a selection, so the removal below needs no check
  // of its own.
  if (text.isEmpty()) return beep();
  QApplication::clipboard()->setText(text);
  if (!andRemove) return;
  OwnEdit edit(m_editing);
  m_insertPointRange = {range.location, 0};
  // Removes the whole selection, including letters that gave no text to the clipboard.
  m_component->removeLettersInRange(range.location, range.length);
}

void TypographySuggestionsInputComponentControl::paste(QObject*) {
  if (!m_component || !clipboardHasText()) return;
  // Goes through insertText, so pasting replaces the selection and is held to the same letter
  // limit as typing.
  insertText(QApplication::clipboard()->text());
}

void TypographySuggestionsInputComponentControl::removeAllLetters(QObject*) {
  if (!m_component) return;
  OwnEdit edit(m_editing);
  // The composition and the caret are reset before the removal sends its notice; a control without
  // a caret does not gain one.
  m_hasMarkedRange = false;
  if (!m_insertPointRange.isNotFound()) m_insertPointRange = {0, 0};
  m_component->removeAllLetters();
}

std::optional<bool> TypographySuggestionsInputComponentControl::validateUserInterfaceItem(const QByteArray& action,
                                                                                          QAction*) {
  const TypographyLetterRange range = insertPointRange();
  if (action == "copy" || action == "cut" || action == "delete" || action == "performDelete")
    return m_component && range.length > 0;
  if (action == "paste") return m_component && clipboardHasText();
  if (action == "selectAll") return m_component && m_component->hasAnyLetters();
  // No value, unlike false, says that the action is not one this method decides.
  return std::nullopt;
}

// --- Text input ----------------------------------------------------------------------------------------------

int TypographySuggestionsInputComponentControl::removeComposedReplacedAndSelectedLetters(
    const TypographyLetterRange& replacement) {
  int n = letterCount();
  TypographyLetterRange range = insertPointRange();
  int location = range.isNotFound() ? n : range.location;
  int length = range.isNotFound() ? 0 : range.length;
  if (m_hasMarkedRange) {
    const TypographyLetterRange marked = markedRange();
    // Cleared after the range has been read, since markedRange() gives nothing without the flag,
    // and before the removal, whose notice must not find a composition that is going away.
    m_hasMarkedRange = false;
    // Carries the caret over the removal. With {2, 3} composed, a caret at 5 moves to 2, one
    // inside at 3 also moves to 2, and one at 1 stays.
    if (location >= marked.end())
      location -= marked.length;
    else if (location > marked.location)
      location = marked.location;
    m_insertPointRange = {location, length};
    m_component->removeLettersInRange(marked.location, marked.length);
  }
  if (!replacement.isNotFound() && replacement.length > 0) {
    // Counted anew, as the step above may have removed letters; the replacement is then cut to
    // what is there.
    n = letterCount();
    const int from = std::clamp(replacement.location, 0, n);
    const int count = std::clamp(replacement.length, 0, n - from);
    // Shifts a caret behind the replaced letters, but not past their start: removing three letters
    // from 1 moves a caret at 5 to 2 and one at 2 to 1.
    if (location >= from) location = std::max(from, location - count);
    m_insertPointRange = {location, length};
    m_component->removeLettersInRange(from, count);
  }
  n = letterCount();
  // If the tracked position ended up past the last letter, the selection no longer means anything
  // and a caret at the end takes its place.
  if (location > n) {
    location = n;
    length = 0;
  }
  length = std::clamp(length, 0, n - location);
  m_insertPointRange = {location, 0};
  if (length > 0) m_component->removeLettersInRange(location, length);
  return location;
}

// Replaces whatever is composed, given as replacement or selected with the text. Empty text is
// useful too: it just removes these, which is how inputMethodEvent ends a composition.
void TypographySuggestionsInputComponentControl::insertText(const QString& text,
                                                            const TypographyLetterRange& replacement) {
  if (!m_component) return;
  OwnEdit edit(m_editing);
  m_lettersChangedDuringEdit = false;
  int caret = removeComposedReplacedAndSelectedLetters(replacement);
  // Measured after the removal, so that replaced letters make room for new ones: replacing three
  // letters in a full control leaves room for three.
  const int room = std::max(0, maximumLetterCount - letterCount());
  bool cut = false;
  const QList<ECTypographyLetterRef> letters = m_component->lettersForText(text, false, room, &cut);
  for (const ECTypographyLetterRef& letter : letters) {
    // The caret moves first, so the refresh the new letter causes already shows it after the letter.
    m_insertPointRange = {caret + 1, 0};
    // A refused letter puts the caret back and ends the loop; letters already added stay. When
    // none is refused, two letters inserted at 2 leave the caret at 4.
    if (!m_component->addLetterAtIndex(letter, caret)) {
      m_insertPointRange = {caret, 0};
      cut = true;
      break;
    }
    ++caret;
  }
  if (cut) beep();
  if (!m_lettersChangedDuringEdit) updateLayerLetters();  // the range alone changed
}

// Shows text still being composed as real letters and remembers where they are. The next call, or
// insertText, removes them through the shared removal step before adding its own.
void TypographySuggestionsInputComponentControl::setMarkedText(const QString& text,
                                                               const TypographyLetterRange& replacement) {
  if (!m_component) return;
  OwnEdit edit(m_editing);
  m_lettersChangedDuringEdit = false;
  int caret = removeComposedReplacedAndSelectedLetters(replacement);
  const int start = caret;
  int added = 0;
  for (const ECTypographyLetterRef& letter : m_component->lettersForText(text, true, maximumLetterCount)) {
    m_insertPointRange = {caret + 1, 0};
    // Stops as insertText does, but without a beep.
    if (!m_component->addLetterAtIndex(letter, caret)) {
      m_insertPointRange = {caret, 0};
      break;
    }
    ++caret;
    ++added;
  }
  // Only letters that were really added are marked: three added at 2 give {2, 3} with the caret at
  // 5. With none added the flag stays off, as the removal step cleared it.
  if (added > 0) {
    m_hasMarkedRange = true;
    m_markedRange = {start, added};
  }
  if (!m_lettersChangedDuringEdit) updateLayerLetters();
}

// The composed letters stay and become ordinary ones; the next input no longer replaces them.
void TypographySuggestionsInputComponentControl::unmarkText() { m_hasMarkedRange = false; }

QString TypographySuggestionsInputComponentControl::attributedSubstringForProposedRange(
    const TypographyLetterRange& range) const {
  if (!m_component || range.isNotFound()) return QString();
  return m_component->stringOfTextLetterCharactersInRange(range.location, range.length);
}

QRectF TypographySuggestionsInputComponentControl::firstRectForCharacterRange(
    const TypographyLetterRange& range) const {
  const int n = int(m_letterLayers.size());
  if (n == 0) return QRectF();
  // A range gives the rectangle around its boxes, cut to the layers that exist. The first union is
  // with a null rectangle, which yields the box itself.
  if (range.length > 0 && !range.isNotFound()) {
    QRectF united;
    for (int i = std::max(0, range.location); i < std::min(n, range.end()); ++i)
      united = united.united(m_letterLayers[i]->frame());
    return united;
  }
  const int before = range.isNotFound() || range.location <= 0 || range.location >= n ? n - 1 : range.location - 1;
  const QRectF box = m_letterLayers[before]->frame();
  // An empty range gives a 10 by 10 square in the upper right corner of the chosen box; a caret at
  // 2 uses box 1.
  return QRectF(box.right() - 10, box.top(), 10, 10);
}

int TypographySuggestionsInputComponentControl::characterIndexForPoint(const QPointF& point) const {
  for (int i = 0; i < m_letterLayers.size(); ++i) {
    if (m_letterLayers[i]->frame().contains(point)) return i;
  }
  // A point beside or between the boxes belongs to no letter; unlike the mouse handling, this does
  // not round to a neighbour.
  return TypographyLetterRange::notFound;
}

// Input methods count UTF-16 units, and one letter may have several. With letters of 1, 2 and 1
// units, letter 2 starts at offset 3. An index past the end gives the full length.
int TypographySuggestionsInputComponentControl::textOffsetOfLetter(int index) const {
  if (!m_component) return 0;
  int offset = 0;
  const QList<ECTypographyLetterRef> letters = m_component->letters();
  for (int i = 0; i < std::min<int>(index, int(letters.size())); ++i) offset += int(letters[i]->character().size());
  return offset;
}

// The way back: with letters of 1, 2 and 1 units, offset 3 gives letter 2. An offset inside a
// letter goes on to the next one, so offset 2 also gives 2, and one past the end gives the letter
// count.
int TypographySuggestionsInputComponentControl::letterOfTextOffset(int offset) const {
  if (!m_component) return 0;
  int at = 0, i = 0;
  for (const ECTypographyLetterRef& letter : m_component->letters()) {
    if (at >= offset) return i;
    at += int(letter->character().size());
    ++i;
  }
  return i;
}

void TypographySuggestionsInputComponentControl::inputMethodEvent(QInputMethodEvent* event) {
  if (!m_component) return event->ignore();
  TypographyLetterRange replacement;
  if (event->replacementLength() > 0) {
    const TypographyLetterRange range = insertPointRange();
    // The event gives its replacement relative to the caret in text units. With one unit per
    // letter and the caret at 3, start -2 and length 2 become letters {1, 2}. The lower bound of 0
    // catches a start before the text.
    const int caretOffset = textOffsetOfLetter(range.isNotFound() ? letterCount() : range.location);
    const int from = letterOfTextOffset(std::max(0, caretOffset + event->replacementStart()));
    const int to =
        letterOfTextOffset(std::max(0, caretOffset + event->replacementStart() + event->replacementLength()));
    replacement = {from, to - from};
  }
  // An event may carry both strings. The commit goes in first and takes the old composition away,
  // so the new composed text starts behind it. With composed text alone, setMarkedText removes the
  // earlier composition itself.
  const QString commit = event->commitString();
  const QString preedit = event->preeditString();
  // An empty event ends a composition; with nothing composed it must not take the selection with it.
  if (!commit.isEmpty() || !replacement.isNotFound() || (preedit.isEmpty() && m_hasMarkedRange))
    insertText(commit, replacement);
  if (!preedit.isEmpty()) setMarkedText(preedit);
  event->accept();
}

QVariant TypographySuggestionsInputComponentControl::inputMethodQuery(Qt::InputMethodQuery query) const {
  const TypographyLetterRange range = insertPointRange();
  // Input methods need a position, so a missing caret is reported as one behind the last letter.
  const TypographyLetterRange caret = range.isNotFound() ? TypographyLetterRange{letterCount(), 0} : range;
  switch (query) {
    case Qt::ImEnabled:
      return bool(m_component);
    case Qt::ImCursorRectangle: {
      const QRectF r = firstRectForCharacterRange({caret.location, 0});
      // Without boxes there is no letter to point at, so a thin strip in the middle of the control
      // stands for the caret, where the first letter will appear.
      return r.isEmpty() ? QRectF(width() * 0.5, 0, 1, height()) : r;
    }
    case Qt::ImSurroundingText:
      return m_component ? m_component->text() : QString();
    case Qt::ImCursorPosition:
      // The cursor is reported at the end of the selection and the anchor at its start, whichever
      // way it was dragged, because the range does not keep a direction.
      return textOffsetOfLetter(caret.end());
    case Qt::ImAnchorPosition:
      return textOffsetOfLetter(caret.location);
    case Qt::ImCurrentSelection:
      return attributedSubstringForProposedRange(caret);
    case Qt::ImMaximumTextLength:
      return maximumLetterCount;
    case Qt::ImHints:
      return int(Qt::ImhNoPredictiveText);
    default:
      return LayerHostWidget::inputMethodQuery(query);
  }
}
