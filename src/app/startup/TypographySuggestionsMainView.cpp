/*
 * Keeps the wizard's steps as a stack, with m_front on screen and m_previous behind it, and moves
 * between them. A step's goNext() picks the next class from the ordered list, has it made with the
 * result to hand on, and gives it to pushNewFrontView(); goBack() leads to popFrontView(). Pushes
 * and pops meet in orderInFrontView(), which swaps m_front, runs the visibility hooks and slides
 * both steps. The count m_slides ties the parts together: while it is above zero, steps refuse to
 * navigate and a resize leaves the frames alone.
 */
#include "TypographySuggestionsMainView.h"

#include "Animator.h"
#include "ECLogging.h"
#include "HostLayouts.h"
#include "TypographySuggestionsNameContentViews.h"
#include "TypographySuggestionsResultContentViews.h"
#include "WidgetImages.h"

#include <QPainter>
#include <QResizeEvent>
#include <cmath>

using Step = TypographySuggestionsBaseContentView;

// --- Main view -----------------------------------------------------------------------------------------------

TypographySuggestionsMainView::TypographySuggestionsMainView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TypographySuggestionsMainView"));
}

TypographySuggestionsMainView::~TypographySuggestionsMainView() { teardown(); }

// The members are emptied before the steps are released, so a step that asks for the front view
// during its own teardown finds none. A second call finds nothing left to release.
void TypographySuggestionsMainView::teardown() {
  m_input.reset();
  if (Step* front = m_front) {
    m_front = nullptr;
    releaseStep(front);
  }
  const auto previous = m_previous;
  m_previous.clear();
  for (const QPointer<Step>& step : previous) {
    if (step) releaseStep(step);
  }
  m_delegate = nullptr;
}

// Deletion waits for the event loop, since the step may still have a function running further up
// the stack. Until then a QPointer to it stays set, which is why the end of a slide also asks
// isTornDown().
void TypographySuggestionsMainView::releaseStep(Step* step) {
  step->teardown();
  step->hide();
  step->deleteLater();
}

QList<Step*> TypographySuggestionsMainView::previousFrontViews() const {
  QList<Step*> out;
  for (const QPointer<Step>& step : m_previous) {
    if (step) out.append(step);
  }
  return out;
}

// The input has to be stored before the step is made: make() builds the interface at once, and the
// name step's nibDidLoad() reads input() from this view.
void TypographySuggestionsMainView::setInput(const ECTypographyInputRef& input) {
  m_input = input;
  pushNewFrontView(Step::make<TypographySuggestionsNameContentView>(this, nullptr));
}

void TypographySuggestionsMainView::pushNewFrontView(Step* step) {
  if (!step) return;
  if (m_front) {
    // The old front is recorded here because orderInFrontView() overwrites m_front. No completion
    // releases it, so it stays alive for the way back.
    m_previous.append(m_front);
    orderInFrontView(step, SlideForward, [] {});
  } else {
    orderInFrontView(step, ShowAtOnce, [] {});
  }
}

// With A and B behind C, B comes to the front, A stays behind it, and C is released by the
// completion. C is remembered before the call because m_front already means B when the slide ends.
bool TypographySuggestionsMainView::popFrontView() {
  if (m_previous.isEmpty()) return false;
  const QPointer<Step> back = m_previous.takeLast();
  if (!back) return false;
  QPointer<Step> leaving = m_front;
  orderInFrontView(back, SlideBackward, [this, leaving] {
    if (leaving) releaseStep(leaving);
  });
  return true;
}

// With A, B and C behind D, A slides in, B and C are released at once because they are not on
// screen, and D follows when the slide has ended.
bool TypographySuggestionsMainView::popToFirstFrontView() {
  if (m_previous.isEmpty()) return false;
  const QPointer<Step> first = m_previous.takeFirst();
  const auto between = m_previous;
  m_previous.clear();
  for (const QPointer<Step>& step : between) {
    if (step) releaseStep(step);
  }
  if (!first) return false;
  QPointer<Step> leaving = m_front;
  orderInFrontView(first, SlideBackward, [this, leaving] {
    if (leaving) releaseStep(leaving);
  });
  return true;
}

