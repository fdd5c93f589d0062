#include "ExportSheetJobConfigurationView.h"

#include "BaseFloatingWidget.h"
#include "ECClassInfo.h"
#include "ExportSheet.h"
#include "ExportSheetJobConfigurationViewGroups.h"
#include "Localized.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <cmath>

namespace {
// A titled group of the kind's own controls, at its own height.
QWidget* group(QWidget* parent, const QString& name, const char* titleKey, QWidget* control, const QString& note = {}) {
  auto* g = new QWidget(parent);
  g->setObjectName(name);
  auto* title = new QLabel(Localized(titleKey), g);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* layout = new QVBoxLayout(g);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(title);
  control->setParent(g);
  layout->addWidget(control);
  if (!note.isEmpty()) {
    auto* hint = new QLabel(note, g);
    hint->setWordWrap(true);
    layout->addWidget(hint);
  }
  g->resize(300, g->sizeHint().height());
  return g;
}
}  // namespace

// --- Base view ------------------------------------------------------------------------------------------------------

ExportSheetJobConfigurationViewBaseView::ExportSheetJobConfigurationViewBaseView(const QRect& frame, const ECExportJobRef& job,
                                                                                 const ECRef<ECDocument>& document, QWidget* parent)
    : QWidget(parent), m_job(job), m_document(document) {
  setGeometry(frame);
}

ExportSheetJobConfigurationViewBaseView::~ExportSheetJobConfigurationViewBaseView() { teardown(); }

void ExportSheetJobConfigurationViewBaseView::teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  for (const auto& view : std::as_const(m_stack)) {
    if (auto* s = qobject_cast<ExportSheetJobConfigurationViewScalingView*>(view)) s->teardown();
    if (auto* b = qobject_cast<ExportSheetJobConfigurationViewBackgroundView*>(view)) b->teardown();
    if (auto* l = qobject_cast<ExportSheetJobConfigurationViewLabelsView*>(view)) l->teardown();
  }
  m_job.reset();
  m_document.reset();
}

QList<QWidget*> ExportSheetJobConfigurationViewBaseView::stackedViews() const {
  QList<QWidget*> out;
  for (const auto& v : m_stack) {
    if (v) out << v;
  }
  return out;
}

void ExportSheetJobConfigurationViewBaseView::placeAndAlignViewsInContentView(const QList<QWidget*>& views) {
  const QRect r = rect().adjusted(12, 12, -12, -12);
  int y = r.y();
  m_stack.clear();
  for (QWidget* view : views) {
    if (!view) continue;
    if (!view->parentWidget()) view->setParent(this);
    view->setGeometry(r.x(), y, r.width(), view->height());
    view->show();
    m_stack << view;
    y = int(y + 24 + view->height());
  }
}

void ExportSheetJobConfigurationViewBaseView::resizeEvent(QResizeEvent*) {
  // Each group keeps its height, follows the width and stays at the top.
  for (const auto& view : std::as_const(m_stack)) {
    if (view) view->resize(width() - 24, view->height());
  }
}

int ExportSheetJobConfigurationViewBaseView::antiAliasingFactorForSliderValue(int value) { return value <= 0 ? 1 : (value == 1 ? 2 : 4); }

int ExportSheetJobConfigurationViewBaseView::sliderValueForAntiAliasingFactor(double factor) { return factor < 1.5 ? 0 : (factor < 3 ? 1 : 2); }

QWidget* ExportSheetJobConfigurationViewBaseView::makeAntiAliasingGroup() {
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(QStringLiteral("antiAliasingSlider"));
  slider->setRange(0, 2);
  slider->setPageStep(1);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(1);
  slider->setValue(sliderValueForAntiAliasingFactor(m_job->additionalContentScaleFactor()));
  connect(slider, &QSlider::valueChanged, this, [this] { antiAliasingSliderDidChange(); });
  m_antiAliasingSlider = slider;
  m_antiAliasingSettings = group(this, QStringLiteral("antiAliasingSettings"), "_ExportJob_AntiAliasing", slider,
                                 Localized("_ExportSheetJobConfigurationView_AntiAliasingSteps"));
  return m_antiAliasingSettings;
}

QWidget* ExportSheetJobConfigurationViewBaseView::makeCompressionGroup() {
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(QStringLiteral("compressionSlider"));
  slider->setRange(0, 100);
  slider->setValue(int(std::lround(m_job->compression() * 100)));
  connect(slider, &QSlider::valueChanged, this, [this] { compressionSliderDidChange(); });
  m_compressionSlider = slider;
  m_compressionSettings = group(this, QStringLiteral("compressionSettings"), "_ExportJob_Quality", slider);
  return m_compressionSettings;
}

