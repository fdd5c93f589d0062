#pragma once
// The section browser of the start-up window: a row of tabs (the switch control) over the front section's
// view, and a separator at the bottom. Sections: Showcase (the data folders' "samples"), Typography, one
// per preset category ("%1 %2" subsections in the presets' order), Recent. The front section's index is
// kept in the setting StartupSettings::lastFrontSection.

#include "StartupWindowControllerSectionDocuments.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class ECBaseConfigurableObjectsContainerPreset;
class StartupWindowControllerBaseSection;
class StartupWindowControllerBaseSectionContainerView;
class StartupWindowControllerSection;
class StartupWindowControllerSectionSwitchControl;

inline const QString MyDocumentController_RecentDocumentsChangedNotificationName_ForStartup =
    QStringLiteral("MyDocumentController_RecentDocumentsChangedNotificationName");

class StartupWindowControllerSectionsContainerView : public QWidget {
  Q_OBJECT
 public:
  /// Where the sections come from; the defaults read the data folders, the engine's presets and the
  /// document controller's recent documents.
  struct Sources {
    std::function<QStringList()> samplePaths;
    std::function<QList<std::shared_ptr<ECBaseConfigurableObjectsContainerPreset>>()> presets;
    std::function<QStringList()> recentPaths;
  };
  static Sources defaultSources();

  explicit StartupWindowControllerSectionsContainerView(QWidget* parent = nullptr, Sources sources = defaultSources());
  ~StartupWindowControllerSectionsContainerView() override;

  const QList<StartupWindowControllerBaseSection*>& sections() const { return m_sections; }
  StartupWindowControllerBaseSection* frontSection() const { return m_frontSection; }
  StartupWindowControllerBaseSectionContainerView* frontSectionView() const { return m_frontSectionView; }
  StartupWindowControllerSection* recentDocumentsSection() const { return m_recent; }
  StartupWindowControllerSectionSwitchControl* switchControl() const { return m_switchControl; }

  void setFrontSection(StartupWindowControllerBaseSection* section);
  /// The stored front section: an index outside the list, or not a number, gives section 0.
  void restoreFrontSectionFromSettings();
  /// Thumbnails of the front section in 0.25 s, replacing a request still pending.
  void startQueryingImagesIfNecessary();
  void delayedStartQueryingImagesIfNecessary();
  void updateRecentDocumentsSection();

 private:
  void buildSections();

  Sources m_sources;
  QList<StartupWindowControllerBaseSection*> m_sections;
  QPointer<StartupWindowControllerBaseSection> m_frontSection;
  QPointer<StartupWindowControllerBaseSectionContainerView> m_frontSectionView;
  StartupWindowControllerSection* m_recent = nullptr;
  StartupWindowControllerSectionSwitchControl* m_switchControl = nullptr;
  QWidget* m_sectionContainerView = nullptr;
  QWidget* m_bottomSeparator = nullptr;
};

class StartupWindowControllerSectionSwitchControlElementView : public QWidget {
  Q_OBJECT
 public:
  StartupWindowControllerSectionSwitchControlElementView(StartupWindowControllerBaseSection* section,
                                                         StartupWindowControllerSectionsContainerView* container,
                                                         QWidget* parent);
  static QFont fontForTitle();
  int requiredWidth() const;
  StartupWindowControllerBaseSection* section() const { return m_section; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QPointer<StartupWindowControllerBaseSection> m_section;
  StartupWindowControllerSectionsContainerView* m_container;
};

class StartupWindowControllerSectionSwitchControl : public QWidget {
  Q_OBJECT
 public:
  StartupWindowControllerSectionSwitchControl(StartupWindowControllerSectionsContainerView* container, QWidget* parent);
  void frontSectionChanged();
  void alignElementViews();
  const QList<StartupWindowControllerSectionSwitchControlElementView*>& elementViews() const { return m_elements; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<StartupWindowControllerSectionSwitchControlElementView*> m_elements;
};

class StartupWindowControllerSectionsContainerViewBottomSeparator : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