void TypographySuggestionsMainView::orderInFrontView(Step* step, Animation animation,
                                                     std::function<void()> completion) {
  const QRect B = rect();
  QPointer<Step> old = m_front;
  QPointer<Step> incoming = step;
  // Without a step to slide away there is nothing to animate, so the hooks and the completion run
  // before this call returns. A step replaced this way is released here, not kept for going back.
  if (animation == ShowAtOnce || !old) {
    if (old) {
      old->willBeRemoved();
      old->hide();
      old->didRemove();
      releaseStep(old);
    }
    m_front = step;
    step->setParent(this);
    step->willBecomeVisible();
    step->setGeometry(B);
    step->show();
    step->didBecomeVisible();
    emit frontViewDidBecomeVisible(step);
    if (completion) completion();
    return;
  }
  // The leaving step stays alive (and shown) until the slide has ended.
  old->willBeRemoved();
  m_front = step;
  // At a width of 500, a forward slide starts the new step at x = 500 and moves the old one to
  // -500. A backward slide mirrors this: the new step starts at -500 and the old one leaves to
  // 500.
  const int direction = animation == SlideForward ? 1 : -1;
  step->setParent(this);
  step->setGeometry(B.translated(direction * B.width(), 0));
  // Called before show(), so the buttons are already transparent when the step first appears and
  // travel unseen until didBecomeVisible() fades them in.
  step->willBecomeVisible();
  step->show();
  step->raise();
  // A count rather than a flag, because setInput() can push a step while another slide runs;
  // isSliding() then holds until the last one has ended.
  ++m_slides;
  QPointer<TypographySuggestionsMainView> self = this;
  Animator slide(slideDuration, TimingFunction::Default, [self, old, incoming, completion] {
    if (!self) return;
    --self->m_slides;
    // Read again instead of using B: resizeEvent() skips the front step during a slide, so this is
    // where it catches up with a new size.
    const QRect bounds = self->rect();
    if (incoming && !incoming->isTornDown() && self->m_front == incoming) {
      incoming->didBecomeVisible();
      // Settles the frame the animation may have left between values.
      incoming->setGeometry(bounds.adjusted(1, 1, -1, -1));
      // Qt sends no resize event for a frame the widget already has. Going from 500 × 500 to 498 ×
      // 498 and back makes this a real change, so the step lays itself out again.
      incoming->setGeometry(bounds);
      emit self->frontViewDidBecomeVisible(incoming);
    }
    // If the old step has become the front one again in the meantime, it must stay visible.
    if (old && self->m_front != old) {
      old->hide();
      old->didRemove();
    }
    // Runs last because after a pop it releases the old step, which should have had didRemove() by
    // then.
    if (completion) completion();
  });
  slide.animate(old, "geometry", B.translated(-direction * B.width(), 0));
  slide.animate(step, "geometry", B);
}

void TypographySuggestionsMainView::handleSelectedResultForFurtherUse(const ECTypographyResultRef& result) {
  if (m_delegate && result) m_delegate->resultHasBeenSelectedForFurtherUse(result, this);
}

// The front step fills the view by hand: a slide moves it and the leaving step, which a layout would undo.
void TypographySuggestionsMainView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Steps behind the front one keep their old size; orderInFrontView() gives them the current one
  // when they return.
  if (m_front && !isSliding()) m_front->setGeometry(rect());
}

// --- Buttons -------------------------------------------------------------------------------------------------

TypographySuggestionsStepButton::TypographySuggestionsStepButton(const QString& imageName, QWidget* parent)
    : QAbstractButton(parent), m_imageName(imageName) {
  // A click must not take the keyboard focus from the letter control being typed in.
  setFocusPolicy(Qt::NoFocus);
  setObjectName(imageName);
  resize(32, 96);
}

void TypographySuggestionsStepButton::setAlphaValue(qreal alpha) {
  m_alpha = alpha;
  update();
}

void TypographySuggestionsStepButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The fade multiplies the state's opacity: fully faded in, the button draws at 0.65, at 0.85
  // under the mouse and at 0.5 while pressed, which wins over hovering. Halfway through the fade a
  // resting button draws at 0.325.
  p.setOpacity(m_alpha * (isDown() ? 0.5 : underMouse() ? 0.85 : 0.65));
  WidgetImages::iconNamed(m_imageName, size(), devicePixelRatioF(), true).paint(&p, rect());
}

// --- Step base -----------------------------------------------------------------------------------------------

const QList<Step::StepClass>& Step::allOrderedContentViewClasses() {
  // Built once and kept, so pointers to its entries stay valid. An empty second field means the
  // step has no condition for showing.
  static const QList<StepClass> classes = {
      {QStringLiteral("TypographySuggestionsNameContentView"), {}, &make<TypographySuggestionsNameContentView>},
      {QStringLiteral("TypographySuggestionsTaglineContentView"), {}, &make<TypographySuggestionsTaglineContentView>},
      {QStringLiteral("TypographySuggestionsSuggestionsContentView"),
       {},
       &make<TypographySuggestionsSuggestionsContentView>},
      {QStringLiteral("TypographySuggestionsTextSubstitutionsContentView"),
       &TypographySuggestionsTextSubstitutionsContentView::canShowForMainView,
       &make<TypographySuggestionsTextSubstitutionsContentView>},
      {QStringLiteral("TypographySuggestionsFilterSuggestionsContentView"),
       {},
       &make<TypographySuggestionsFilterSuggestionsContentView>},
  };
  return classes;
}