QWidget* ExportSheetJobConfigurationViewBaseView::makeImageResolutionGroup() {
  auto* row = new QWidget;
  auto* field = new QLineEdit(row);
  field->setObjectName(QStringLiteral("imageDPIScalingTextField"));
  field->setText(QString::number(float(m_job->imageScaleFactor() * 72.0)));
  auto* unit = new QLabel(Localized("_ExportSheetJobConfigurationView_DPIUnit"), row);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field, 1);
  layout->addWidget(unit);
  connect(field, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
  m_imageDPIScalingTextField = field;
  m_imageDPIScalingSettings = group(this, QStringLiteral("imageDPIScalingSettings"), "_ExportJob_ImageScale", row,
                                    Localized("_ExportSheetJobConfigurationView_ImageScaleNote"));
  return m_imageDPIScalingSettings;
}

void ExportSheetJobConfigurationViewBaseView::antiAliasingSliderDidChange() {
  if (m_job && m_antiAliasingSlider) m_job->setAdditionalContentScaleFactor(double(float(antiAliasingFactorForSliderValue(m_antiAliasingSlider->value()))));
}

void ExportSheetJobConfigurationViewBaseView::compressionSliderDidChange() {
  if (m_job && m_compressionSlider) m_job->setCompression(double(m_compressionSlider->value()) / 100.0);
}

void ExportSheetJobConfigurationViewBaseView::controlTextDidChange() {
  if (!m_job || !m_imageDPIScalingTextField) return;
  const std::optional<double> dpi = ExportSheetJobConfigurationViewScalingView::numberFormatter().numberFromString(m_imageDPIScalingTextField->text());
  if (!dpi) return;
  const double factor = *dpi / 72.0;
  if (factor > 0 && factor < 1000) m_job->setImageScaleFactor(factor);
}

void ExportSheetJobConfigurationViewBaseView::buildStack(const QString& dpiKey, bool compression, bool antiAliasing, bool imageResolution,
                                                         bool transparentBackground) {
  QList<QWidget*> views;
  views << new ExportSheetJobConfigurationViewScalingView(m_job, m_document, QStringLiteral("zoomFactor"), dpiKey, this);
  m_settingTitles << Localized("_ExportSheetJobConfigurationView_Size");
  if (compression) {
    views << makeCompressionGroup();
    m_settingTitles << Localized("_ExportJob_Quality");
  }
  if (antiAliasing) {
    views << makeAntiAliasingGroup();
    m_settingTitles << Localized("_ExportJob_AntiAliasing");
  }
  if (imageResolution) {
    views << makeImageResolutionGroup();
    m_settingTitles << Localized("_ExportJob_ImageScale");
  }
  views << new ExportSheetJobConfigurationViewBackgroundView(m_job, m_document, transparentBackground, this);
  views << new ExportSheetJobConfigurationViewLabelsView(m_job, m_document, this);
  m_settingTitles << Localized("_ExportJob_Background") << Localized("_ExportSheetJobConfigurationView_Labels");
  placeAndAlignViewsInContentView(views);
}

// --- The eight kinds --------------------------------------------------------------------------------------------------

QString ExportSheetJobConfigurationViewPNGView::nibName() const { return QStringLiteral("ExportSheetJobConfigurationViewPNGView"); }
void ExportSheetJobConfigurationViewPNGView::nibDidLoad() { buildStack(QStringLiteral("dpi"), false, true, false, true); }
QString ExportSheetJobConfigurationViewPDFView::nibName() const { return QStringLiteral("ExportSheetJobConfigurationViewPDFView"); }
void ExportSheetJobConfigurationViewPDFView::nibDidLoad() { buildStack(QString(), false, false, true, true); }
QString ExportSheetJobConfigurationViewEPSView::nibName() const { return QStringLiteral("ExportSheetJobConfigurationViewEPSView"); }
void ExportSheetJobConfigurationViewEPSView::nibDidLoad() { buildStack(QString(), false, false, true, false); }
QString ExportSheetJobConfigurationViewSVGView::nibName() const { return QStringLiteral("ExportSheetJobConfigurationViewPDFView"); }
void ExportSheetJobConfigurationViewSVGView::nibDidLoad() { buildStack(QString(), false, false, true, true); }
QString ExportSheetJobConfigurationViewJPGView::nibName() const { return QStringLiteral("ExportSheetJobConfigurationViewJPGView"); }
void ExportSheetJobConfigurationViewJPGView::nibDidLoad() { buildStack(QStringLiteral("dpi"), true, true, false, true); }
QString ExportSheetJobConfigurationViewHEIFView::nibName() const { return QStringLiteral("ExportSheetJobConfigurationViewHEIFView"); }
void ExportSheetJobConfigurationViewHEIFView::nibDidLoad() { buildStack(QString(), true, true, false, true); }
QString ExportSheetJobConfigurationViewPSDView::nibName() const { return QStringLiteral("ExportSheetJobConfigurationViewPSDView"); }
void ExportSheetJobConfigurationViewPSDView::nibDidLoad() { buildStack(QString(), false, true, false, true); }
QString ExportSheetJobConfigurationViewPNGLayersView::nibName() const { return QStringLiteral("ExportSheetJobConfigurationViewPNGLayersView"); }
void ExportSheetJobConfigurationViewPNGLayersView::nibDidLoad() { buildStack(QString(), false, true, false, true); }

