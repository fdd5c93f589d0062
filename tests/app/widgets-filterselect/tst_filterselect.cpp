// The style chooser: tiles grouped under the engine's sub-group names, previews, and adding a style with
// the three answers to replacing a fill.
#include "../panels-layers/PanelsFixture.h"

#include "Alert.h"
#include "ECBaseFilter.h"
#include "ECFillFilters.h"
#include "ECShadowFilters.h"
#include "ECStrokeFilter.h"
#include "FilterSelectWidget.h"

#include <QtTest>

using namespace PanelsTest;

namespace {
QList<const ECClassInfo*> classesOfCategories(const ECBaseObjectList& objects, const QList<int>& categories) {
  QList<const ECClassInfo*> out;
  const auto grouped = ECBaseFilter::groupedFilterClassesByPrincipalCategory(ECBaseFilter::filterClassesForObjects(objects));
  for (int c : categories) out += grouped.value(c);
  return out;
}
}  // namespace

class TestFilterSelect : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }
  void cleanup() { Alert::setTestResponder({}); }

  void tilesGroupedUnderSubGroupNames() {
    Fixture f(QStringLiteral("StylesContentView"));
    const auto r = f.rect("r");
    const QList<const ECClassInfo*> classes = classesOfCategories({r}, {2, 3});
    QVERIFY(!ECBaseFilter::areAllFilterClassesOfSameCategory(classes));
    auto widget = std::make_unique<FilterSelectWidget>(classes, r, ECBaseObjectList{r}, f.objects(), true);
    QStringList headers, captions;
    for (const auto& item : widget->imageBrowserView()->items()) {
      if (auto header = std::dynamic_pointer_cast<ImageBrowserGroupItem>(item)) headers << header->groupTitle();
      else if (auto tile = std::dynamic_pointer_cast<ImageBrowserItem>(item)) captions << tile->displayName();
    }
    QStringList expectedHeaders, expectedCaptions;
    for (const ECFilterClassGroup& g : ECBaseFilter::groupedFilterClassDictionariesWithCategoryNamesAndOrder(classes)) {
      expectedHeaders << g.nameKey;
      for (const ECClassInfo* c : g.classes) expectedCaptions << ECBaseFilter::displayName(*c);
    }
    QCOMPARE(headers, expectedHeaders);
    QCOMPARE(captions, expectedCaptions);
    QCOMPARE(widget->imageBrowserView()->cellSize(), QSizeF(150, 150));
    // A preview of the first tile: the object with that style, from copies.
    const auto first = std::dynamic_pointer_cast<ImageBrowserItem>(widget->imageBrowserView()->items().at(1));
    const ImageBrowserViewSnapshot snapshot{widget->imageBrowserView(), QSizeF(150, 150), 6};
    const ECObjectList before = r->filters();
    QVERIFY(!widget->imageBrowserViewRequestsImageForItem(snapshot, first, 1.0).isNull());
    QCOMPARE(r->filters(), before);
  }

  void replacingAFill_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("fills");
    QTest::addColumn<bool>("oldFillStays");
    QTest::newRow("replace") << int(Alert::FirstButtonReturn) << 1 << false;
    QTest::newRow("add") << int(Alert::SecondButtonReturn) << 2 << true;
    QTest::newRow("cancel") << int(Alert::ThirdButtonReturn) << 1 << true;
  }
  void replacingAFill() {
    QFETCH(int, answer);
    QFETCH(int, fills);
    QFETCH(bool, oldFillStays);
    Fixture f(QStringLiteral("StylesContentView"));
    const auto r = f.rect("r");
    auto old = std::make_shared<ECFillWithColorFilter>(QColor(Qt::red));
    r->setFilters({});
    r->addFilter(old);
    const auto shadowOnly = f.rect("shadow only");
    shadowOnly->setFilters({});
    QStringList buttons;
    Alert::setTestResponder([&](const Alert& alert) -> std::optional<int> {
      buttons = alert.buttonTitles();
      return answer;
    });
    QPointer<FilterSelectWidget> widget = new FilterSelectWidget(classesOfCategories({r}, {1}), r, ECBaseObjectList{r, shadowOnly}, f.objects(), false);
    widget->doneAndApplyFilterToObjectsToApplyTo(std::make_shared<ECFillWithGradientFilter>());
    settle();
    QCOMPARE(buttons.size(), 3);
    int count = 0;
    for (const auto& filter : r->typedFilters()) count += ECBaseFilter::filterType(filter->classInfo()) == ECFilterTypeMaskReplacingFill;
    QCOMPARE(count, fills);
    QCOMPARE(r->filters().contains(old), oldFillStays);
    // The other object gets its own new fill unless the answer was cancel.
    QCOMPARE(shadowOnly->typedFilters().size(), answer == int(Alert::ThirdButtonReturn) ? 0 : 1);
    if (answer != int(Alert::ThirdButtonReturn)) QVERIFY(shadowOnly->typedFilters().first() != r->typedFilters().last());
    delete widget.data();
  }

  void aStyleWithoutFillsIsAddedAtOnce() {
    Fixture f(QStringLiteral("StylesContentView"));
    const auto r = f.rect("r");
    r->setFilters({});
    int asked = 0;
    Alert::setTestResponder([&](const Alert&) -> std::optional<int> {
      ++asked;
      return int(Alert::FirstButtonReturn);
    });
    QPointer<FilterSelectWidget> widget = new FilterSelectWidget(classesOfCategories({r}, {2}), r, ECBaseObjectList{r}, f.objects(), false);
    widget->doneAndApplyFilterToObjectsToApplyTo(std::make_shared<ECStrokeFilter>());
    settle();
    QCOMPARE(asked, 0);
    QCOMPARE(r->typedFilters().size(), 1);
    delete widget.data();
  }
};

QTEST_MAIN(TestFilterSelect)
#include "tst_filterselect.moc"