// Finds the step by nibName(), which therefore has to equal the name in the list. From the
// suggestions (index 2), index 3 is asked through canShow; if it refuses, index 4 is returned
// without a question. A name not in the list ends the search with null.
const Step::StepClass* Step::nextContentViewClassForContentView(const Step* step, TypographySuggestionsMainView* main) {
  const QList<StepClass>& classes = allOrderedContentViewClasses();
  if (!step) return &classes.first();
  int i = 0;
  while (i < classes.size() && classes[i].name != step->nibName()) ++i;
  const ECTypographyResultRef information = step->informationForNextFrontView();
  for (++i; i < classes.size(); ++i) {
    if (!classes[i].canShow || classes[i].canShow(main, information)) return &classes[i];
  }
  return nullptr;
}

Step::TypographySuggestionsBaseContentView(TypographySuggestionsMainView* mainView,
                                           const ECTypographyResultRef& information)
    : QWidget(mainView), m_mainView(mainView), m_information(information) {
  resize(500, 500);
}

Step::~TypographySuggestionsBaseContentView() = default;

// Called by make() after construction, because virtual calls from the base constructor would not
// reach the subclass's loadNib() and nibDidLoad(). When loadNib() fails, the step is still
// returned, but without content or buttons.
void Step::loadInterface() {
  auto* content = new QWidget(this);
  content->setObjectName(nibName());
  if (!loadNib(content)) {
    ECLogging::logFromClassName(nibName(), ECLogging::Error, QStringLiteral("NIB NOT FOUND: %1").arg(nibName()));
    delete content;
    return;
  }
  m_contentView = content;
  // The step's bounds less the buttons' margins; the buttons keep their own size and are placed beside.
  (new ExactFrameLayout(this))->addWidget(content, [this](const QRect&) { return rectForContent(); });
  nibDidLoad();
  alignSubViews();
}

// The flag is set first so that goNext() and goBack() refuse from here on. The QPointers clear
// themselves on deletion, so repeating the call deletes nothing.
void Step::teardown() {
  m_tornDown = true;
  delete m_nextButton;
  delete m_backButton;
  delete m_contentView;
}

void Step::nibDidLoad() { buildBackNextButtons(); }

void Step::buildBackNextButtons() {
  if (hasNextButton() && !m_nextButton) {
    m_nextButton = new TypographySuggestionsStepButton(QStringLiteral("TypographySuggestionsNextButton"), this);
    // Goes through the virtual goNext(), so a subclass's own check runs before the step is left.
    connect(m_nextButton, &QAbstractButton::clicked, this, [this] { goNext(); });
  }
  if (hasBackButton() && !m_backButton) {
    m_backButton = new TypographySuggestionsStepButton(QStringLiteral("TypographySuggestionsBackButton"), this);
    connect(m_backButton, &QAbstractButton::clicked, this, [this] { goBack(); });
  }
}

// The 80 is the button's 24 from the edge, its width of 32 and a gap of 24. A step 500 wide with
// both margins leaves 340 for the content, starting at x = 80.
QRect Step::rectForContent() const {
  QRect r = rect();
  if (hasSpacingOnRight()) r.setRight(r.right() - 80);
  if (hasSpacingOnLeft()) r.setLeft(r.left() + 80);
  return r;
}

// In a step 500 × 500 the buttons stand at y = 202, the next button at x = 444. A height of 501
// gives 202.5, which rounds up to 203.
void Step::alignBackNextButtons() {
  auto place = [this](QWidget* button, int x) {
    if (button) button->move(x, int(std::roundf(float((height() - button->height()) * 0.5))));
  };
  if (m_backButton) place(m_backButton, 24);
  if (m_nextButton) place(m_nextButton, width() - 24 - m_nextButton->width());
}

void Step::alignSubViews() {
  // Applied directly so the content has its frame now, not at the next layout pass. There is no
  // layout when the interface failed to build.
  if (QLayout* frames = layout()) frames->setGeometry(rect());
  alignBackNextButtons();
}

void Step::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  alignSubViews();
}

void Step::willBecomeVisible() {
  for (TypographySuggestionsStepButton* button : {m_nextButton.data(), m_backButton.data()}) {
    if (button) button->setAlphaValue(0);
  }
}

void Step::didBecomeVisible() {
  Animator fade(0.4);
  for (TypographySuggestionsStepButton* button : {m_nextButton.data(), m_backButton.data()}) {
    if (button) fade.animate(button, "alphaValue", 1.0);
  }
}

// Also set when a forward slide puts the step behind another, so a step the user returns to can
// tell it was shown before.
void Step::didRemove() { m_hadBeenVisibleInThePast = true; }

// Refusing during a slide keeps a quick second click from pushing two steps. This step is not
// released; it waits behind the new one.
bool Step::goNext() {
  TypographySuggestionsMainView* main = m_mainView;
  if (!main || m_tornDown || main->frontView() != this || main->isSliding()) return false;
  const StepClass* next = nextContentViewClassForContentView(this, main);
  if (!next) return false;
  main->pushNewFrontView(next->create(main, informationForNextFrontView()));
  return true;
}

bool Step::goBack() {
  TypographySuggestionsMainView* main = m_mainView;
  if (!main || m_tornDown || main->frontView() != this || main->isSliding()) return false;
  return main->popFrontView();
}