// --- Holder ---------------------------------------------------------------------------------------------------------

ExportSheetJobConfigurationView::ExportSheetJobConfigurationView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ExportSheetJobConfigurationView"));
}

ExportSheetJobConfigurationView::~ExportSheetJobConfigurationView() { teardown(); }

void ExportSheetJobConfigurationView::setJob(const ECExportJobRef& job) {
  // A labels list still open belongs to the job that goes.
  if (job != m_job) BaseFloatingWidget::closeCurrentlyOpenWidgets();
  m_job = job;
  updateCurrentView();
}

std::optional<std::pair<QString, ExportSheetJobConfigurationView::ViewFactory>> ExportSheetJobConfigurationView::viewClassForJob(const ECExportJobRef& job) {
  if (!job) return std::nullopt;
  const auto make = [](auto tag) -> ViewFactory {
    using V = typename decltype(tag)::type;
    return [](const QRect& frame, const ECExportJobRef& j, const ECRef<ECDocument>& d, QWidget* parent) -> ExportSheetJobConfigurationViewBaseView* {
      return new V(frame, j, d, parent);
    };
  };
  struct Entry {
    const char* jobClass;
    const char* viewClass;
    ViewFactory factory;
  };
  const Entry entries[] = {
      {"ECPNGExportControllerJob", "ExportSheetJobConfigurationViewPNGView", make(std::type_identity<ExportSheetJobConfigurationViewPNGView>())},
      {"ECPDFExportControllerJob", "ExportSheetJobConfigurationViewPDFView", make(std::type_identity<ExportSheetJobConfigurationViewPDFView>())},
      {"ECEPSExportControllerJob", "ExportSheetJobConfigurationViewEPSView", make(std::type_identity<ExportSheetJobConfigurationViewEPSView>())},
      {"ECSVGExportControllerJob", "ExportSheetJobConfigurationViewSVGView", make(std::type_identity<ExportSheetJobConfigurationViewSVGView>())},
      {"ECJPGExportControllerJob", "ExportSheetJobConfigurationViewJPGView", make(std::type_identity<ExportSheetJobConfigurationViewJPGView>())},
      {"ECHEIFExportControllerJob", "ExportSheetJobConfigurationViewHEIFView", make(std::type_identity<ExportSheetJobConfigurationViewHEIFView>())},
      {"ECPSDExportControllerJob", "ExportSheetJobConfigurationViewPSDView", make(std::type_identity<ExportSheetJobConfigurationViewPSDView>())},
      {"ECPNGLayersExportControllerJob", "ExportSheetJobConfigurationViewPNGLayersView",
       make(std::type_identity<ExportSheetJobConfigurationViewPNGLayersView>())},
  };
  for (const Entry& e : entries) {
    const ECClassInfo* info = ECClassInfo::named(QString::fromLatin1(e.jobClass));
    if (info && job->isKindOf(*info)) return std::make_pair(QString::fromLatin1(e.viewClass), e.factory);
  }
  return std::nullopt;
}

void ExportSheetJobConfigurationView::updateCurrentView() {
  if (m_currentView && m_currentView->job() == m_job && m_job) return;
  if (m_currentView) {
    m_currentView->hide();
    m_currentView->teardown();
    m_currentView->deleteLater();
    m_currentView = nullptr;
  }
  const auto viewClass = viewClassForJob(m_job);
  if (!viewClass) return;
  ExportSheetJobConfigurationViewBaseView* view =
      viewClass->second(rect(), m_job, m_exportSheet ? m_exportSheet->document() : nullptr, this);
  view->setObjectName(viewClass->first);
  view->nibDidLoad();
  view->show();
  m_currentView = view;
}

void ExportSheetJobConfigurationView::resizeEvent(QResizeEvent*) {
  if (m_currentView) m_currentView->setGeometry(rect());
}

void ExportSheetJobConfigurationView::teardown() {
  if (m_currentView) {
    m_currentView->teardown();
    delete m_currentView.data();
  }
  m_job.reset();
}
