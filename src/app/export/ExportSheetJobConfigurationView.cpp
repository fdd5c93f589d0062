#include "ExportSheetJobConfigurationView.h"

#include "BaseFloatingWidget.h"
#include "ECValueDescription.h"
#include "EdgeToEdgeLayout.h"
#include "ExportSheet.h"
#include "ExportSheetJobConfigurationViewGroups.h"
#include "Localized.h"
#include "PropertyEditorView.h"

#include <QSet>
#include <cmath>

namespace {
QString keyOf(const QVariant& description) {
  return description.toMap().value(ValueDescriptionKey::ValueTargetKey).toString();
}
}  // namespace

// --- Configuration view ---------------------------------------------------------------------------------------------

ExportSheetJobConfigurationViewBaseView::ExportSheetJobConfigurationViewBaseView(const QRect& frame, const ECExportJobRef& job,
                                                                                 const ECRef<ECDocument>& document, QWidget* parent)
    : QWidget(parent), m_job(job), m_document(document) {
  setObjectName(QStringLiteral("ExportSheetJobConfigurationViewBaseView"));
  // Made at the holder's size, so that its groups are built for the width they get.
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
  if (m_formatSettings) m_formatSettings->teardown();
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

PropertyEditorView* ExportSheetJobConfigurationViewBaseView::formatSettingsEditor() const { return m_formatSettings; }

bool ExportSheetJobConfigurationViewBaseView::isEditedBySheetGroup(const QString& key) {
  // The size's fields are linked (scale, resolution, width and height in the document's unit) and capped at
  // 15,000 pixels a side; the background pop-up keeps a transparent entry, disabled, for formats without
  // transparency, beside a colour well of its own. No value description expresses either.
  static const QStringList keys{QStringLiteral("zoomFactor"), QStringLiteral("dpi"),
                                QStringLiteral("showBackgroundObjects"), QStringLiteral("backgroundColorMode"),
                                QStringLiteral("platformCustomBackgroundColor")};
  return keys.contains(key);
}

void ExportSheetJobConfigurationViewBaseView::nibDidLoad() {
  if (!m_job) return;
  // The job's descriptions decide which groups show: the sheet's own for the keys it edits, the property
  // editor for the rest.
  QVariantList own;
  QSet<QString> described;
  for (const QVariant& d : m_job->propertyEditDictionaries()) {
    const QString key = keyOf(d);
    described.insert(key);
    if (!isEditedBySheetGroup(key)) own << d;
  }
  QList<QWidget*> views;
  if (described.contains(QStringLiteral("zoomFactor"))) {
    const QString dpi = described.contains(QStringLiteral("dpi")) ? QStringLiteral("dpi") : QString();
    views << new ExportSheetJobConfigurationViewScalingView(m_job, m_document, QStringLiteral("zoomFactor"), dpi, this);
    m_settingTitles << Localized("_ExportSheetJobConfigurationView_Size");
  }
  if (!own.isEmpty()) {
    views << makeFormatSettingsEditor(own);
    for (const QVariant& d : std::as_const(own))
      m_settingTitles << d.toMap().value(ValueDescriptionKey::TextDescription).toString();
  }
  if (described.contains(QStringLiteral("backgroundColorMode"))) {
    views << new ExportSheetJobConfigurationViewBackgroundView(m_job, m_document,
                                                               m_job->supportsTransparentBackground(), this);
    m_settingTitles << Localized("_ExportJob_Background");
  }
  views << new ExportSheetJobConfigurationViewLabelsView(m_job, m_document, this);
  m_settingTitles << Localized("_ExportSheetJobConfigurationView_Labels");
  placeAndAlignViewsInContentView(views);
}

PropertyEditorView* ExportSheetJobConfigurationViewBaseView::makeFormatSettingsEditor(
    const QVariantList& descriptions) {
  auto* editor = new PropertyEditorView(this);
  editor->setObjectName(QStringLiteral("formatSettings"));
  // Flush with the groups around it.
  editor->setLeftAndRightSpacing(0);
  editor->setTopSpacing(0);
  editor->setBottomSpacing(0);
  editor->setInterEditorSpacing(6);
  editor->resize(std::max(1, width() - 24), 1);
  editor->rebuildForValueDescriptionProperties(descriptions, m_job, false);
  // An editor that grows or shrinks moves the groups below it.
  connect(editor, &PropertyEditorView::frameNeedsToChange, this,
          [this] { placeAndAlignViewsInContentView(stackedViews()); });
  m_formatSettings = editor;
  return editor;
}

// By hand rather than in a column: the format's settings line up with the size group's fields and take the
// height their width needs, which neither the editor's size hint nor a column layout knows.
void ExportSheetJobConfigurationViewBaseView::placeAndAlignViewsInContentView(const QList<QWidget*>& views) {
  const QRect r = rect().adjusted(12, 12, -12, -12);
  int y = r.y();
  m_stack.clear();
  QRect fields;  // the size group's field column, which the format's settings line up with
  for (QWidget* view : views) {
    if (!view) continue;
    if (!view->parentWidget()) view->setParent(this);
    int height = view->height();
    if (view == m_formatSettings) {
      if (!fields.isNull()) m_formatSettings->setFormColumns(fields.x(), r.width() - fields.x() - fields.width());
      height = int(std::ceil(m_formatSettings->requiredHeightForWidth(r.width())));
    }
    view->setGeometry(r.x(), y, r.width(), height);
    if (auto* scaling = qobject_cast<ExportSheetJobConfigurationViewScalingView*>(view))
      fields = scaling->fieldColumn();
    view->show();
    m_stack << view;
    y = y + 24 + height;
  }
}

void ExportSheetJobConfigurationViewBaseView::resizeEvent(QResizeEvent*) {
  // Each group follows the width and keeps its height; the format's settings take what the width needs.
  placeAndAlignViewsInContentView(stackedViews());
}

// --- Holder ---------------------------------------------------------------------------------------------------------

ExportSheetJobConfigurationView::ExportSheetJobConfigurationView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ExportSheetJobConfigurationView"));
  // The current job's view fills the holder.
  EdgeToEdgeLayout::column(this);
}

ExportSheetJobConfigurationView::~ExportSheetJobConfigurationView() { teardown(); }

void ExportSheetJobConfigurationView::setJob(const ECExportJobRef& job) {
  // A labels list still open belongs to the job that goes.
  if (job != m_job) BaseFloatingWidget::closeCurrentlyOpenWidgets();
  m_job = job;
  updateCurrentView();
}

void ExportSheetJobConfigurationView::updateCurrentView() {
  if (m_currentView && m_currentView->job() == m_job && m_job) return;
  if (m_currentView) {
    m_currentView->hide();
    m_currentView->teardown();
    m_currentView->deleteLater();
    m_currentView = nullptr;
  }
  if (!m_job) return;
  auto* view = new ExportSheetJobConfigurationViewBaseView(rect(), m_job,
                                                           m_exportSheet ? m_exportSheet->document() : nullptr, this);
  layout()->addWidget(view);
  view->nibDidLoad();
  view->show();
  m_currentView = view;
}

void ExportSheetJobConfigurationView::teardown() {
  if (m_currentView) {
    m_currentView->teardown();
    delete m_currentView.data();
  }
  m_job.reset();
}
