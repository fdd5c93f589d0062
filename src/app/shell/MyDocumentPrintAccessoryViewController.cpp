/*
 * Connects the form in the print panel to the settings map of a print operation. The controller
 * keeps no copy of the values: getters read the map, and setters write one key back and emit their
 * change signal, on which the preview key depends. The form is filled once from the getters when
 * first asked for, and from then on its controls call the setters. The scale label runs the other
 * way, following a key observed on the print view.
 */
#include "MyDocumentPrintAccessoryViewController.h"

#include "ECMacPrintView.h"
#include "ECPrintInfo.h"
#include "KeyValueObserving.h"
#include "Localized.h"
#include "PrintOperation.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QWidget>

MyDocumentPrintAccessoryViewController::MyDocumentPrintAccessoryViewController(PrintOperation* printOperation, ECMacPrintView* printView,
                                                                               QObject* parent)
    : QObject(parent), m_printOperation(printOperation), m_printView(printView) {
  // The preview key has no value of its own, its getter just returns true. It is declared as
  // depending on the seven settings so that the single connection below can refresh the panel for
  // all of them; a new setting has to be added to this list to do the same.
  KeyDependencies::declare(this, "preview",
                           {"printCutMarks", "printCanvasBorder", "printBackgroundObjects", "xCopies", "yCopies", "rasterDPI", "marginsFactor"});
  connect(this, &MyDocumentPrintAccessoryViewController::previewChanged, this, [this] {
    if (m_printOperation) m_printOperation->updatePreview();
  });
  // Without a print view nothing is observed and the label stays at "100.0 %".
  if (m_printView) observeKey(m_printView, "scalingForDisplayForEachElement", this, [this] { updateScalingLabel(); });
}

// Gives an invalid variant both for a missing key and once the print operation is gone. The
// getters turn that into false or 0, and 0 is what the number fields show as the default.
QVariant MyDocumentPrintAccessoryViewController::setting(const QString& key) const {
  return m_printOperation ? m_printOperation->printSettings().value(key) : QVariant();
}

void MyDocumentPrintAccessoryViewController::setSetting(const QString& key, const QVariant& value) {
  if (!m_printOperation) return;
  // Reads the whole map, changes one key and sets the map again, so the other print settings are
  // kept.
  QVariantMap settings = m_printOperation->printSettings();
  settings.insert(key, value);
  m_printOperation->setPrintSettings(settings);
}

bool MyDocumentPrintAccessoryViewController::printCutMarks() const { return setting(ECPrintInfo::printCutMarksKey).toBool(); }
void MyDocumentPrintAccessoryViewController::setPrintCutMarks(bool on) {
  // A missing key also reads as false, so the value alone cannot tell "off" from "never set". The
  // validity test lets a first explicit "off" be stored; after that, equal values are ignored.
  if (on == printCutMarks() && setting(ECPrintInfo::printCutMarksKey).isValid()) return;
  setSetting(ECPrintInfo::printCutMarksKey, on);
  emit printCutMarksChanged();
}

bool MyDocumentPrintAccessoryViewController::printCanvasBorder() const { return setting(ECPrintInfo::printCanvasBorderKey).toBool(); }
void MyDocumentPrintAccessoryViewController::setPrintCanvasBorder(bool on) {
  if (on == printCanvasBorder() && setting(ECPrintInfo::printCanvasBorderKey).isValid()) return;
  setSetting(ECPrintInfo::printCanvasBorderKey, on);
  emit printCanvasBorderChanged();
}

bool MyDocumentPrintAccessoryViewController::printBackgroundObjects() const {
  const QVariant v = setting(ECPrintInfo::printBackgroundObjectsKey);
  // Validity is tested first because an invalid variant would convert to false, and here missing
  // has to mean on.
  return v.isValid() ? v.toBool() : true;
}
void MyDocumentPrintAccessoryViewController::setPrintBackgroundObjects(bool on) {
  // Missing reads as on here, so it is a first explicit "on" that the validity test lets through
  // to be stored.
  if (on == printBackgroundObjects() && setting(ECPrintInfo::printBackgroundObjectsKey).isValid()) return;
  setSetting(ECPrintInfo::printBackgroundObjectsKey, on);
  emit printBackgroundObjectsChanged();
}

double MyDocumentPrintAccessoryViewController::rasterDPI() const { return setting(ECPrintInfo::rasterDPIKey).toDouble(); }
void MyDocumentPrintAccessoryViewController::setRasterDPI(double dpi) {
  // The number setters have no validity test: setting 0 while the key is missing returns here and
  // stores nothing, which reads back as 0 all the same.
  if (dpi == rasterDPI()) return;
  setSetting(ECPrintInfo::rasterDPIKey, dpi);
  emit rasterDPIChanged();
}

int MyDocumentPrintAccessoryViewController::xCopies() const { return setting(ECPrintInfo::xCopiesKey).toInt(); }
void MyDocumentPrintAccessoryViewController::setXCopies(int copies) {
  if (copies == xCopies()) return;
  setSetting(ECPrintInfo::xCopiesKey, copies);
  emit xCopiesChanged();
}

int MyDocumentPrintAccessoryViewController::yCopies() const { return setting(ECPrintInfo::yCopiesKey).toInt(); }
void MyDocumentPrintAccessoryViewController::setYCopies(int copies) {
  if (copies == yCopies()) return;
  setSetting(ECPrintInfo::yCopiesKey, copies);
  emit yCopiesChanged();
}

