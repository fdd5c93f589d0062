/*
 * Builds the two typing steps of the wizard, the name with its initials and the tagline, out of
 * letter controls in a centred column. loadNib() creates the controls, then nibDidLoad() connects
 * them to the components of the main view's input, so the typed letters live in that shared object
 * and not in the step. The name step checks the input before it lets the user go on. Each
 * teardown() ends the controls first and leaves deleting the content to the base class.
 */
#include "TypographySuggestionsNameContentViews.h"

#include "Alert.h"
#include "Localized.h"

#include <QVBoxLayout>

namespace {
// A control in a column of the content: a title above, the boxes filling the given height.
TypographySuggestionsInputComponentControl* addControl(QVBoxLayout* column, const char* name, int height) {
  auto* control = new TypographySuggestionsInputComponentControl;
  control->setObjectName(QString::fromLatin1(name));
  control->setFixedHeight(height);
  // Hands the control to the content view as its parent, so it is deleted along with the content.
  column->addWidget(control);
  return control;
}

QVBoxLayout* centredColumn(QWidget* contentView) {
  auto* column = new QVBoxLayout(contentView);
  column->setContentsMargins(0, 24, 0, 24);
  column->setSpacing(24);
  // One half of the centring: the caller adds an equal stretch after its controls, and the two
  // share the spare height. Without the second one the controls would sit at the bottom.
  column->addStretch(1);
  return column;
}
}  // namespace

// --- Name and initials ---------------------------------------------------------------------------------------

bool TypographySuggestionsNameContentView::loadNib(QWidget* contentView) {
  QVBoxLayout* column = centredColumn(contentView);
  m_name = addControl(column, "nameComponentControl", 120);
  m_initials = addControl(column, "initialsComponentControl", 80);
  column->addStretch(1);
  // The two links must mirror each other, so that moving on from the name and moving back from the
  // initials agree.
  m_name->setNextViewToSetAsKeyView(m_initials);
  m_initials->setPreviousViewToSetAsKeyView(m_name);
  m_name->setDelegate(this);
  m_initials->setDelegate(this);
  return true;
}

void TypographySuggestionsNameContentView::nibDidLoad() {
  // The base call creates the back and next buttons.
  TypographySuggestionsBaseContentView::nibDidLoad();
  m_name->setPlaceholderStringIfNoCharactersArePresent(
      Localized("_TypographySuggestionsNameContentView_NameComponent_Placeholder"));
  m_initials->setPlaceholderStringIfNoCharactersArePresent(
      Localized("_TypographySuggestionsNameContentView_InitialsComponent_Placeholder"));
  // The main view is held weakly and may have no input, for instance after its teardown; the
  // controls then stay without a component.
  if (const ECTypographyInputRef input = mainView() ? mainView()->input() : nullptr) {
    m_name->setInputComponent(input->nameComponent());
    m_initials->setInputComponent(input->initialsComponent());
  }
}

void TypographySuggestionsNameContentView::didBecomeVisible() {
  TypographySuggestionsBaseContentView::didBecomeVisible();
  // Waits for the end of the slide, unlike the tagline step, which sets its focus before moving.
  if (m_name) m_name->setFocus(Qt::OtherFocusReason);
}

// Letters in either component are enough. A name of two spaces with no initials trims to zero
// letters and brings up the alert, while a name of " A " counts one letter and goes on to the base
// class, which applies its own conditions.
bool TypographySuggestionsNameContentView::goNext() {
  const ECTypographyInputRef input = mainView() ? mainView()->input() : nullptr;
  if (!input) return false;
  // Copies are trimmed; the input keeps what was typed.
  auto name = input->nameComponent()->copyComponent();
  auto initials = input->initialsComponent()->copyComponent();
  name->trimWhitespaces();
  initials->trimWhitespaces();
  if (name->letterCount() > 0 || initials->letterCount() > 0) return TypographySuggestionsBaseContentView::goNext();
  auto* alert = new Alert;
  alert->addButtonWithTitle(Localized("_Common_OK"));
  alert->setMessageText(Localized("_TypographySuggestionsNameContentView_NoNameOrInitialsEnteredMessage"));
  alert->setInformativeText(Localized("_TypographySuggestionsNameContentView_NoNameOrInitialsEnteredInformative"));
  // The callback has nothing to do, since the step never left the front and the input was not
  // changed.
  alert->beginSheetModalForWindow(window(), [](int) {});
  return false;
}

void TypographySuggestionsNameContentView::teardown() {
  // The controls go first because the base teardown deletes the content view, and they are its
  // children.
  if (m_name) m_name->teardown();
  if (m_initials) m_initials->teardown();
  TypographySuggestionsBaseContentView::teardown();
}

// --- Tagline -------------------------------------------------------------------------------------------------

bool TypographySuggestionsTaglineContentView::loadNib(QWidget* contentView) {
  QVBoxLayout* column = centredColumn(contentView);
  m_tagline = addControl(column, "taglineComponentControl", 90);
  column->addStretch(1);
  m_tagline->setDelegate(this);
  return true;
}

void TypographySuggestionsTaglineContentView::nibDidLoad() {
  TypographySuggestionsBaseContentView::nibDidLoad();
  m_tagline->setPlaceholderStringIfNoCharactersArePresent(
      Localized("_TypographySuggestionsTaglineContentView_TaglineComponent_Placeholder"));
  if (const ECTypographyInputRef input = mainView() ? mainView()->input() : nullptr)
    m_tagline->setInputComponent(input->taglineComponent());
}

// The tagline takes the focus before its slide, the name after its own.
void TypographySuggestionsTaglineContentView::willBecomeVisible() {
  TypographySuggestionsBaseContentView::willBecomeVisible();
  // The step is not shown yet at this point; Qt remembers the request and gives the control the
  // focus once it becomes visible, so the caret is there during the slide.
  if (m_tagline) m_tagline->setFocus(Qt::OtherFocusReason);
}

void TypographySuggestionsTaglineContentView::teardown() {
  // As in the name step, this has to come before the base class deletes the content view that owns
  // the control.
  if (m_tagline) m_tagline->teardown();
  TypographySuggestionsBaseContentView::teardown();
}
