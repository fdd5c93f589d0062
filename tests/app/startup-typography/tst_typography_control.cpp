// The typography wizard's letter input control: editing by keys, input methods, the mouse and the clipboard,
// the 51-letter limit, its boxes and caret as layers, focus and window states.
#include "Alert.h"
#include "ECAppearanceHelper.h"
#include "ECObjectsContainerNameTypographySuggestionsGeneratorInput.h"
#include "ECUserDefaults.h"
#include "PaintLayer.h"
#include "TestSupport.h"
#include "TypographySuggestionsInputComponentControl.h"
#include "TypographySuggestionsInputComponentControlLayers.h"
#include "WindowActivity.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

using Control = TypographySuggestionsInputComponentControl;
using Component = ECObjectsContainerNameTypographySuggestionsGeneratorInputComponent;
using Range = TypographyLetterRange;

// Drives one letter control through real Qt key, input method, mouse and clipboard events and
// compares its letters, caret range, box layers and beeps with expected values. Most tests build a
// fresh window whose control is bound to a shared component, give it the focus, preset text and
// range, send events, then read the result from both component and control. The boxes and the
// caret are layers that follow the component, so a test that needs the caret must focus the
// control first. Beep count, clipboard, preferences and window activity are shared by the whole
// process, so tests compare differences or set a known state. The metatype lets letter ranges be
// columns of the data tables.
Q_DECLARE_METATYPE(TypographyLetterRange)

namespace {
// The component's letters as text, separators as "_".
QString shown(const Component& c) {
  // Each letter yields its whole character, so an emoji adds two QChars here but counts as one
  // letter. Separators look alike in the result, so a typed underscore could not be told from one.
  QString out;
  for (const auto& letter : c.letters()) out += letter->isSeparator() ? QStringLiteral("_") : letter->character();
  return out;
}

struct Delegate : TypographySuggestionsInputComponentControlDelegate {
  // Counts how often the control found no next view to hand the focus to; the focus key tests
  // compare it with 0 or 1.
  int asked = 0;
  void typographySuggestionsInputComponentControlWantedToSelectNextFirstResponderButNonePresent(Control*) override {
    ++asked;
  }
};

// A window with a control (and a line edit to take the focus away), shown and active.
struct Fixture {
  // The window owns the control and the line edit as its children, so they go when it is
  // destroyed. The component is initialised before the constructor's body runs, which is why the
  // body can bind it.
  QWidget window;
  Control* control;
  QLineEdit* other;
  ECTypographyComponentRef component = std::make_shared<Component>();
  explicit Fixture(const QSize& size = QSize(400, 60)) {
    other = new QLineEdit(&window);
    control = new Control(&window);
    control->setGeometry(QRect(QPoint(0, 0), size));
    // The line edit sits below the control, 10 to 30 pixels past its bottom edge. The window is 40
    // taller than the control, so the two never overlap and mouse positions in the control stay
    // its own.
    other->setGeometry(0, size.height() + 10, 100, 20);
    window.resize(size.width(), size.height() + 40);
    // The role is set and the component bound before the window is shown, so the control's first
    // appearance already has both.
    WindowActivity::setRole(&window, WindowActivity::Role::Main);
    control->setInputComponent(component);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Reports the focus window by hand, so the tracker names this window as current whatever the
    // platform plugin delivers.
    WindowActivity::instance()->handleFocusWindowChanged(window.windowHandle());
    // Tests start with the focus elsewhere; those about the unfocused look or about clicks rely on
    // this, the others call focus().
    other->setFocus();
  }
  void focus() {
    // The caret layer exists only while the control has the focus and may come a little later, so
    // this waits for it. Call it before caret() or before using the caret layer.
    control->setFocus();
    QTRY_VERIFY(control->insertPointLayer());
  }
  // Needs a focused control: without the focus there is no caret layer to ask for its frame.
  QRectF caret() const { return control->insertPointLayer()->frame(); }
};

// Sends only the press, straight to the control, so it arrives even if another widget has the
// focus. Typed letters pass key code 0 and carry their character in the text alone.
void key(Control* control, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
  QApplication::sendEvent(control, &press);
}

void typeText(Control* control, const QString& text) {
  // Sends one event per QChar, which suits characters of one UTF-16 unit. An emoji would be split
  // into two half surrogates, so send it through key() as one text.
  for (QChar c : text) key(control, 0, Qt::NoModifier, QString(c));
}
}  // namespace

