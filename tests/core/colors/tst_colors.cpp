// Colours, colour handles and the colours container: clamping, notifications, per-handle edits, merging,
// clean-up and undo.
#include "ECBaseObject.h"
#include "ECColor.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECFillFilters.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECObservation.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <array>
#include <cmath>
#include <limits>

namespace {
// A minimal style that owns one colour handle, as fills and strokes do.
class TestColorStyle : public ECObject {
  EC_CLASS_INFO
 public:
  // A default handle belongs to no container until the style's object is added to a document. It
  // has a colour from the start, so objectWithColor can edit that colour straight away.
  ECRef<ECColorHandle> handle = std::make_shared<ECColorHandle>();
};

// The property table is built on the first call and kept for the life of the program; main makes
// that call before the tests run. "colorHandle" is the style's one declared property, so code that
// walks an object's properties has no other way to reach the handle.
const ECClassInfo& TestColorStyle::staticClassInfo() {
  static const ECClassInfo* info =
      ECClassBuilder<TestColorStyle>("TestColorStyle", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<TestColorStyle>(); })
          .accessor<ECObjectRef>(
              "colorHandle", [](const TestColorStyle& s) { return std::static_pointer_cast<ECObject>(s.handle); },
              [](TestColorStyle& s, const ECObjectRef& h) {
                // A null value or an object of another class is ignored rather than stored, so
                // setting by key never leaves the style without a handle.
                if (auto handle = std::dynamic_pointer_cast<ECColorHandle>(h)) s.handle = handle;
              },
              {.flags = ECPropertyStandard | ECPropertyOwned})
          .build();
  return *info;
}

// Each call makes a colour of its own, even for components used before. Tests of merging rely on
// this: two objects made with 0.2, 0.4, 0.6 hold two distinct colours until both are added to a
// document. The components are set without naming a handle, so the colour itself changes.
ECBaseObjectRef objectWithColor(float r, float g, float b) {
  auto style = std::make_shared<TestColorStyle>();
  style->handle->color()->setRGBA(r, g, b, 1);
  auto object = std::make_shared<ECBaseObject>();
  object->setSize(QSizeF(10, 10));
  object->setFilters({style});
  return object;
}

// The cast is unchecked: the object must have at least one filter, and the first must be a
// TestColorStyle. It suits objects from objectWithColor and copies of them, not scenario objects
// that begin with a gradient or have no filters.
ECRef<ECColorHandle> handleOf(const ECBaseObjectRef& object) {
  return std::static_pointer_cast<TestColorStyle>(object->filters().first())->handle;
}

// Counts what a handle tells its delegate, so that this can be compared with what observers of the
// handle's "color" key hear. The handle is given a plain pointer, so declare the delegate before
// the handle; it is then destroyed after it.
struct CountingDelegate : ECColorHandleDelegate {
  int calls = 0;
  void colorInColorHandleDidChange(ECColorHandle*) override { ++calls; }
};

// A document with undo. The manager is declared before the container because the container is
// given its address: members are destroyed in reverse order, so the container goes while the
// manager still exists.
struct DocumentFixture {
  ECUndoManager undo;
  ECRef<ECObjectsContainer> container = std::make_shared<ECObjectsContainer>();
  DocumentFixture() {
    // With grouping by event off, undo groups begin and end where step() says, so one undo() in a
    // test takes back exactly one step() and does not depend on the event loop.
    undo.setGroupsByEvent(false);
    container->setUndoManager(&undo);
  }
  ECColorsContainer* colors() const { return container->colorsContainer(); }
  // Runs the change as one undo group. A QVERIFY or QCOMPARE that fails inside the change returns
  // from the lambda alone: the group is still closed and the test function carries on after
  // step(), with the failure recorded.
  void step(const std::function<void()>& change) {
    undo.beginUndoGrouping();
    change();
    undo.endUndoGrouping();
  }
};

// A document with colours of its own and objects not yet in it, made the same way each time, so that ways of
// adopting the objects' colour handles can be compared. Colours are named by letters: A, B, C, and z and Z
// (red +0 and −0, which are equal). The document's tokens: "A" an object using A, "A*" a swatch of A. The
// objects' tokens: "A" a style of A, "A=" a style sharing the colour of the last style of A, "gAB" a gradient
// fill from A to B, "-" no colour, "12A" twelve styles of A (as many as an object takes).
struct AdoptionScenario {
  DocumentFixture doc;
  QList<ECBaseObjectRef> objects;
  QList<ECRef<ECColorHandle>> handles;         // the objects', in the order adopting walks them
  // Keyed by address, so anything created while adopting has no entry and appears as "?" in
  // state(). Names depend only on position, which lets scenarios built separately from the same
  // strings be compared as text.
  QHash<const ECObject*, QString> names;       // of every colour and handle before adopting
  QList<ECRef<ECObject>> keep;                 // so that no name's address is taken again
  QStringList heard;                           // by watchers, in order
  // Declared last so that the observations are destroyed first, while the colours, handles and the
  // list they write to still exist. Their callbacks capture this, so a scenario must stay where it
  // was built: don't copy or move it.
  std::vector<ECObservation> watching;

