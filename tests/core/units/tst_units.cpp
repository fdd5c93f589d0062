// Measurement units: conversions by usage, formatting and parsing, delegates following the document's unit.
#include "ECMeasurementUnitManager.h"
#include "ECUndoManager.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QtTest>

namespace {
// Stands in for the document: an engine object with an undoable "measurementUnit".
class UnitDocument : public ECObject {
  // staticClassInfo() is defined further down, outside the class, and hands the builder the type,
  // parent, factory and field.
  EC_CLASS_INFO
 public:
  // An index from 0 to 4: points, pixels, millimetres, centimetres, inches, in the order of the
  // rows of lengths_data().
  int unit = 0;
  // Borrowed, never deleted here. Null in the tests that only convert;
  // delegatesFollowTheDocument() sets it before the first change.
  ECUndoManager* undo = nullptr;

 protected:
  ECUndoManager* undoManagerForRegistration() const override { return undo; }
};

// The class is built on the first call and the same pointer is returned afterwards, so repeated
// calls do not register it twice.
const ECClassInfo& UnitDocument::staticClassInfo() {
  static const ECClassInfo* info = ECClassBuilder<UnitDocument>("TestUnitDocument", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<UnitDocument>(); })
                                       .field("measurementUnit", &UnitDocument::unit, {.minValue = 0, .maxValue = 4})
                                       .build();
  return *info;
}

// Reads the unit back from the manager at the moment of the call, so one list checks both how
// often a delegate was told and that the new value was already in place.
struct Recorder : ECMeasurementUnitManagerDelegate {
  QList<int> seen;
  void measurementUnitManagerDidChangeMeasurementUnit(ECMeasurementUnitManager* m) override { seen.append(m->measurementUnit()); }
};
}  // namespace

class TestUnits : public QObject {
  Q_OBJECT
 private slots:
  void lengths_data();
  void lengths();
  void positionsAndScales();
  void formatting_data();
  void formatting();
  void parsing_data();
  void parsing();
  void delegatesFollowTheDocument();
  void withoutDocumentIsPoints();
};

// Qt Test runs lengths() once for each row, and QFETCH finds the columns by the names given here.
void TestUnits::lengths_data() {
  QTest::addColumn<int>("unit");
  QTest::addColumn<double>("points");
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("abbreviation");
  QTest::newRow("points") << 0 << 36.0 << 36.0 << "pt";
  QTest::newRow("pixels are points") << 1 << 36.0 << 36.0 << "px";
  // There are 72 points to the inch, so 72 points are 25.4 mm or 2.54 cm, and 108 points are 108 /
  // 72 = 1.5 inches.
  QTest::newRow("millimetres") << 2 << 72.0 << 25.4 << "mm";
  QTest::newRow("centimetres") << 3 << 72.0 << 2.54 << "cm";
  QTest::newRow("inches") << 4 << 108.0 << 1.5 << "in";
}

void TestUnits::lengths() {
  QFETCH(int, unit);
  QFETCH(double, points);
  QFETCH(double, value);
  QFETCH(QString, abbreviation);
  auto doc = std::make_shared<UnitDocument>();
  doc->unit = unit;
  ECMeasurementUnitManager manager(doc);
  QCOMPARE(manager.measurementUnit(), unit);
  // qFuzzyCompare is relative: beside an expected 0 the slightest rounding error fails, so rows
  // need values away from zero.
  QVERIFY(qFuzzyCompare(manager.convertLengthFromCanvasToMeasurementUnit(points), value));
  QVERIFY(qFuzzyCompare(manager.convertLengthToCanvasFromMeasurementUnit(value), points));
  QCOMPARE(manager.abbreviationForMeasurementUnit(), abbreviation);
  QVERIFY(!ECMeasurementUnitManager::localizedNameForMeasurementUnit(unit).startsWith(QLatin1Char('_')));
}

void TestUnits::positionsAndScales() {
  auto doc = std::make_shared<UnitDocument>();
  doc->unit = 4;
  ECMeasurementUnitManager manager(doc);
  // No origin offset: each coordinate converts like a length.
  QCOMPARE(manager.convertPositionFromCanvasToMeasurementUnit(QPointF(72, 144)), QPointF(1, 2));
  // Half an inch left of the origin is -0.5 * 72 = -36 points; the sign must survive.
  QCOMPARE(manager.convertPositionToCanvasFromMeasurementUnit(QPointF(-0.5, 0)), QPointF(-36, 0));
  // Scales are plain ratios, so they pass through unchanged even though the unit is inches.
  QCOMPARE(manager.convertScaleFromCanvasToMeasurementUnit(QSizeF(1.5, 2)), QSizeF(1.5, 2));
  QCOMPARE(manager.convertScaleToCanvasFromMeasurementUnit(QSizeF(0.5, 3)), QSizeF(0.5, 3));
  // The extra parentheses keep the commas of the list from being read as further macro arguments.
  QCOMPARE(ECMeasurementUnitManager::allAvailableMeasurementUnitEnumsAsNumbers(), (QList<int>{0, 1, 2, 3, 4}));
}