double MyDocumentPrintAccessoryViewController::marginsFactor() const { return setting(ECPrintInfo::marginsFactorKey).toDouble(); }
void MyDocumentPrintAccessoryViewController::setMarginsFactor(double factor) {
  // The factor is a fraction, not a percentage: a gap of 5 % is 0.05.
  if (factor == marginsFactor()) return;
  setSetting(ECPrintInfo::marginsFactorKey, factor);
  emit marginsFactorChanged();
}

QString MyDocumentPrintAccessoryViewController::effectiveScalingText() const {
  // The scale is a factor, so 0.8333 becomes "83.3 %". asprintf ignores the locale, so the decimal
  // sign is a point in every language.
  const double s = m_printView ? m_printView->scalingForDisplayForEachElement() : 1.0;
  return QString::asprintf("%.1f %%", s * 100.0);
}

void MyDocumentPrintAccessoryViewController::updateScalingLabel() {
  // The scale is observed from construction on, so it can change before view() has made the label
  // or after the label is gone.
  if (m_effectiveScalingLabel) m_effectiveScalingLabel->setText(effectiveScalingText());
}

QWidget* MyDocumentPrintAccessoryViewController::view() {
  // The guarded pointer turns null when the widget is deleted elsewhere; the next call then builds
  // a new form from the current settings.
  if (m_view) return m_view;
  m_view = new QWidget;
  m_view->setObjectName(QStringLiteral("MyDocumentPrintAccessoryViewController"));
  auto* form = new QFormLayout(m_view);
  const auto check = [&](const char* titleKey, bool value, void (MyDocumentPrintAccessoryViewController::*set)(bool), const char* name) {
    auto* box = new QCheckBox(Localized(titleKey), m_view);
    box->setObjectName(QString::fromLatin1(name));
    // Set before connecting, here and in the fields below. Otherwise filling the form would call
    // the setters, and a missing background setting would be stored as an explicit "on" just by
    // showing the tab.
    box->setChecked(value);
    // The setter pointer is captured by value because the connection outlives this helper call.
    // Having the controller as context ends the connection with it, even if the widget lives
    // longer.
    connect(box, &QCheckBox::toggled, this, [this, set](bool on) { (this->*set)(on); });
    form->addRow(box);
  };
  check("_Print_BackgroundObjects", printBackgroundObjects(), &MyDocumentPrintAccessoryViewController::setPrintBackgroundObjects,
        "printBackgroundObjects");
  check("_Print_CanvasBorder", printCanvasBorder(), &MyDocumentPrintAccessoryViewController::setPrintCanvasBorder, "printCanvasBorder");
  check("_Print_CutMarks", printCutMarks(), &MyDocumentPrintAccessoryViewController::setPrintCutMarks, "printCutMarks");
  // 0 (shown as "Default") means the printer's default: one copy, 300 dpi, a gap of 5 %.
  const auto count = [&](const char* titleKey, int value, void (MyDocumentPrintAccessoryViewController::*set)(int), const char* name) {
    auto* box = new QSpinBox(m_view);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, 100);
    // Qt shows this text in place of the minimum, so the range has to start at 0 for a missing
    // setting to appear as the default.
    box->setSpecialValueText(Localized("_Print_Default"));
    box->setValue(value);
    connect(box, qOverload<int>(&QSpinBox::valueChanged), this, [this, set](int v) { (this->*set)(v); });
    form->addRow(Localized(titleKey), box);
  };
  count("_Print_XCopies", xCopies(), &MyDocumentPrintAccessoryViewController::setXCopies, "xCopies");
  count("_Print_YCopies", yCopies(), &MyDocumentPrintAccessoryViewController::setYCopies, "yCopies");
  auto* gap = new QDoubleSpinBox(m_view);
  gap->setObjectName(QStringLiteral("marginsFactor"));
  gap->setRange(0, 100);
  gap->setDecimals(0);
  gap->setSuffix(Localized("_Print_PercentSuffix"));
  gap->setSpecialValueText(Localized("_Print_Default"));
  // The field works in whole percent and the setting in fractions: 0.05 is shown as 5, and
  // entering 12 stores 0.12. A stored 0.125 is rounded for display only and stays as it is until
  // the field is edited.
  gap->setValue(marginsFactor() * 100);
  connect(gap, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) { setMarginsFactor(v / 100.0); });
  form->addRow(Localized("_Print_MarginsFactor"), gap);
  auto* dpi = new QDoubleSpinBox(m_view);
  dpi->setObjectName(QStringLiteral("rasterDPI"));
  dpi->setRange(0, 2400);
  dpi->setDecimals(0);
  // Applies to the arrows only, from 300 to 350 for instance; any whole number in the range can
  // still be typed.
  dpi->setSingleStep(50);
  dpi->setSuffix(Localized("_Print_DpiSuffix"));
  dpi->setSpecialValueText(Localized("_Print_Default"));
  dpi->setValue(rasterDPI());
  connect(dpi, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) { setRasterDPI(v); });
  form->addRow(Localized("_Print_RasterDPI"), dpi);
  m_effectiveScalingLabel = new QLabel(effectiveScalingText(), m_view);
  m_effectiveScalingLabel->setObjectName(QStringLiteral("effectiveScalingLabel"));
  form->addRow(Localized("_Print_EffectiveScale"), m_effectiveScalingLabel);
  return m_view;
}