  // Builds in a fixed order: the document's own colours, then the objects outside it, then names
  // for everything that exists, and watchers at the end. Naming has to come before adopting
  // changes which colour a handle has, and watching has to come last so that heard holds nothing
  // from the setting up.
  AdoptionScenario(const QString& document, const QString& batch, bool watched) {
    auto components = [](QChar letter) -> std::array<float, 4> {
      switch (letter.toLatin1()) {
        case 'A': return {0.2f, 0.4f, 0.6f, 1};
        case 'B': return {0.9f, 0.1f, 0.1f, 1};
        case 'C': return {0, 0.5f, 0.5f, 0.5f};
        case 'z': return {0.0f, 0.5f, 0.5f, 1};
        // Every letter without a case of its own ends up here, not just Z, so a mistyped letter in
        // a token quietly gives a colour with red −0.
        default: return {-0.0f, 0.5f, 0.5f, 1};
      }
    };
    auto styleOf = [&](QChar letter) {
      auto style = std::make_shared<TestColorStyle>();
      const auto c = components(letter);
      style->handle->color()->setInitialComponents(c[0], c[1], c[2], c[3]);
      return style;
    };
    auto objectWith = [](const ECObjectList& filters) {
      auto object = std::make_shared<ECBaseObject>();
      object->setSize(QSizeF(10, 10));
      object->setFilters(filters);
      return object;
    };
    // The document's tokens are applied in order, so "A A* B*" first adds an object using A, then
    // creates swatches of A and B. A swatch is created first and given its components afterwards.
    doc.step([&] {
      for (const QString& token : document.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (token.endsWith(QLatin1Char('*'))) {
          const auto swatch = doc.colors()->newColor();
          const auto c = components(token[0]);
          swatch->setRGBA(c[0], c[1], c[2], c[3]);
        } else {
          doc.container->addObject(objectWith({styleOf(token[0])}));
        }
      }
    });
    // Remembers, by letter, the colour that a later "=" token shares. It is filled from the
    // token's last character after each token, so "12A" leaves the twelfth style's colour under A,
    // while "A=" files its entry under '=' and leaves the one for A as it was. Gradients are
    // passed over, so "gAB" doesn't count as a use of A.
    QHash<QChar, ECRef<ECColor>> lastOf;
    for (const QString& token : batch.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      ECObjectList filters;
      // Nothing to append: the object is still created below, with an empty filter list, and so
      // contributes no handles.
      if (token == QLatin1String("-")) {
      } else if (token.startsWith(QLatin1Char('g'))) {
        auto fill = std::make_shared<ECFillWithGradientFilter>();
        QList<ECGradientStepRef> steps;
        for (qsizetype i = 1; i < token.size(); ++i) {
          const auto c = components(token[i]);
          // The components pass through QColor, which holds each channel to the nearest 1/65535.
          // 0.9 falls between two such values, so a gradient's B need not equal a style's B
          // exactly. That does no harm here, as the ways of adopting are compared with each other
          // and not with fixed components.
          steps.append(std::make_shared<ECGradientStep>(double(i - 1), QColor::fromRgbF(c[0], c[1], c[2], c[3])));
        }
        fill->gradient()->setGradientSteps(steps);
        filters.append(fill);
      } else if (token.endsWith(QLatin1Char('='))) {
        auto style = styleOf(token[0]);
        // The letter must have appeared as a plain token earlier in the same batch; otherwise the
        // lookup yields a null colour.
        style->handle->setColor(lastOf.value(token[0]));
        filters.append(style);
      } else {
        // Everything before the last character is the count: "12A" gives 12 and "3B" gives 3,
        // while a lone "A" has no digits and means one style. Each of these styles gets a separate
        // colour with equal components.
        const int times = token.size() > 1 ? token.chopped(1).toInt() : 1;
        for (int i = 0; i < times; ++i) filters.append(styleOf(token.back()));
      }
      for (const auto& f : filters) {
        if (const auto style = std::dynamic_pointer_cast<TestColorStyle>(f)) lastOf.insert(token.back(), style->handle->color());
      }
      objects.append(objectWith(filters));
      handles += ECColorsContainer::colorHandlesOwnedBy(*objects.last());
    }
    const QList<ECRef<ECColor>> colours = doc.colors()->colors();
    // The document's colours are named d0, d1 and so on by their place in the list, and their
    // handles d0.0, d0.1 by their place among the colour's users.
    for (qsizetype i = 0; i < colours.size(); ++i) {
      names.insert(colours[i].get(), QStringLiteral("d%1").arg(i));
      keep.append(colours[i]);
      const QList<ECColorHandle*> users = colours[i]->colorHandles();
      for (qsizetype k = 0; k < users.size(); ++k) names.insert(users[k], QStringLiteral("d%1.%2").arg(i).arg(k));
    }
    // A colour shared by several handles takes its name from the first of them. For "A A= A= B A",
    // h0, h1 and h2 all have c0, h3 has c3 and h4 has c4. The colours are put in keep because
    // adopting may point every handle elsewhere, and a freed address could then be reused under an
    // old name.
    for (qsizetype i = 0; i < handles.size(); ++i) {
      names.insert(handles[i].get(), QStringLiteral("h%1").arg(i));
      if (!names.contains(handles[i]->color().get())) names.insert(handles[i]->color().get(), QStringLiteral("c%1").arg(i));
      keep.append(handles[i]->color());
    }
    if (!watched) return;
    // As the colours panel and a colour picker do.
    auto hear = [this](const QString& what) {
      // Records the size of the list at the moment of the notice, so two runs agree only if the
      // notices come in the same order with the same intermediate lists. When the new value is not
      // an object list, QVariant yields an empty one and the entry ends in 0.
      return [this, what](ECObject*, const QString&, const QVariant&, const QVariant& now) {
        const auto list = now.value<ECObjectList>();
        heard.append(QStringLiteral("%1 %2").arg(what).arg(list.size()));
      };
    };
    watching.emplace_back(doc.colors(), QStringLiteral("colors"), hear(QStringLiteral("colors")));
    for (const auto& c : colours) watching.emplace_back(c.get(), QStringLiteral("colorHandles"), hear(names.value(c.get())));
    if (!handles.isEmpty()) watching.emplace_back(handles.first().get(), QStringLiteral("color"), hear(QStringLiteral("h0")));
  }