void TestUnits::formatting_data() {
  QTest::addColumn<int>("unit");
  QTest::addColumn<QString>("locale");
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("text");
  QTest::newRow("points one digit") << 0 << "en_US" << 12.345 << "12.3";
  QTest::newRow("whole numbers have no fraction") << 2 << "en_US" << 12.0 << "12";
  // The digit count is a maximum, so 2.5 is not padded with zeros.
  QTest::newRow("trailing zero dropped") << 3 << "en_US" << 2.5 << "2.5";
  QTest::newRow("inches three digits") << 4 << "en_US" << 1.23456 << "1.235";
  // 0.125 and 0.375 are exact in binary, so both are true ties: 0.125 goes to the even 2 and 0.375
  // to the even 8.
  QTest::newRow("half to even down") << 2 << "en_US" << 0.125 << "0.12";
  QTest::newRow("half to even up") << 2 << "en_US" << 0.375 << "0.38";
  // Rounding to one digit leaves a negative zero, whose sign must not reach the text.
  QTest::newRow("minus zero") << 0 << "en_US" << -0.04 << "0";
  QTest::newRow("no grouping") << 0 << "en_US" << 12345.0 << "12345";
  QTest::newRow("German decimal comma") << 2 << "de_DE" << 1234.5 << "1234,5";
}

void TestUnits::formatting() {
  QFETCH(int, unit);
  QFETCH(QString, locale);
  QFETCH(double, value);
  QFETCH(QString, text);
  const auto f = ECMeasurementUnitManager::numberFormatterForMeasurementUnit(unit, QLocale(locale));
  QCOMPARE(f.stringFromNumber(value), text);
}

void TestUnits::parsing_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<double>("value");
  QTest::newRow("plain") << "en_US" << "12.5" << true << 12.5;
  QTest::newRow("spaces") << "en_US" << " 3 " << true << 3.0;
  QTest::newRow("German comma") << "de_DE" << "2,25" << true << 2.25;
  // For refused text the value column is only a filler; parsing() does not compare it.
  QTest::newRow("letters") << "en_US" << "12abc" << false << 0.0;
  QTest::newRow("empty") << "en_US" << "" << false << 0.0;
  QTest::newRow("infinity") << "en_US" << "inf" << false << 0.0;
}

void TestUnits::parsing() {
  QFETCH(QString, locale);
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(double, value);
  const ECNumberFormatter f(2, 0, QLocale(locale));
  const auto parsed = f.numberFromString(text);
  // A failed QCOMPARE leaves the function, so the optional is dereferenced below only when it
  // holds a number.
  QCOMPARE(parsed.has_value(), ok);
  if (ok) QCOMPARE(*parsed, value);
}

void TestUnits::delegatesFollowTheDocument() {
  ECUndoManager undo;
  // The test opens and closes its own group, so undo() takes back exactly the one change made
  // inside it.
  undo.setGroupsByEvent(false);
  auto doc = std::make_shared<UnitDocument>();
  doc->undo = &undo;
  ECMeasurementUnitManager first(doc), second(doc);
  Recorder a, b;
  first.addDelegate(&a);
  first.addDelegate(&a);  // kept once
  first.addDelegate(&b);
  second.addDelegate(&b);
  undo.beginUndoGrouping();
  doc->setValueForKey(QStringLiteral("measurementUnit"), 2);
  undo.endUndoGrouping();
  // One entry although a was added twice; b has two because it listens to both managers.
  QCOMPARE(a.seen, (QList<int>{2}));
  QCOMPARE(b.seen, (QList<int>{2, 2}));
  first.removeDelegate(&b);
  QVERIFY(undo.undo());
  // Undoing restores 0 and notifies like any other change. b hears it once, through second alone.
  QCOMPARE(a.seen, (QList<int>{2, 0}));
  QCOMPARE(b.seen, (QList<int>{2, 2, 0}));
  {
    Recorder gone;
    second.addDelegate(&gone);
  }
  doc->setValueForKey(QStringLiteral("measurementUnit"), 3);  // the destroyed delegate is not called
  // A repeated teardown must do no harm. b was already taken off first, so after this nothing
  // reports the change to 4 to it.
  second.teardown();
  second.teardown();
  doc->setValueForKey(QStringLiteral("measurementUnit"), 4);
  QCOMPARE(b.seen.last(), 3);
}

void TestUnits::withoutDocumentIsPoints() {
  ECMeasurementUnitManager manager;
  QCOMPARE(manager.measurementUnit(), 0);
  QCOMPARE(manager.convertLengthFromCanvasToMeasurementUnit(10), 10.0);
  // One fraction digit is what points get, matching the first row of formatting_data().
  QCOMPARE(manager.numberFormatterForMeasurementUnit().maximumFractionDigits(), 1);
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QCoreApplication app(argc, argv);
  // Builds the class description before any test addresses the field by its key.
  UnitDocument::staticClassInfo();
  TestUnits test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_units.moc"