class TestTypographyControl : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first test, so the core classes are registered before a component or
  // control is made.
  void initTestCase() { ECRegisterCoreClasses(); }

  // --- Layout ----------------------------------------------------------------------------------------------

  void boxesFollowTheControlsSize_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("letters");
    QTest::addColumn<QRectF>("first");
    // The box height is 0.875 of the control's: int(0.875 × 60) = 52, with a width of 42. Three
    // boxes take 126, so the row starts at (400 − 126) / 2 = 137.
    QTest::newRow("three letters: the height limits") << QSize(400, 60) << 3 << QRectF(137, 0, 42, 52);
    // Thirty boxes of 42 would need 1260, so the width decides: 50 is kept free on each side and
    // 300 / 30 = 10. The 12 high boxes stand 8 above the bottom edge, at 60 − 8 − 12 = 40.
    QTest::newRow("thirty letters: the width limits") << QSize(400, 60) << 30 << QRectF(50, 40, 10, 12);
    // Here 0.875 × 200 = 175 sets the height and 140 the width. The box is centred at (300 − 140)
    // / 2 = 80 and its top is 200 − 8 − 175 = 17.
    QTest::newRow("one letter, tall") << QSize(300, 200) << 1 << QRectF(80, 17, 140, 175);
    // The two margins of 50 exceed the width of 80, so the boxes shrink to zero width instead of
    // going negative. The row then starts and ends at the middle, x 40.
    QTest::newRow("narrower than the margins") << QSize(80, 60) << 4 << QRectF(40, 60 - 8 - 52, 0, 0);
  }
  void boxesFollowTheControlsSize() {
    QFETCH(QSize, size);
    QFETCH(int, letters);
    QFETCH(QRectF, first);
    Fixture f(size);
    f.component->setText(QString(letters, QLatin1Char('m')));
    const auto& layers = f.control->letterLayers();
    QCOMPARE(layers.size(), letters);
    // With zero width only the width of the first box is compared, so the row's y and height don't
    // count. The start and end positions below are checked in both cases.
    const qreal w = first.width();
    if (w > 0) {
      QCOMPARE(layers.first()->frame(), first);
      // Boxes touch without gaps, so the last one lies letters − 1 widths to the right of the
      // first.
      QCOMPARE(layers.last()->frame(), first.translated((letters - 1) * w, 0));
    } else {
      QCOMPARE(layers.first()->frame().width(), 0.0);
    }
    QCOMPARE(f.control->letterXStartPosition(), first.x());
    // The end is the right edge of the last box, e.g. 137 + 3 × 42 = 263; with zero width it
    // equals the start.
    QCOMPARE(f.control->letterXEndPosition(), first.x() + letters * w);
  }

  void aFocusedEmptyControlShowsANarrowCaret_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("400 × 60") << QSize(400, 60);
    QTest::newRow("odd width") << QSize(333, 47);
  }
  void aFocusedEmptyControlShowsANarrowCaret() {
    QFETCH(QSize, size);
    Fixture f(size);
    QVERIFY(!f.control->insertPointLayer());
    f.focus();
    const int h = int(0.875 * size.height());
    // Without letters the caret is 4 wide, centred, and as tall as a box would be. The halving is
    // in whole numbers: for 333 × 47 the height is int(41.125) = 41, x is 166 − 2 = 164 and y is
    // 47 − 8 − 41 = −2.
    QCOMPARE(f.caret(), QRectF(size.width() / 2 - 2, size.height() - 8 - h, 4, h));
    QVERIFY(f.control->insertPointLayer()->animationKeys().contains(
        TypographySuggestionsInputComponentControlInsertPointLayer::blinkAnimationKey));
  }

  // --- Editing ---------------------------------------------------------------------------------------------

  void editing_data() {
    // Ranges are a location and a length counted in letters, not in QChars; length 0 is a plain
    // caret. The keys column reserves capital B and D and the angle brackets, so rows can't type
    // those as text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<Range>("range");
    QTest::addColumn<QString>("keys");  // one letter a key: typed text, or < > B D for left, right, Backspace, Delete
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Range>("expectedRange");
    QTest::newRow("typing at the end") << "abc" << Range{3, 0} << "d"
                                       << "abcd" << Range{4, 0};
    QTest::newRow("typing in the middle") << "abc" << Range{1, 0} << "xy"
                                          << "axybc" << Range{3, 0};
    // The selection b and c goes first, then x enters at its start: location 1 becomes a caret at
    // 2 and only a and d remain around it.
    QTest::newRow("typing replaces the selection") << "abcd" << Range{1, 2} << "x"
                                                   << "axd" << Range{2, 0};
    QTest::newRow("a space is a separator") << "ab" << Range{1, 0} << " "
                                            << "a_b" << Range{2, 0};
    QTest::newRow("backspace removes the selection") << "abcd" << Range{1, 2} << "B"
                                                     << "ad" << Range{1, 0};
    QTest::newRow("backspace before the caret") << "abc" << Range{2, 0} << "B"
                                                << "ac" << Range{1, 0};
    QTest::newRow("backspace at the start") << "abc" << Range{0, 0} << "B"
                                            << "abc" << Range{0, 0};
    // Delete takes the letter behind the caret and leaves the caret at 1, while Backspace in the
    // row from 2 also moves it back by one.
    QTest::newRow("delete after the caret") << "abc" << Range{1, 0} << "D"
                                            << "ac" << Range{1, 0};
    QTest::newRow("delete at the end") << "abc" << Range{3, 0} << "D"
                                       << "abc" << Range{3, 0};
    QTest::newRow("delete removes the selection") << "abcd" << Range{0, 3} << "D"
                                                  << "d" << Range{0, 0};
    // With a selection an arrow key only drops it at that side and doesn't step further: {1, 2}
    // goes to 1 on the left and to 1 + 2 = 3 on the right.
    QTest::newRow("left collapses to the start") << "abcd" << Range{1, 2} << "<"
                                                 << "abcd" << Range{1, 0};
    QTest::newRow("right collapses to the end") << "abcd" << Range{1, 2} << ">"
                                                << "abcd" << Range{3, 0};
    QTest::newRow("right stays at the end") << "ab" << Range{2, 0} << ">>"
                                            << "ab" << Range{2, 0};
    QTest::newRow("left stays at the start") << "ab" << Range{0, 0} << "<"
                                             << "ab" << Range{0, 0};
    // The four bytes make one code point but two QChars, yet the caret moves from 1 to 2 because
    // it counts letters.
    QTest::newRow("an emoji is one letter") << "a" << Range{1, 0} << QString::fromUtf8("\xF0\x9F\x98\x80")
                                            << QString::fromUtf8("a\xF0\x9F\x98\x80") << Range{2, 0};
    QTest::newRow("backspace removes the whole emoji") << QString::fromUtf8("a\xF0\x9F\x98\x80") << Range{2, 0} << "B"
                                                       << "a" << Range{1, 0};
  }
  void editing() {
    QFETCH(QString, text);
    QFETCH(Range, range);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(Range, expectedRange);
    Fixture f;
    f.focus();
    f.component->setText(text);
    // The range comes after the text, since a changed text can move the caret to the end.
    f.control->setInsertPointRange(range);
    const QHash<QChar, int> special = {
        {'<', Qt::Key_Left}, {'>', Qt::Key_Right}, {'B', Qt::Key_Backspace}, {'D', Qt::Key_Delete}};
    // A text that starts with a high surrogate goes out as one key event; the loop below would
    // tear the pair into two invalid halves.
    if (keys.size() > 1 && keys.at(0).isHighSurrogate()) {
      key(f.control, 0, Qt::NoModifier, keys);
    } else {
      for (QChar c : keys) {
        if (special.contains(c))
          key(f.control, special.value(c));
        else
          key(f.control, 0, Qt::NoModifier, QString(c));
      }
    }
    QCOMPARE(shown(*f.component), expected);
    QCOMPARE(f.control->insertPointRange(), expectedRange);
    // Each letter, separators included, has exactly one box after the edits.
    QCOMPARE(f.control->letterLayers().size(), f.component->letterCount());
  }

  void textIsCleanedAndLimited_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // the letters added, "_" for separators
    QTest::addColumn<int>("beeps");
    // The literal is cut in two because a hex escape takes all hex digits that follow: written in
    // one piece, the b would belong to the escape.
    QTest::newRow("control characters dropped") << 0
                                                << QString(
                                                       "a\x01"
                                                       "b\x7f")
                                                << "ab" << 0;
    // Tab, line feed and carriage return each become their own separator; a CR LF pair isn't
    // merged and gives two.
    QTest::newRow("tabs and line breaks separate") << 0 << "a\tb\nc\r\nd"
                                                   << "a_b_c__d" << 0;
    // An e followed by the combining acute accent U+0301 is composed to the single letter U+00E9.
    QTest::newRow("composed to one letter")
        << 0 << QString::fromUtf8("e\xCC\x81") << QString::fromUtf8("\xC3\xA9") << 0;
    QTest::newRow("a lone surrogate is no letter") << 0 << QString(QChar(0xD83D)) + "x"
                                                   << "x" << 0;
    // The limit is inclusive: 50 letters leave room for exactly one more.
    QTest::newRow("the 51st letter fits") << 50 << "y"
                                          << "y" << 0;
    QTest::newRow("the 52nd beeps") << 51 << "z"
                                    << "" << 1;
    // Of 120 letters the first 51 stay and the rest are dropped. The beep tells of the whole paste
    // once, not of each lost letter.
    QTest::newRow("a long paste stops at 51 with one beep")
        << 0 << QString(120, QLatin1Char('q')) << QString(51, QLatin1Char('q')) << 1;
    // After 49 letters two places are left, so two of the three emoji go in and the third causes
    // the beep. Counted in QChars, one emoji alone would have filled both.
    QTest::newRow("emoji count as one letter each")
        << 49 << QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82")
        << QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x81") << 1;
  }
  void textIsCleanedAndLimited() {
    QFETCH(int, before);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, beeps);
    Fixture f;
    f.focus();
    f.component->setText(QString(before, QLatin1Char('m')));
    f.control->setInsertPointRange({before, 0});
    QApplication::clipboard()->setText(text);
    // The beep counter runs on through the whole process, so only the difference to this value
    // says what the paste did.
    const quint64 beepsBefore = beepCount();
    f.control->paste();
    QCOMPARE(int(beepCount() - beepsBefore), beeps);
    QCOMPARE(shown(*f.component), QString(before, QLatin1Char('m')) + expected);
    QVERIFY(f.component->letterCount() <= Control::maximumLetterCount);
    // A dropped character must not leave an empty letter behind; separators too carry a character.
    for (const auto& letter : f.component->letters()) QVERIFY(!letter->character().isEmpty());
  }

  void typingIntoAFullControlBeeps() {
    Fixture f;
    f.focus();
    // One letter below the limit: the a must go in silently, and only the b after it is refused
    // with a beep.
    f.component->setText(QString(50, QLatin1Char('m')));
    const quint64 beeps = beepCount();
    typeText(f.control, QStringLiteral("a"));
    QCOMPARE(f.component->letterCount(), 51);
    QCOMPARE(beepCount(), beeps);
    typeText(f.control, QStringLiteral("b"));
    QCOMPARE(f.component->letterCount(), 51);
    QCOMPARE(beepCount(), beeps + 1);
  }

  void theClipboard_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Range>("selection");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("clipboard");  // empty: a beep and the clipboard unchanged
    QTest::addColumn<QString>("after");
    QTest::newRow("copy a word") << "ab cd" << Range{3, 2} << false << "cd"
                                 << "ab_cd";
    // The selection covers b, the separator and c. The clipboard gets just the two letters, with
    // nothing in place of the separator.
    QTest::newRow("copy skips separators") << "ab cd" << Range{1, 3} << false << "bc"
                                           << "ab_cd";
    QTest::newRow("copy of separators only beeps") << "ab  cd" << Range{2, 2} << false << ""
                                                   << "ab__cd";
    QTest::newRow("copy without a selection beeps") << "ab" << Range{1, 0} << false << ""
                                                    << "ab";
    QTest::newRow("cut removes the selection") << "abcd" << Range{1, 2} << true << "bc"
                                               << "ad";
    // Cut removes only what it could copy: with nothing but separators selected it beeps and
    // leaves the text and the clipboard as they were.
    QTest::newRow("cut of separators only keeps them") << "a  b" << Range{1, 2} << true << ""
                                                       << "a__b";
    QTest::newRow("whole characters") << QString::fromUtf8("x\xF0\x9F\x98\x80y") << Range{1, 1} << false
                                      << QString::fromUtf8("\xF0\x9F\x98\x80")
                                      << QString::fromUtf8("x\xF0\x9F\x98\x80y");
  }
  void theClipboard() {
    QFETCH(QString, text);
    QFETCH(Range, selection);
    QFETCH(bool, cut);
    QFETCH(QString, clipboard);
    QFETCH(QString, after);
    Fixture f;
    f.focus();
    f.component->setText(text);
    f.control->setInsertPointRange(selection);
    // A known text lies on the clipboard first, so a refused copy shows as this text still being
    // there.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    const quint64 beeps = beepCount();
    key(f.control, cut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), clipboard.isEmpty() ? QStringLiteral("before") : clipboard);
    QCOMPARE(beepCount(), beeps + (clipboard.isEmpty() ? 1 : 0));
    QCOMPARE(shown(*f.component), after);
  }

  void theMenuItemsFollowTheState() {
    Fixture f;
    f.focus();
    // The clipboard outlives each test, so it is emptied here; otherwise text from an earlier one
    // would enable paste.
    QApplication::clipboard()->clear();
    // The control answers with an optional bool: a value says whether the item is enabled, no
    // value that the control doesn't handle it. Dereference only for the items it knows, unlike
    // undo below.
    QVERIFY(!*f.control->validateUserInterfaceItem("selectAll", nullptr));
    QVERIFY(!*f.control->validateUserInterfaceItem("paste", nullptr));
    f.component->setText(QStringLiteral("abc"));
    QVERIFY(*f.control->validateUserInterfaceItem("selectAll", nullptr));
    // Letters alone don't enable copy; it needs a selection, which select all makes just below.
    QVERIFY(!*f.control->validateUserInterfaceItem("copy", nullptr));
    key(f.control, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.control->insertPointRange(), (Range{0, 3}));
    QVERIFY(*f.control->validateUserInterfaceItem("copy", nullptr));
    QVERIFY(*f.control->validateUserInterfaceItem("cut", nullptr));
    QApplication::clipboard()->setText(QStringLiteral("z"));
    QVERIFY(*f.control->validateUserInterfaceItem("paste", nullptr));
    QVERIFY(!f.control->validateUserInterfaceItem("undo", nullptr).has_value());
  }

  // An input method that composes "k", replaces it by a composed character and commits leaves exactly that.
  void inputMethodsComposeAndCommit() {
    Fixture f;
    f.focus();
    f.component->setText(QStringLiteral("ab"));
    f.control->setInsertPointRange({1, 0});
    // The composed text is placed in the letters at once and marked, so the text reads akb while
    // the marked range covers one letter from location 1.
    QInputMethodEvent composing(QStringLiteral("k"), {});
    QApplication::sendEvent(f.control, &composing);
    QCOMPARE(shown(*f.component), QStringLiteral("akb"));
    QVERIFY(f.control->hasMarkedText());
    QCOMPARE(f.control->markedRange(), (Range{1, 1}));
    // A new preedit string replaces the marked letter instead of adding to it, so there are still
    // three letters.
    QInputMethodEvent replaced(QString::fromUtf8("\xE1\xB8\xB1"), {});
    QApplication::sendEvent(f.control, &replaced);
    QCOMPARE(shown(*f.component), QString::fromUtf8("a\xE1\xB8\xB1"
                                                    "b"));
    // The event's preedit text is empty and only the commit string is set: the commit takes the
    // place of the marked text, ends the composition and leaves the caret behind the new letter,
    // at 2.
    QInputMethodEvent committed;
    committed.setCommitString(QString::fromUtf8("k\xCC\x81"));  // decomposed: NFC makes one letter
    QApplication::sendEvent(f.control, &committed);
    QCOMPARE(shown(*f.component), QString::fromUtf8("a\xE1\xB8\xB1"
                                                    "b"));
    QCOMPARE(f.component->letterCount(), 3);
    QVERIFY(!f.control->hasMarkedText());
    QCOMPARE(f.control->insertPointRange(), (Range{2, 0}));
    // An empty event with nothing composed leaves a selection alone.
    f.control->setInsertPointRange({0, 2});
    QInputMethodEvent empty;
    QApplication::sendEvent(f.control, &empty);
    QCOMPARE(f.component->letterCount(), 3);
    // The surrounding text handed to input methods is that of the component, with the composed
    // character as committed.
    QCOMPARE(f.control->inputMethodQuery(Qt::ImSurroundingText).toString(), QString::fromUtf8("a\xE1\xB8\xB1"
                                                                                              "b"));
  }

  // --- Mouse -----------------------------------------------------------------------------------------------

  void clicksAndDrags_data() {
    QTest::addColumn<int>("fromX");
    QTest::addColumn<int>("toX");
    QTest::addColumn<Range>("expected");
    // Three boxes of 42 from x 137 in a 400 × 60 control.
    QTest::newRow("right of the last letter") << 390 << 390 << Range{3, 0};
    QTest::newRow("left of the first letter") << 5 << 5 << Range{0, 0};
    // Position 180 is one pixel inside the second box, so the caret goes to the edge at 179, which
    // is place 1.
    QTest::newRow("between the first two") << 180 << 180 << Range{1, 0};
    QTest::newRow("a drag to the right") << 140 << 225 << Range{0, 2};
    // A range has no direction: from 225 to 140 the press is at place 2 and the release at 0, and
    // the location is still the smaller one.
    QTest::newRow("the same drag to the left") << 225 << 140 << Range{0, 2};
  }
  void clicksAndDrags() {
    QFETCH(int, fromX);
    QFETCH(int, toX);
    QFETCH(Range, expected);
    Fixture f;
    f.component->setText(QStringLiteral("abc"));
    QTest::mousePress(f.control, Qt::LeftButton, {}, QPoint(fromX, 30));
    QTest::mouseMove(f.control, QPoint(toX, 30));
    QTest::mouseRelease(f.control, Qt::LeftButton, {}, QPoint(toX, 30));
    QCOMPARE(f.control->insertPointRange(), expected);
  }

  void aDoubleClickSelectsAll() {
    Fixture f;
    f.component->setText(QStringLiteral("abcd"));
    QTest::mouseDClick(f.control, Qt::LeftButton, {}, QPoint(150, 30));
    QCOMPARE(f.control->insertPointRange(), (Range{0, 4}));
    // Nothing focuses the control here beforehand, so the caret layer appears only because the
    // double click brought the focus; it may take a moment.
    QTRY_VERIFY(f.control->insertPointLayer());
    QVERIFY(f.control->insertPointLayer()->isRangeSelection());
  }

  // --- Focus keys ------------------------------------------------------------------------------------------

  void tabAndReturn_data() {
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("withNext");
    QTest::addColumn<bool>("withPrevious");
    QTest::addColumn<int>("delegateAsked");
    QTest::addColumn<bool>("focusMoves");
    // Only going forward without a next view asks the delegate. The Shift-Return row, without a
    // previous view, neither asks nor moves the focus.
    QTest::newRow("Return without a next view asks") << int(Qt::Key_Return) << false << false << false << 1 << false;
    QTest::newRow("Enter without a next view asks") << int(Qt::Key_Enter) << false << false << false << 1 << false;
    QTest::newRow("Tab to the next view") << int(Qt::Key_Tab) << false << true << false << 0 << true;
    QTest::newRow("Shift-Return without a previous view")
        << int(Qt::Key_Return) << true << false << false << 0 << false;
    // Qt reports Shift-Tab as its own key, Backtab, with Shift still held, so the row sets both.
    QTest::newRow("Backtab to the previous view") << int(Qt::Key_Backtab) << true << false << true << 0 << true;
  }
  void tabAndReturn() {
    QFETCH(int, keyCode);
    QFETCH(bool, shift);
    QFETCH(bool, withNext);
    QFETCH(bool, withPrevious);
    QFETCH(int, delegateAsked);
    QFETCH(bool, focusMoves);
    Fixture f;
    Delegate delegate;
    f.control->setDelegate(&delegate);
    // The line edit serves as the neighbour in either direction, so its having the focus shows
    // that the key moved it.
    if (withNext) f.control->setNextViewToSetAsKeyView(f.other);
    if (withPrevious) f.control->setPreviousViewToSetAsKeyView(f.other);
    f.focus();
    key(f.control, keyCode, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(delegate.asked, delegateAsked);
    QCOMPARE(f.other->hasFocus(), focusMoves);
  }

  // --- Layers and states -----------------------------------------------------------------------------------

  void typingAddsOneLayerAndDeletingRemovesOne() {
    Fixture f;
    f.focus();
    // The boxes of a newly bound component appear without popping in; later letters pop in.
    f.component = std::make_shared<Component>();
    f.component->setText(QStringLiteral("abcd"));
    // The letters are set before binding, so all four boxes come from the new component and none
    // has the animation for later letters.
    f.control->setInputComponent(f.component);
    // This is a copy of the list, so the pointers can be compared after the edit. Equal pointers
    // mean that boxes were kept and not built anew.
    const auto before = f.control->letterLayers();
    f.control->setInsertPointRange({2, 0});
    typeText(f.control, QStringLiteral("x"));
    const auto after = f.control->letterLayers();
    // With x typed at place 2 the boxes belong to a, b, x, c and d, so the old ones at 2 and 3 are
    // now at 3 and 4.
    QCOMPARE(after.size(), 5);
    QCOMPARE(after[0], before[0]);
    QCOMPARE(after[1], before[1]);
    QCOMPARE(after[3], before[2]);
    QCOMPARE(after[4], before[3]);
    QVERIFY(!before.contains(after[2]));
    QVERIFY(after[2]->animationKeys().contains(TypographySuggestionsInputComponentControlLetterLayer::orderInKey));
    QVERIFY(!after[0]->animationKeys().contains(TypographySuggestionsInputComponentControlLetterLayer::orderInKey));
    // Removing the middle letter removes exactly its box; the ones to its right move left.
    const QRectF movedFrom = after[3]->frame();
    // Typing left the caret at 3, behind x. Right moves it to 4, so Backspace removes c, the box
    // at index 3, and not x.
    key(f.control, Qt::Key_Right);
    key(f.control, Qt::Key_Backspace);
    const auto removed = f.control->letterLayers();
    QCOMPARE(removed.size(), 4);
    QCOMPARE(removed,
             (QList<TypographySuggestionsInputComponentControlLetterLayer*>{after[0], after[1], after[2], after[4]}));
    QVERIFY(removed[2]->frame().x() < movedFrom.x());
  }

  // Every box shows its own letter at its own size in the current look, also where boxes of the same
  // character share a picture, where the boxes come back to a size they had, and after the tint changed.
  void boxesShowTheirLetterInTheCurrentLook() {
    Fixture f;
    f.focus();
    // Draws each letter afresh with the layer's own drawing routine, at its size and pixel scale,
    // and compares the pixels with what the layer holds. A shared or kept picture that is out of
    // date therefore shows up as a difference.
    const auto showTheirLetters = [&] {
      for (const auto* layer : f.control->letterLayers()) {
        const qreal scale = layer->contentsScale();
        const QSizeF size = layer->bounds().size();
        QImage fresh(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
                     QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it must be cleared before drawing and comparing.
        fresh.fill(Qt::transparent);
        QPainter p(&fresh);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        TypographySuggestionsInputComponentControlLetterLayer::drawLetter(p, *layer->letter(), size);
        p.end();
        if (layer->contents() != fresh) return false;
      }
      return true;
    };
    // The a and b occur twice, so boxes can share a picture, and the space adds a separator box.
    // Six boxes of 42 take 252 of the 300 available, so the height still sets their size.
    typeText(f.control, QStringLiteral("abca b"));
    QVERIFY(showTheirLetters());
    const QSizeF wide = f.control->letterLayers().first()->bounds().size();
    // Twelve letters leave 300 / 12 = 25 for each, so all boxes shrink; the six Backspaces below
    // bring them back to the first size.
    typeText(f.control, QStringLiteral("cdefgh"));
    QVERIFY(f.control->letterLayers().first()->bounds().size().width() < wide.width());
    QVERIFY(showTheirLetters());
    for (int i = 0; i < 6; ++i) key(f.control, Qt::Key_Backspace);
    QCOMPARE(f.control->letterLayers().first()->bounds().size(), wide);
    QVERIFY(showTheirLetters());
    auto* defaults = ECPreferenceController::userDefaults();
    const int tint = ECAppearanceHelper::sharedAppearanceHelper()->generalTint();
    const qreal shadow = f.control->letterLayers().first()->shadowOpacity();
    // The tint is either 0 or 1, so 1 − tint picks the other one. The layers follow later, and the
    // changed shadow opacity is the sign that they have.
    defaults->setInteger(1 - tint, EmbloraCorePreference_GeneralTint);
    QTRY_VERIFY(f.control->letterLayers().first()->shadowOpacity() != shadow);
    QVERIFY(showTheirLetters());
    // Takes the preference back to its default, since later tests in this process read it too.
    defaults->removeObjectForKey(EmbloraCorePreference_GeneralTint);
  }

  void aSelectionIsASteadyBandAndAnInactiveWindowAFaintBar() {
    Fixture f;
    f.focus();
    f.component->setText(QStringLiteral("abc"));
    f.control->setInsertPointRange({1, 2});
    auto* caret = f.control->insertPointLayer();
    // The band covers letters 1 and 2 and reaches 2 past them on each side: x is 137 + 42 − 2 =
    // 177 and the width 2 × 42 + 4 = 88.
    QCOMPARE(caret->frame(), QRectF(137 + 42 - 2, 0, 2 * 42 + 4, 52));
    QVERIFY(caret->isRangeSelection());
    QVERIFY(!caret->animationKeys().contains(
        TypographySuggestionsInputComponentControlInsertPointLayer::blinkAnimationKey));
    // Alpha is compared in tenths because QColor stores it with limited precision: 0.3 for a
    // selection in an active window, 0.1 in an inactive one.
    QCOMPARE(qRound(caret->backgroundColor().alphaF() * 10), 3);
    // The same layer turns from band to caret and starts to blink again, so the pointer taken
    // above stays valid as long as the focus does.
    f.control->setInsertPointRange({1, 0});
    QVERIFY(
        caret->animationKeys().contains(TypographySuggestionsInputComponentControlInsertPointLayer::blinkAnimationKey));
    // Only the activity tracker is told; the window keeps its focus and with it the caret layer,
    // which stops blinking and grows faint.
    WindowActivity::instance()->handleApplicationActive(false);
    QTRY_VERIFY(!caret->windowIsActive());
    QVERIFY(!caret->animationKeys().contains(
        TypographySuggestionsInputComponentControlInsertPointLayer::blinkAnimationKey));
    QCOMPARE(qRound(caret->backgroundColor().alphaF() * 10), 1);
    WindowActivity::instance()->handleApplicationActive(true);
    // Activation and the focus window are reported separately, so both are given before the caret
    // is expected to blink again.
    WindowActivity::instance()->handleFocusWindowChanged(f.window.windowHandle());
    QTRY_VERIFY(caret->windowIsActive());
    QVERIFY(
        caret->animationKeys().contains(TypographySuggestionsInputComponentControlInsertPointLayer::blinkAnimationKey));
  }

  void theRemoveButtonAndThePlaceholder() {
    Fixture f;
    f.control->setPlaceholderStringIfNoCharactersArePresent(QStringLiteral("Your name"));
    // The placeholder needs an empty control without the focus, the remove button needs both
    // letters and the focus. The steps below change one of the two at a time.
    QVERIFY(f.control->showsPlaceholder());
    QVERIFY(!f.control->removeEverythingButton()->isVisible());
    f.focus();
    QVERIFY(!f.control->showsPlaceholder());
    QVERIFY(!f.control->removeEverythingButton()->isVisible());
    typeText(f.control, QStringLiteral("ab"));
    QVERIFY(f.control->removeEverythingButton()->isVisible());
    // The button's right edge is 16 from the control's: 400 − 16 − 24 = 360.
    QCOMPARE(f.control->removeEverythingButton()->geometry(), QRect(360, 22, 24, 24));
    f.other->setFocus();
    // The caret layer's going marks the end of the focus change, so the button and placeholder are
    // checked only after it.
    QTRY_VERIFY(!f.control->insertPointLayer());
    QVERIFY(!f.control->removeEverythingButton()->isVisible());
    QVERIFY(!f.control->showsPlaceholder());
    f.focus();
    // The click empties the component but the control keeps the focus, so typing can go on at
    // once; the button hides because no letters are left.
    QTest::mouseClick(f.control->removeEverythingButton(), Qt::LeftButton);
    QCOMPARE(f.component->letterCount(), 0);
    QVERIFY(f.control->hasFocus());
    QVERIFY(!f.control->removeEverythingButton()->isVisible());
  }

  // The range never points past the letters: a change made elsewhere or a new component puts the caret at the end.
  void theRangeFollowsChangesMadeElsewhere() {
    Fixture f;
    f.focus();
    f.component->setText(QStringLiteral("abcdef"));
    f.control->setInsertPointRange({2, 3});
    f.component->setText(QStringLiteral("xy"));
    // Six letters became two, so the selection up to 5 would point past the end; it turns into a
    // caret at 2. Backspace then works on y, the new last letter.
    QCOMPARE(f.control->insertPointRange(), (Range{2, 0}));
    key(f.control, Qt::Key_Backspace);
    QCOMPARE(shown(*f.component), QStringLiteral("x"));
    auto other = std::make_shared<Component>();
    other->setText(QStringLiteral("hello"));
    f.control->setInsertPointRange({0, 1});
    // The old selection {0, 1} would fit in hello too, yet a new component resets the range to its
    // end, 5.
    f.control->setInputComponent(other);
    QCOMPARE(f.control->insertPointRange(), (Range{5, 0}));
    QCOMPARE(f.control->letterLayers().size(), 5);
    typeText(f.control, QStringLiteral("!"));
    QCOMPARE(shown(*other), QStringLiteral("hello!"));
    // After the switch the control edits only the new component; the old one keeps its single
    // letter.
    QCOMPARE(shown(*f.component), QStringLiteral("x"));
  }

  void teardownTwiceAndEventsAfterwards() {
    Fixture f;
    f.focus();
    f.component->setText(QStringLiteral("ab"));
    f.control->teardown();
    // The second call must find nothing left to undo and do no harm.
    f.control->teardown();
    QVERIFY(!f.control->inputComponent());
    QVERIFY(f.control->letterLayers().isEmpty());
    // Keys and paste arrive without a component here and must pass without touching one.
    typeText(f.control, QStringLiteral("c"));
    key(f.control, Qt::Key_Backspace);
    f.control->paste();
    // The component outlives its tie to the control, so changing it now must work with no boxes
    // left to update.
    f.component->setText(QStringLiteral("xyz"));
    QCOMPARE(shown(*f.component), QStringLiteral("xyz"));
  }
};

int main(int argc, char** argv) {
  // Comes before QApplication is made, so the application starts in the isolated environment.
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestTypographyControl t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_typography_control.moc"