  // Each listed colour with its components, swatch flag and handles in order; each handle's colour.
  QStringList state() const {
    auto nameOf = [this](const ECObject* o) { return names.value(o, QStringLiteral("?")); };
    QStringList out;
    for (const auto& c : doc.colors()->colors()) {
      QStringList users;
      for (const ECColorHandle* h : c->colorHandles()) users.append(nameOf(h));
      out.append(QStringLiteral("%1 %2%3 [%4]").arg(nameOf(c.get()), c->colorHash(), c->isUserCreated() ? QStringLiteral("*") : QString(),
                                                   users.join(QLatin1Char(' '))));
    }
    for (const auto& h : handles) {
      // Adopted handles must name this document's container as theirs; " outside" marks one that
      // was left behind even if its colour is right.
      out.append(QStringLiteral("%1 → %2%3").arg(nameOf(h.get()), nameOf(h->color().get()),
                                                  h->colorsContainer() == doc.colors() ? QString() : QStringLiteral(" outside")));
    }
    return out;
  }
  QStringList described() const { return state() + heard; }
};
}  // namespace

// Qt Test calls the private slots in the order declared, and runs a test once for each row of the
// slot with the same name plus "_data". Each test builds its own documents and colours, so none
// depends on an earlier one.
class TestColors : public QObject {
  Q_OBJECT
 private slots:
  void componentsAreClampedButOtherwiseExact_data();
  void componentsAreClampedButOtherwiseExact();
  void handleAnnouncesColor_data();
  void handleAnnouncesColor();
  void editFromHandleSplitsSharedColour();
  void editFromOnlyUserChangesInPlace();
  void shiftHueWrapsAndClamps();
  void handlesOfOneColourAtAnyCount_data();
  void handlesOfOneColourAtAnyCount();
  void addingObjectsMergesEqualColours();
  void adoptingTogetherEqualsOneAtATime_data();
  void adoptingTogetherEqualsOneAtATime();
  void addingALargeGroupAdoptsEachHandleOnce();
  void mergingFollowsEditsAndPrefersSwatches();
  void cleanUpHonoursNestedSuspension();
  void removeColorRefusesColoursInUse();
  void sortedLists();
  void containerCopyKeepsUserColours();
  void indicatorDrawsWithoutColour();
};

void TestColors::componentsAreClampedButOtherwiseExact_data() {
  QTest::addColumn<float>("in");
  QTest::addColumn<float>("out");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  QTest::newRow("inside stays exact") << 0.3f << 0.3f;
  QTest::newRow("tiny stays exact") << 1e-7f << 1e-7f;
  // The largest float under one. Rounding to 8 or 16 bits per channel would turn it into 1, and
  // the tiny value above into 0, so these rows show that components are kept as plain floats.
  QTest::newRow("just below one") << std::nextafter(1.0f, 0.0f) << std::nextafter(1.0f, 0.0f);
  QTest::newRow("above one clamps") << 1.7f << 1.0f;
  QTest::newRow("negative clamps") << -0.25f << 0.0f;
  QTest::newRow("infinity clamps") << std::numeric_limits<float>::infinity() << 1.0f;
  QTest::newRow("NaN becomes zero") << nan << 0.0f;
}

void TestColors::componentsAreClampedButOtherwiseExact() {
  QFETCH(float, in);
  QFETCH(float, out);
  auto c = std::make_shared<ECColor>();
  c->setRGBA(in, in, in, in);
  QCOMPARE(c->r(), out);
  QCOMPARE(c->g(), out);
  QCOMPARE(c->b(), out);
  QCOMPARE(c->a(), out);
  // By key (archives, the property editor) the same rules hold.
  auto k = std::make_shared<ECColor>();
  // A double holds any float exactly, so the finite rows lose nothing on the way. The infinity row
  // is where the two routes part: setRGBA clamps it to 1, while by key the new colour keeps its
  // initial 0.
  k->setValueForKey(QStringLiteral("r"), double(in));
  // Non-finite values by key are refused as unusable: the colour keeps its component.
  QCOMPARE(k->r(), std::isfinite(in) ? out : 0.0f);
}

