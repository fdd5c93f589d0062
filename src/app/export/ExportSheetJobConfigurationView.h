#pragma once
// The settings of the selected job, on the right of the export view. The holder shows one configuration
// view, built from the job's value descriptions: a stack of groups (scaling, the format's own settings,
// background, labels), 12 points from the edges and 24 apart. Every control writes into the job at once;
// the job tells its delegates (the list row, the preview).

#include "ECBaseExportControllerJob.h"
#include "ECTypes.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ECDocument;
class ExportSheet;
class PropertyEditorView;

class ExportSheetJobConfigurationViewBaseView : public QWidget {
  Q_OBJECT
 public:
  ExportSheetJobConfigurationViewBaseView(const QRect& frame, const ECExportJobRef& job,
                                          const ECRef<ECDocument>& document, QWidget* parent = nullptr);
  ~ExportSheetJobConfigurationViewBaseView() override;

  ECExportJobRef job() const { return m_job; }
  ECRef<ECDocument> document() const { return m_document; }
  /// Builds the stack from the job's value descriptions; called once by the creator.
  void nibDidLoad();
  /// Places views from the top, 12 points inside, 24 apart, each at its own height and the full width.
  void placeAndAlignViewsInContentView(const QList<QWidget*>& views);
  void teardown();

  QList<QWidget*> stackedViews() const;
  /// What the view shows, top to bottom: each group's heading, and each of the format's own settings by its title.
  QStringList settingTitles() const { return m_settingTitles; }
  /// The editor of the format's own settings ("formatSettings"); none when the format has no settings of its own.
  PropertyEditorView* formatSettingsEditor() const;

  /// The keys of the job's descriptions that the sheet's own groups edit instead of the property editor.
  static bool isEditedBySheetGroup(const QString& key);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  PropertyEditorView* makeFormatSettingsEditor(const QVariantList& descriptions);

  ECExportJobRef m_job;
  ECRef<ECDocument> m_document;
  QList<QPointer<QWidget>> m_stack;
  QStringList m_settingTitles;
  QPointer<PropertyEditorView> m_formatSettings;
  bool m_tornDown = false;
};

class ExportSheetJobConfigurationView : public QWidget {
  Q_OBJECT
 public:
  explicit ExportSheetJobConfigurationView(QWidget* parent = nullptr);
  ~ExportSheetJobConfigurationView() override;

  ExportSheet* exportEheet() const { return m_exportSheet; }
  void setExportEheet(ExportSheet* sheet) { m_exportSheet = sheet; }
  ECExportJobRef job() const { return m_job; }
  /// Another job closes the open floating widgets (its labels list) and shows that job's view.
  void setJob(const ECExportJobRef& job);
  void updateCurrentView();
  ExportSheetJobConfigurationViewBaseView* currentView() const { return m_currentView; }
  void teardown();

 private:
  QPointer<ExportSheet> m_exportSheet;
  ECExportJobRef m_job;
  QPointer<ExportSheetJobConfigurationViewBaseView> m_currentView;
};
