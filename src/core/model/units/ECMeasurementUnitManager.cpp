/*
 * Converts lengths and positions between canvas points and the measurement unit stored in a
 * document, and supplies that unit's number formatter, abbreviation and localized name. The unit
 * is not cached: each conversion reads it from the document again. A change of the document's
 * value reaches the registered delegates through an observation. Managers and delegates hold plain
 * pointers to each other, so whichever goes first takes itself out of the other's list.
 */
#include "ECMeasurementUnitManager.h"

#include "ECLocalized.h"

namespace {
const QString kUnitKey = QStringLiteral("measurementUnit");

bool isUnit(int unit) { return unit >= ECMeasurementUnitPoints && unit <= ECMeasurementUnitInches; }
}  // namespace

ECMeasurementUnitManagerDelegate::~ECMeasurementUnitManagerDelegate() {
  // Iterates over a copy, because removeDelegate() takes the manager out of m_managers during the
  // loop.
  const auto managers = m_managers;
  for (auto* m : managers) m->removeDelegate(this);
}

ECMeasurementUnitManager::ECMeasurementUnitManager(const ECRef<ECObject>& document, QObject* parent)
    : QObject(parent), m_document(document) {
  // A document without the key is not observed, so its delegates hear of no unit changes.
  if (document && document->hasKey(kUnitKey)) {
    m_unitObservation = ECObservation(document, kUnitKey, [this](ECObject*, const QString&, const QVariant&, const QVariant&) { unitDidChange(); });
  }
}

ECMeasurementUnitManager::~ECMeasurementUnitManager() { teardown(); }

// Ends the observation before letting the delegates go. A second run finds empty lists, so the
// destructor can follow an explicit call. Afterwards measurementUnit() answers points.
void ECMeasurementUnitManager::teardown() {
  m_unitObservation.reset();
  m_document.reset();
  const auto delegates = m_delegates;
  for (auto* d : delegates) removeDelegate(d);
}

void ECMeasurementUnitManager::addDelegate(ECMeasurementUnitManagerDelegate* delegate) {
  // Refusing duplicates keeps it to one call per delegate for each change.
  if (!delegate || m_delegates.contains(delegate)) return;
  m_delegates.append(delegate);
  delegate->m_managers.append(this);
}

void ECMeasurementUnitManager::removeDelegate(ECMeasurementUnitManagerDelegate* delegate) {
  if (!delegate) return;
  m_delegates.removeAll(delegate);
  delegate->m_managers.removeAll(this);
}

void ECMeasurementUnitManager::unitDidChange() {
  const auto delegates = m_delegates;
  for (auto* d : delegates) {
    // A delegate may remove itself or another during its call. The copy keeps the loop valid, and
    // this check skips those already removed, whose pointers may dangle.
    if (m_delegates.contains(d)) d->measurementUnitManagerDidChangeMeasurementUnit(this);
  }
}

int ECMeasurementUnitManager::measurementUnit() const {
  const auto d = m_document.lock();
  // Points stand in for a document that is gone, a value that is no number and a number outside
  // the known units.
  if (!d) return ECMeasurementUnitPoints;
  bool ok = false;
  const int unit = d->valueForKey(kUnitKey).toInt(&ok);
  return ok && isUnit(unit) ? unit : ECMeasurementUnitPoints;
}

double ECMeasurementUnitManager::pointsPerUnit(int unit) {
  switch (unit) {
    // An inch is 72 points or 25.4 mm, so 36 points come out as 12.7 mm. Pixels take the default
    // and count as one point each.
    case ECMeasurementUnitMillimeters: return 72.0 / 25.4;
    case ECMeasurementUnitCentimeters: return 72.0 / 2.54;
    case ECMeasurementUnitInches: return 72.0;
    default: return 1.0;
  }
}

double ECMeasurementUnitManager::convertLengthFromCanvasToMeasurementUnit(double points) const {
  return points / pointsPerUnit(measurementUnit());
}

double ECMeasurementUnitManager::convertLengthToCanvasFromMeasurementUnit(double value) const {
  return value * pointsPerUnit(measurementUnit());
}

QPointF ECMeasurementUnitManager::convertPositionFromCanvasToMeasurementUnit(const QPointF& p) const {
  return QPointF(convertLengthFromCanvasToMeasurementUnit(p.x()), convertLengthFromCanvasToMeasurementUnit(p.y()));
}

QPointF ECMeasurementUnitManager::convertPositionToCanvasFromMeasurementUnit(const QPointF& p) const {
  return QPointF(convertLengthToCanvasFromMeasurementUnit(p.x()), convertLengthToCanvasFromMeasurementUnit(p.y()));
}

ECNumberFormatter ECMeasurementUnitManager::numberFormatterForMeasurementUnit(int unit, const QLocale& locale) {
  switch (unit) {
    case ECMeasurementUnitInches: return ECNumberFormatter(3, 0, locale);
    case ECMeasurementUnitMillimeters:
    case ECMeasurementUnitCentimeters: return ECNumberFormatter(2, 0, locale);
    default: return ECNumberFormatter(1, 0, locale);
  }
}

ECNumberFormatter ECMeasurementUnitManager::numberFormatterForMeasurementUnit() const {
  return numberFormatterForMeasurementUnit(measurementUnit());
}

QString ECMeasurementUnitManager::abbreviationForMeasurementUnit(int unit) {
  // Indexed by the unit's number, so the order must match the enum's; an unknown unit gets the
  // first entry, "pt".
  static const QStringList abbreviations = {QStringLiteral("pt"), QStringLiteral("px"), QStringLiteral("mm"),
                                            QStringLiteral("cm"), QStringLiteral("in")};
  return abbreviations.value(isUnit(unit) ? unit : 0);
}

QString ECMeasurementUnitManager::abbreviationForMeasurementUnit() const { return abbreviationForMeasurementUnit(measurementUnit()); }

QString ECMeasurementUnitManager::localizedNameForMeasurementUnit(int unit) {
  // Must keep the same order as the abbreviations, for the same reason.
  static const QStringList keys = {QStringLiteral("_MeasurementUnit_Points"), QStringLiteral("_MeasurementUnit_Pixels"),
                                   QStringLiteral("_MeasurementUnit_Millimeters"), QStringLiteral("_MeasurementUnit_Centimeters"),
                                   QStringLiteral("_MeasurementUnit_Inches")};
  return ECLocalizedString(keys.value(isUnit(unit) ? unit : 0));
}

QList<int> ECMeasurementUnitManager::allAvailableMeasurementUnitEnumsAsNumbers() {
  return {ECMeasurementUnitPoints, ECMeasurementUnitPixels, ECMeasurementUnitMillimeters, ECMeasurementUnitCentimeters,
          ECMeasurementUnitInches};
}