void TestColors::handleAnnouncesColor_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<int>("colorNotices");
  QTest::addColumn<int>("descriptionNotices");
  // Each row gives the notices expected on the handle, not on the colour. Re-pointing counts once
  // for each key, as the new colour brings other components and a description. The undo row
  // expects 2 for "color": one for the edit and one for taking it back.
  QTest::newRow("re-pointed") << "repoint" << 1 << 1;
  QTest::newRow("components set on the colour") << "components" << 1 << 0;
  QTest::newRow("components set by key on the colour") << "componentByKey" << 1 << 0;
  QTest::newRow("components changed through another handle") << "otherHandle" << 1 << 0;
  QTest::newRow("undo of a component change") << "undo" << 2 << 0;
  QTest::newRow("description of the colour") << "description" << 0 << 1;
  QTest::newRow("same components again") << "same" << 0 << 0;
}

void TestColors::handleAnnouncesColor() {
  QFETCH(QString, change);
  QFETCH(int, colorNotices);
  QFETCH(int, descriptionNotices);
  DocumentFixture doc;
  CountingDelegate delegate;
  auto handle = std::make_shared<ECColorHandle>(doc.colors(), &delegate);
  auto other = std::make_shared<ECColorHandle>(doc.colors());
  QCOMPARE(other->color(), handle->color());  // both black: one colour
  int colorCount = 0, descriptionCount = 0;
  // Observers are added after both handles exist, so the notices counted are those of the change
  // under test and not those of setting up.
  handle->addObserver(QStringLiteral("color"), [&](ECObject*, const QString&, const QVariant&, const QVariant&) { ++colorCount; });
  handle->addObserver(QStringLiteral("userColorDescription"),
                      [&](ECObject*, const QString&, const QVariant&, const QVariant&) { ++descriptionCount; });
  if (change == "repoint") {
    auto named = ECColor::colorWithComponents(1, 0, 0, 1);
    named->setUserColorDescription(QStringLiteral("Red"));
    doc.step([&] { handle->setColor(named); });
  } else if (change == "components") {
    doc.step([&] { handle->color()->setRGBA(0.5f, 0.25f, 0, 1); });
  } else if (change == "componentByKey") {
    doc.step([&] { handle->color()->setValueForKey(QStringLiteral("g"), 0.5); });
  } else if (change == "otherHandle") {
    doc.step([&] { other->color()->setRGBA(0, 0, 1, 1); });  // none: for every user
  } else if (change == "undo") {
    doc.step([&] { handle->color()->setRGBA(0.1f, 0.2f, 0.3f, 1); });
    QVERIFY(doc.undo.undo());
    QCOMPARE(handle->color()->r(), 0.0f);
  } else if (change == "description") {
    doc.step([&] { handle->color()->setUserColorDescription(QStringLiteral("Ink")); });
  } else if (change == "same") {
    // These are the components the handle's colour already has, so the call must stay silent for
    // the observers and the delegate alike.
    doc.step([&] { handle->color()->setRGBA(0, 0, 0, 1); });
  }
  QCOMPARE(colorCount, colorNotices);
  // The delegate must be told exactly as often as observers of "color". In the description row
  // that is zero: a new description is not a change of colour for it.
  QCOMPARE(delegate.calls, colorNotices);
  QCOMPARE(descriptionCount, descriptionNotices);
}

void TestColors::editFromHandleSplitsSharedColour() {
  DocumentFixture doc;
  auto a = objectWithColor(1, 0, 0);
  auto b = objectWithColor(1, 0, 0);
  // Adding the second object merges its red with the first one's, which is what gives the colour
  // the two users this test needs.
  doc.step([&] { doc.container->addObject(a); doc.container->addObject(b); });
  const auto shared = handleOf(a)->color();
  QCOMPARE(handleOf(b)->color(), shared);
  // Passing a handle means that just this user wants the change. As the colour has another user,
  // the handle is moved to a new colour with the green components, and the shared one stays red
  // for b. Compare editFromOnlyUserChangesInPlace, where no split is needed.
  doc.step([&] { shared->setRGBA(0, 1, 0, 1, handleOf(a).get()); });
  QVERIFY(handleOf(a)->color() != shared);
  QCOMPARE(handleOf(a)->color()->g(), 1.0f);
  QCOMPARE(handleOf(b)->color(), shared);
  QCOMPARE(shared->r(), 1.0f);
  QVERIFY(doc.colors()->colors().contains(handleOf(a)->color()));
  // One step undoes the split and the change.
  QVERIFY(doc.undo.undo());
  QCOMPARE(handleOf(a)->color(), shared);
  QCOMPARE(shared->r(), 1.0f);
  QVERIFY(doc.undo.redo());
  QCOMPARE(handleOf(a)->color()->g(), 1.0f);
  QCOMPARE(handleOf(b)->color(), shared);
}

void TestColors::editFromOnlyUserChangesInPlace() {
  DocumentFixture doc;
  auto a = objectWithColor(1, 0, 0);
  doc.step([&] { doc.container->addObject(a); });
  const auto color = handleOf(a)->color();
  // The handle is named as in a split, but it is the colour's one user, so the same colour object
  // must be edited and kept.
  doc.step([&] { color->setRGBA(0, 0, 1, 1, handleOf(a).get()); });
  QCOMPARE(handleOf(a)->color(), color);
  QCOMPARE(color->b(), 1.0f);
}

// Hue is a fraction of a full turn and wraps, while saturation and value are offsets that stop at
// the ends of 0 to 1. In the last shift saturation 1 + 5 stops at 1 and value 1 − 0.4 gives 0.6;
// alpha is left alone throughout.
void TestColors::shiftHueWrapsAndClamps() {
  auto c = ECColor::colorWithComponents(1, 0, 0, 0.5f);
  c->shiftHue(1.0f / 3.0f, 0, 0);  // red → green
  QVERIFY(std::abs(c->g() - 1.0f) < 1e-6f && c->r() < 1e-6f && c->b() < 1e-6f);
  c->shiftHue(0.75f, 0, 0);  // green (1/3) + 3/4 wraps to 1/12: orange-red
  float h, s, v;
  c->hsv(&h, &s, &v);
  QVERIFY(std::abs(h - 1.0f / 12.0f) < 1e-5f);
  c->shiftHue(0, 5, -0.4f);
  c->hsv(&h, &s, &v);
  QCOMPARE(s, 1.0f);
  QVERIFY(std::abs(v - 0.6f) < 1e-6f);
  QCOMPARE(c->a(), 0.5f);
}

// A colour lists its handles in the order they came, each once, whether it has a few or many (a common
// colour keeps a set beside its list).
void TestColors::handlesOfOneColourAtAnyCount_data() {
  QTest::addColumn<int>("count");
  for (int count : {1, 2, 16, 17, 18, 40}) QTest::addRow("%d", count) << count;
}

void TestColors::handlesOfOneColourAtAnyCount() {
  QFETCH(int, count);
  const auto shared = ECColor::colorWithComponents(0.1f, 0.2f, 0.3f, 1);
  const auto other = ECColor::colorWithComponents(0.5f, 0.5f, 0.5f, 1);
  // A watcher (the colours panel) hears every join and leave, with the list as it then is.
  int told = 0;
  int toldWrong = 0;
  shared->addObserver(QStringLiteral("colorHandles"),
                      [&](ECObject*, const QString&, const QVariant&, const QVariant& now) {
                        ++told;
                        // The colour's own count is read during the notice, so both the list sent
                        // and the count must already be up to date when observers are called.
                        if (now.value<ECObjectList>().size() != shared->usageCount()) ++toldWrong;
                      });
  // Declared after the counters, so if a check fails and the test returns early, the handles are
  // destroyed first and the notices they cause still find live counters.
  QList<ECRef<ECColorHandle>> handles;
  QList<ECColorHandle*> expected;
  for (int i = 0; i < count; ++i) {
    handles.append(std::make_shared<ECColorHandle>());
    handles.last()->setColor(shared);
    expected.append(handles.last().get());
  }
  QCOMPARE(shared->colorHandles(), expected);
  for (const auto& h : handles) shared->attachHandle(h.get());  // already listed: no second entry
  QCOMPARE(shared->colorHandles(), expected);

  // Every other handle leaves and comes back: it is listed again, once, at the end.
  expected.clear();
  // Handles 0, 2, 4 and so on leave, which is half the count rounded up: of 17, nine go to the
  // other colour and eight stay.
  for (int i = 0; i < count; i += 2) handles[i]->setColor(other);
  for (int i = 1; i < count; i += 2) expected.append(handles[i].get());
  QCOMPARE(shared->colorHandles(), expected);
  QCOMPARE(other->usageCount(), (count + 1) / 2);
  for (int i = 0; i < count; i += 2) {
    shared->detachHandle(handles[i].get());  // not listed: nothing happens
    handles[i]->setColor(shared);
    expected.append(handles[i].get());
  }
  QCOMPARE(shared->colorHandles(), expected);
  QCOMPARE(other->usageCount(), 0);
  // Every handle joins once, then the half that left is heard leaving and coming back: for 17 that
  // is 17 + 2 × 9 = 35. The repeated attaches and the detaches of unlisted handles must add
  // nothing. This is checked before handles are destroyed, since their leaving would add to the
  // count.
  QCOMPARE(told, count + 2 * ((count + 1) / 2));
  QCOMPARE(toldWrong, 0);

  // Handles that go away leave their colour.
  expected.removeOne(handles.last().get());
  // The expected entry has to be removed first, while the pointer can still be read from the list.
  // Destroying the last handle must then take it off the colour without any call to do so.
  handles.removeLast();
  QCOMPARE(shared->colorHandles(), expected);
  handles.clear();
  QCOMPARE(shared->usageCount(), 0);
}

void TestColors::addingObjectsMergesEqualColours() {
  DocumentFixture doc;
  auto a = objectWithColor(0.2f, 0.4f, 0.6f);
  auto b = objectWithColor(0.2f, 0.4f, 0.6f);
  auto c = objectWithColor(0.9f, 0.4f, 0.6f);
  doc.step([&] { doc.container->addObject(a); doc.container->addObject(b); doc.container->addObject(c); });
  QCOMPARE(handleOf(a)->color(), handleOf(b)->color());
  QVERIFY(handleOf(c)->color() != handleOf(a)->color());
  // Two, not three: the colour that b brought is replaced by a's and must not be listed beside it.
  QCOMPARE(doc.colors()->colors().size(), 2);
  QCOMPARE(handleOf(a)->color()->usageCount(), 2);
  QCOMPARE(handleOf(a)->colorsContainer(), doc.colors());
  const auto users = handleOf(a)->color()->findReferencingBaseObjectsOfColor();
  QVERIFY(users.has_value());
  QCOMPARE(users->size(), 2);
}

void TestColors::adoptingTogetherEqualsOneAtATime_data() {
  QTest::addColumn<QString>("document");
  QTest::addColumn<QString>("batch");
  QTest::addColumn<bool>("watched");
  QTest::addRow("empty batch") << "A B*" << "" << false;
  QTest::addRow("distinct colours") << "" << "A B C" << false;
  QTest::addRow("repeated colours") << "" << "A B A A B A" << false;
  QTest::addRow("copies shared by styles") << "" << "A A= A= B A" << false;
  QTest::addRow("colours already in the document") << "A B" << "B C A A" << false;
  QTest::addRow("swatches win") << "A A* B*" << "A B B C B" << false;
  QTest::addRow("gradients' colours") << "B" << "gAB A gBCA C" << false;
  QTest::addRow("objects with none") << "A" << "- A - - B -" << false;
  QTest::addRow("zero of either sign") << "" << "Z z Z z" << false;
  QTest::addRow("many handles of few colours") << "A" << "12A 3B 12A gBA 12C 12C" << false;
  QTest::addRow("watched") << "A B*" << "A B C A A= gCA" << true;
  QTest::addRow("watched, many handles") << "A C" << "12A 12A 12C B 5A" << true;
}

// Adopting a batch of objects' handles at once (as opening and importing do) leaves the colours, their
// order and identities, each colour's handles and what watchers hear as adopting one handle at a time.
void TestColors::adoptingTogetherEqualsOneAtATime() {
  // Every way of adopting gets a scenario of its own, built from the same strings, as adopting
  // changes the scenario it is tried on. Adopting one handle at a time comes first and sets the
  // expected result for the others.
  QFETCH(QString, document);
  QFETCH(QString, batch);
  QFETCH(bool, watched);
  AdoptionScenario inTurn(document, batch, watched);
  for (const auto& h : inTurn.handles) h->setColorsContainer(inTurn.doc.colors());
  const QStringList expected = inTurn.described();

  AdoptionScenario together(document, batch, watched);
  together.doc.colors()->adoptColorHandles(together.handles);
  QCOMPARE(together.described(), expected);

  // Added as an import adds them, each object with undo, their handles found ahead: gathered until the last
  // object is in, or until one whose handles were not found ahead comes.
  for (const bool allFoundAhead : {false, true}) {
    AdoptionScenario added(document, batch, watched);
    ECColorsContainer::HandlesFoundAhead found;
    for (qsizetype i = 0; i < added.objects.size(); ++i) {
      // In the first pass objects 1, 4, 7 and so on are left out, so gathering is interrupted
      // again and again and the order of adoption across those interruptions is put to the test.
      if (allFoundAhead || i % 3 != 1)
        found.add(added.objects[i].get(), ECColorsContainer::colorHandlesOwnedBy(*added.objects[i]));
    }
    const QList<ECRef<ECColor>> before = added.doc.colors()->colors();
    added.doc.step([&] {
      const ECColorsContainer::HandlesFoundAhead::Use use(&found);
      // Destroyed before use, being declared after it, so the gathered handles are adopted while
      // the ones found ahead are still available. Both go before step() closes the undo group,
      // which puts the adoption in the same group as the added objects.
      const ECColorsContainer::AdoptingTogether adopting(added.doc.colors());
      for (const auto& o : added.objects) added.doc.container->addObject(o);
      // While gathering, the document's list must not change at all; the new colours show up once
      // adopting goes out of scope. This holds only when every object was found ahead.
      if (allFoundAhead) QCOMPARE(added.doc.colors()->colors(), before);
    });
    QCOMPARE(added.described(), expected);
    if (!allFoundAhead) continue;
    // Taken back and done again, the objects' handles keep their colours.
    if (added.objects.isEmpty()) return;
    // Compared by state() and not described(), because in a watched scenario undo and redo add
    // further notices to heard.
    const QStringList done = added.state();
    const qsizetype own = added.doc.container->objects().size() - added.objects.size();
    QVERIFY(added.doc.undo.undo());
    QCOMPARE(added.doc.container->objects().size(), own);
    QVERIFY(added.doc.undo.redo());
    QCOMPARE(added.doc.container->objects().size(), own + added.objects.size());
    QCOMPARE(added.state(), done);
  }
}

// Merging looks equal colours up by their components: the lookup must see colours edited in place, prefer
// swatches, and hold for many colours at once.
void TestColors::mergingFollowsEditsAndPrefersSwatches() {
  DocumentFixture doc;
  auto a = objectWithColor(0.2f, 0.4f, 0.6f);
  doc.step([&] { doc.container->addObject(a); });
  const auto edited = handleOf(a)->color();
  edited->setRGBA(0.1f, 0.1f, 0.1f, 1);  // its only user: changed in place
  auto b = objectWithColor(0.1f, 0.1f, 0.1f);
  auto c = objectWithColor(0.2f, 0.4f, 0.6f);
  // c has the components that a's colour had before the edit, and b those it has now. A lookup
  // still filed under the old components would get both wrong, giving c the edited colour and
  // missing it for b.
  doc.step([&] { doc.container->addObject(b); doc.container->addObject(c); });
  QCOMPARE(handleOf(b)->color(), edited);
  QVERIFY(handleOf(c)->color() != edited);

  // A swatch of the same components wins over the autogenerated colour that came first.
  auto swatch = doc.colors()->newColor();
  // The swatch gets these components only after it was created and listed, so the lookup must
  // follow this edit too before it can prefer the swatch.
  swatch->setRGBA(0.2f, 0.4f, 0.6f, 1);
  auto d = objectWithColor(0.2f, 0.4f, 0.6f);
  doc.step([&] { doc.container->addObject(d); });
  QCOMPARE(handleOf(d)->color(), swatch);

  // Many distinct colours, each added twice: every pair shares one colour and no colour is listed twice.
  const qsizetype before = doc.colors()->colors().size();
  QList<ECBaseObjectRef> first, second;
  for (int i = 0; i < 300; ++i) {
    first.append(objectWithColor(0.7f, float(i) / 300.0f, 0.3f));
    second.append(objectWithColor(0.7f, float(i) / 300.0f, 0.3f));
  }
  doc.step([&] {
    // All the first ones go in before any second one, so every match in the second round has to be
    // found among more than 300 colours. Red 0.7 keeps these apart from the colours used earlier
    // in the test.
    for (const auto& o : first) doc.container->addObject(o);
    for (const auto& o : second) doc.container->addObject(o);
  });
  for (int i = 0; i < 300; ++i) QCOMPARE(handleOf(second[i])->color(), handleOf(first[i])->color());
  const auto colours = doc.colors()->colors();
  QCOMPARE(colours.size(), before + 300);
  QSet<ECColor*> distinct;
  for (const auto& colour : colours) distinct.insert(colour.get());
  QCOMPARE(distinct.size(), colours.size());
}

// A group's members are walked once each, however many there are; their handles join the document's colours.
void TestColors::addingALargeGroupAdoptsEachHandleOnce() {
  DocumentFixture doc;
  auto group = std::make_shared<ECGroupObject>();
  QList<ECBaseObjectRef> members;
  for (int i = 0; i < 80; ++i) {
    // Odd members get red 1 and even ones red 0, so the 80 members end up sharing two colours with
    // 40 users each.
    members.append(objectWithColor(i % 2 ? 1.0f : 0.0f, 0.5f, 0.25f));
    group->addSubObject(members.last());
  }
  const auto handles = ECColorsContainer::colorHandlesOwnedBy(*group);
  QCOMPARE(handles.size(), members.size());
  QSet<ECColorHandle*> distinct;
  for (const auto& h : handles) distinct.insert(h.get());
  QCOMPARE(distinct.size(), handles.size());
  // Handles must come in the order of the members, since the order of adoption decides the order
  // of the document's colours.
  for (int i = 0; i < members.size(); ++i) QCOMPARE(handles[i], handleOf(members[i]));

  doc.step([&] { doc.container->addObject(group); });
  const auto even = handleOf(members[0])->color();
  const auto odd = handleOf(members[1])->color();
  QVERIFY(even != odd);
  for (int i = 0; i < members.size(); ++i) {
    QCOMPARE(handleOf(members[i])->color(), i % 2 ? odd : even);
    QCOMPARE(handleOf(members[i])->colorsContainer(), doc.colors());
  }
  QCOMPARE(even->usageCount(), 40);
  QCOMPARE(odd->usageCount(), 40);
  QVERIFY(doc.colors()->colors().contains(even));
  QVERIFY(doc.colors()->colors().contains(odd));
}

void TestColors::cleanUpHonoursNestedSuspension() {
  DocumentFixture doc;
  auto handle = std::make_shared<ECColorHandle>(doc.colors());
  auto red = ECColor::colorWithComponents(1, 0, 0, 1);
  handle->setColor(red);
  // Black is what the handle got on being created in this container. Moving the handle to red
  // leaves black listed but without users, which is what cleaning up looks for.
  const auto black = doc.colors()->colors().first();
  QCOMPARE(black->usageCount(), 0);
  doc.colors()->suspendCleaningUpColors();
  // Suspensions are counted: after two of them the first resume brings the count to 1 and must not
  // clean up, even though it asks to, and the second brings it to 0 and does.
  doc.colors()->suspendCleaningUpColors();
  doc.colors()->cleanUp();
  QVERIFY(doc.colors()->colors().contains(black));
  doc.colors()->resumeCleaningUpColorsAndCleanUpIfSuspendCountIsZero(true);
  QVERIFY(doc.colors()->colors().contains(black));  // still suspended once
  doc.colors()->resumeCleaningUpColorsAndCleanUpIfSuspendCountIsZero(true);
  QVERIFY(!doc.colors()->colors().contains(black));
  QVERIFY(doc.colors()->colors().contains(red));
  // The end of the event turn cleans up without being asked.
  auto blue = ECColor::colorWithComponents(0, 0, 1, 1);
  handle->setColor(blue);
  // QTRY_VERIFY runs the event loop while it waits, which gives the deferred clean-up its chance.
  // The local reference keeps red alive, so the check is about the list and not about the colour's
  // lifetime.
  QTRY_VERIFY(!doc.colors()->colors().contains(red));
  // A user colour survives without users.
  auto swatch = doc.colors()->newColor();
  QVERIFY(swatch->isUserCreated());
  doc.colors()->cleanUp();
  QVERIFY(doc.colors()->colors().contains(swatch));
}

void TestColors::removeColorRefusesColoursInUse() {
  DocumentFixture doc;
  auto handle = std::make_shared<ECColorHandle>(doc.colors());
  QVERIFY(!doc.colors()->removeColor(handle->color()));
  ECRef<ECColor> swatch;
  doc.step([&] { swatch = doc.colors()->newColor(); });
  // Creating and removing are separate steps, so the undos below first bring the swatch back and
  // then take back its creation; the redo after them creates it again without removing it.
  doc.step([&] { QVERIFY(doc.colors()->removeColor(swatch)); });
  QVERIFY(!doc.colors()->colors().contains(swatch));
  QVERIFY(doc.undo.undo());
  QVERIFY(doc.colors()->colors().contains(swatch));
  QVERIFY(doc.undo.undo());
  QVERIFY(!doc.colors()->colors().contains(swatch));
  QVERIFY(doc.undo.redo());
  QVERIFY(doc.colors()->colors().contains(swatch));
}

void TestColors::sortedLists() {
  DocumentFixture doc;
  QList<ECRef<ECColorHandle>> handles;
  // The handles are kept in the outer list because a colour's usage counts live handles; if they
  // ended with the lambda, each colour would be left with no users.
  auto use = [&](float r, float g, float b, int times) {
    auto color = ECColor::colorWithComponents(r, g, b, 1);
    for (int i = 0; i < times; ++i) {
      handles.append(std::make_shared<ECColorHandle>(doc.colors()));
      handles.last()->setColor(color);
    }
    return color;
  };
  const auto blue = use(0, 0, 1, 1);
  const auto red = use(1, 0, 0, 3);
  const auto grey = use(0.2f, 0.2f, 0.2f, 2);
  // Drops the black that the handles started with, which would otherwise appear in the sorted
  // lists as a colour with no users.
  doc.colors()->cleanUp();
  QCOMPARE(doc.colors()->colorsSortedByUsage(), (QList<ECRef<ECColor>>{red, grey, blue}));
  // Grey and red share hue 0: usage breaks the tie.
  QCOMPARE(doc.colors()->colorsSortedByHue(), (QList<ECRef<ECColor>>{red, grey, blue}));
  // Only the last place is checked: red and blue are both fully saturated and equally light, so
  // their order rests on a tie, while grey comes last in either list.
  QCOMPARE(doc.colors()->colorsSortedBySaturation().last(), grey);
  QCOMPARE(doc.colors()->colorsSortedByLightness().last(), grey);
  red->setIsUserCreated(true);
  QCOMPARE(doc.colors()->userCreatedColorsSortedByUsage(), (QList<ECRef<ECColor>>{red}));
  QCOMPARE(doc.colors()->autogeneratedColorsSortedByUsage(), (QList<ECRef<ECColor>>{grey, blue}));
  QCOMPARE(red->generatedColorDescription(), QStringLiteral("#FF0000"));
}

void TestColors::containerCopyKeepsUserColours() {
  DocumentFixture doc;
  auto a = objectWithColor(0.1f, 0.2f, 0.3f);
  doc.step([&] { doc.container->addObject(a); });
  auto swatch = doc.colors()->newColor();
  swatch->setUserColorDescription(QStringLiteral("Brand"));
  auto copy = doc.container->copyContainer();
  QVERIFY(copy->colorsContainer() != doc.colors());
  // The colour used by a and the swatch, which has no users and has to be copied for its own sake.
  QCOMPARE(copy->colorsContainer()->colors().size(), 2);
  const auto copiedHandle = handleOf(copy->objects().first());
  QCOMPARE(copiedHandle->colorsContainer(), copy->colorsContainer());
  QVERIFY(copy->colorsContainer()->colors().contains(copiedHandle->color()));
  QCOMPARE(copy->colorsContainer()->userCreatedColorsSortedByUsage().first()->userColorDescription(), QStringLiteral("Brand"));
  // The copy's colours are its own.
  copiedHandle->color()->setRGBA(1, 1, 1, 1);
  QCOMPARE(handleOf(a)->color()->r(), 0.1f);
}

void TestColors::indicatorDrawsWithoutColour() {
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the image before pixels are
    // read or the image is filled again.
    QPainter p(&image);
    ECColor::drawColorIndicatorOfColor(nullptr, p, QRectF(0, 0, 20, 20), true, true);
  }
  // The empty swatch has the red diagonal from bottom-left to top-right.
  const QColor mid = image.pixelColor(9, 10);
  QVERIFY(mid.red() > 150 && mid.green() < 150);
  auto translucent = ECColor::colorWithComponents(0, 0, 1, 0.5f);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    ECColor::drawColorIndicatorOfColor(translucent.get(), p, QRectF(0, 0, 20, 20), false, false);
  }
  // Both pixels lie in the same row under the same half-transparent blue, so they can differ only
  // through what is drawn beneath it.
  QVERIFY(image.pixelColor(3, 3) != image.pixelColor(8, 3));  // checkerboard shows through
}

int main(int argc, char** argv) {
  // Comes before the application object, because QGuiApplication reads environment variables such
  // as QT_QPA_PLATFORM while it is being constructed.
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestColorStyle::staticClassInfo();
  TestColors test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_colors.moc"
