/*
 * Holds the start-up window's sections and shows one of them at a time under a row of tabs. The
 * sections are built once from the Sources functions, and the tabs are then made from that list.
 * Pressing a tab calls setFrontSection, which replaces the view, asks for its pictures and stores
 * the section's index. The recent documents alone are refilled later: a notification updates their
 * subsection in place and rebuilds the view if it is in front. Tabs and separator are painted by
 * hand over the edges of the section area.
 */
#include "StartupWindowControllerSectionsContainerView.h"

#include "DelayedPerform.h"
#include "DocumentController.h"
#include "ECBaseConfigurableObjectsContainerPreset.h"
#include "EdgeToEdgeLayout.h"
#include "HostLayouts.h"
#include "Localized.h"
#include "NotificationCenter.h"
#include "PlatformInfo.h"
#include "StartupSettings.h"
#include "StartupWindowControllerSectionContainerView.h"
#include "StartupWindowControllerSectionDocuments.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace {
// The section area starts at the tabs' line, 29 below the top; the tabs reach 13 below it.
constexpr int kTabsLine = 29;
}  // namespace

// Functions rather than lists: samples and presets are asked for once while the sections are
// built, recent paths again at each update.
StartupWindowControllerSectionsContainerView::Sources StartupWindowControllerSectionsContainerView::defaultSources() {
  Sources s;
  s.samplePaths = [] { return startupSamplePaths(PlatformInfo::dataDirectories()); };
  s.presets = [] {
    QList<std::shared_ptr<ECBaseConfigurableObjectsContainerPreset>> presets;
    for (const ECClassInfo* info : ECBaseConfigurableObjectsContainerPreset::allAvailablePresetClasses())
      if (auto preset = ECBaseConfigurableObjectsContainerPreset::createPreset(*info)) presets << preset;
    return presets;
  };
  s.recentPaths = [] {
    QStringList paths;
    // Without a controller the list stays empty. A URL that is no local file gives an empty path,
    // which updateRecentDocumentsSection drops.
    if (auto* controller = DocumentController::sharedDocumentController())
      for (const QUrl& url : controller->recentDocumentURLs()) paths << url.toLocalFile();
    return paths;
  };
  return s;
}

StartupWindowControllerSectionsContainerView::StartupWindowControllerSectionsContainerView(QWidget* parent,
                                                                                           Sources sources)
    : QWidget(parent), m_sources(std::move(sources)) {
  // Must come before the switch control, which makes its tabs from the sections existing at that
  // moment and adds none later.
  buildSections();
  m_sectionContainerView = new QWidget(this);
  m_switchControl = new StartupWindowControllerSectionSwitchControl(this, this);
  m_bottomSeparator = new StartupWindowControllerSectionsContainerViewBottomSeparator(this);
  // The tabs overlap the top of the section area and the separator its foot (made after it, they lie above it),
  // so each has its frame against the bounds, y down: the section area from the tabs' line, the tabs 36 high from
  // 6 down, the separator 10 high at the foot.
  auto* frames = new ExactFrameLayout(this);
  frames->addWidget(m_sectionContainerView, [](const QRect& b) {
    return QRect(b.x(), b.y() + kTabsLine, b.width(), std::max(0, b.height() - kTabsLine));
  });
  // Reaches from 6 to 42, so 13 below the tabs' line at 29, which leaves room for the front tab's
  // pointer.
  frames->addWidget(m_switchControl, [](const QRect& b) { return QRect(b.x(), b.y() + 6, b.width(), 36); });
  // QRect's bottom is its last row: for a height of 400 it is 399, and the separator covers rows
  // 390 to 399.
  frames->addWidget(m_bottomSeparator, [](const QRect& b) { return QRect(b.x(), b.bottom() - 9, b.width(), 10); });
  EdgeToEdgeLayout::column(m_sectionContainerView);
  NotificationCenter::defaultCenter()->addObserver(
      MyDocumentController_RecentDocumentsChangedNotificationName_ForStartup, nullptr, this,
      [this](const Notification&) { updateRecentDocumentsSection(); });
}

StartupWindowControllerSectionsContainerView::~StartupWindowControllerSectionsContainerView() {
  // Pending calls and the observer use this object and go first. The front view goes before the
  // sections it shows, which have no parent and are deleted by hand.
  DelayedPerform::cancelPreviousPerformRequests(this);
  NotificationCenter::defaultCenter()->removeObserver(this);
  delete m_frontSectionView;
  qDeleteAll(m_sections);
}

// The order made here is the tab order and the meaning of the stored index: showcase 0, typography
// 1, preset categories from 2 in the order they first appear, Recent last. With three categories
// Recent is 5.
void StartupWindowControllerSectionsContainerView::buildSections() {
  auto* showcase = new StartupWindowControllerSection(Localized("_StartupWindow_ShowcaseCategory"));
  auto samples = std::make_shared<StartupWindowControllerSubSection>();
  for (const QString& path : m_sources.samplePaths())
    samples->addDocument(std::make_shared<StartupWindowControllerSectionSampleDocument>(path));
  showcase->addSubSection(samples);
  m_sections << showcase;

  m_sections << new StartupWindowControllerTypographySuggestionsSection(
      Localized("_StartupWindow_TypographySuggestionsCategory"));

  QHash<QString, StartupWindowControllerSection*> categories;
  QHash<QString, StartupSubSectionRef> subSections;
  for (const auto& preset : m_sources.presets()) {
    const QString category = preset->categoryName();
    const QString subCategory = preset->subCategoryName();
    // A new category enters the hash as a null pointer, and assigning through the reference stores
    // the section for later presets.
    StartupWindowControllerSection*& section = categories[category];
    if (!section) {
      section = new StartupWindowControllerSection(category);
      m_sections << section;
    }
    // The category is part of the key, so the same subcategory name in two categories gives two
    // grids.
    StartupSubSectionRef& sub = subSections[QStringLiteral("%1 %2").arg(category, subCategory)];
    if (!sub) {
      sub = std::make_shared<StartupWindowControllerSubSection>(subCategory);
      section->addSubSection(sub);
    }
    sub->addDocument(std::make_shared<StartupWindowControllerSectionPresetDocument>(preset));
  }

  m_recent = new StartupWindowControllerSection(Localized("_StartupWindow_RecentDocumentsCategory"));
  m_recent->setNoDocumentsPlaceholderString(Localized("_StartupWindow_RecentDocumentsCategory_EmptyPlaceholder"));
  m_sections << m_recent;
  updateRecentDocumentsSection();
}

void StartupWindowControllerSectionsContainerView::updateRecentDocumentsSection() {
  if (m_recent->subSections().isEmpty()) m_recent->addSubSection(std::make_shared<StartupWindowControllerSubSection>());
  const StartupSubSectionRef& sub = m_recent->subSections().first();
  // The same subsection is emptied and refilled with new objects, so the pictures are rendered
  // again. An old document lives on while a job or a tile still holds it.
  sub->removeAllDocuments();
  for (const QString& path : m_sources.recentPaths()) {
    // Files deleted or moved since are left out. The suffix test is case-sensitive and comes
    // first, which spares the disk for other files.
    const QFileInfo info(path);
    if (info.suffix() == QLatin1String("emblora") && info.isFile())
      sub->addDocument(std::make_shared<StartupWindowControllerSectionRecentDocument>(path));
  }
  // With another section in front there is nothing to rebuild, as a new view is made whenever
  // Recent comes to the front.
  if (m_frontSection == m_recent)
    if (auto* view = qobject_cast<StartupWindowControllerSectionContainerView*>(m_frontSectionView.data())) {
      view->rebuildSubviews();
      startQueryingImagesIfNecessary();
    }
}

void StartupWindowControllerSectionsContainerView::setFrontSection(StartupWindowControllerBaseSection* section) {
  const qsizetype index = m_sections.indexOf(section);
  // A null or foreign section has index -1 and changes nothing; neither does the section already
  // in front, whose view is kept.
  if (index < 0 || section == m_frontSection) return;
  m_frontSection = section;
  m_switchControl->frontSectionChanged();
  delete m_frontSectionView;
  // An unknown view class gives null: the tab is then in front over an empty area.
  m_frontSectionView = StartupWindowControllerBaseSectionContainerView::create(section->viewClass(),
                                                                               m_sectionContainerView->rect(), section);
  if (m_frontSectionView) {
    m_frontSectionView->setParent(m_sectionContainerView);
    m_sectionContainerView->layout()->addWidget(m_frontSectionView);
    m_frontSectionView->show();
    m_frontSectionView->buildViews();
  }
  delayedStartQueryingImagesIfNecessary();
  StartupSettings::lastFrontSection.set(qint64(index));
}

void StartupWindowControllerSectionsContainerView::restoreFrontSectionFromSettings() {
  // A stored index of another type or naming no section of this list (there were more preset categories
  // once) means the first.
  const qint64 index = StartupSettings::lastFrontSection.integerValue();
  setFrontSection(m_sections.value(index < m_sections.size() ? int(index) : 0));
}

void StartupWindowControllerSectionsContainerView::startQueryingImagesIfNecessary() {
  DelayedPerform::performCoalesced(this, "delayedStartQueryingImagesIfNecessary", 250,
                                   [this] { delayedStartQueryingImagesIfNecessary(); });
}

void StartupWindowControllerSectionsContainerView::delayedStartQueryingImagesIfNecessary() {
  // A request while the window is hidden is dropped, not kept for later, so it must be repeated
  // once the window shows.
  if (window() && window()->isVisible() && m_frontSectionView) m_frontSectionView->startQueryingImages();
}

// ---- switch control ----

StartupWindowControllerSectionSwitchControlElementView::StartupWindowControllerSectionSwitchControlElementView(
    StartupWindowControllerBaseSection* section, StartupWindowControllerSectionsContainerView* container,
    QWidget* parent)
    : QWidget(parent), m_section(section), m_container(container) {
  setObjectName(section->title());
}

QFont StartupWindowControllerSectionSwitchControlElementView::fontForTitle() {
  QFont font;
  font.setPixelSize(13);
  return font;
}

int StartupWindowControllerSectionSwitchControlElementView::requiredWidth() const {
  // Leaves 15 on each side of the centred title: an advance of 80.4 gives a width of 110.
  return int(QFontMetricsF(fontForTitle()).horizontalAdvance(m_section ? m_section->title() : QString()) + 30);
}

void StartupWindowControllerSectionSwitchControlElementView::paintEvent(QPaintEvent*) {
  if (!m_section) return;
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  const double w = width();
  const double h = height();
  const bool front = m_container->frontSection() == m_section;
  QColor titleColor = palette().color(QPalette::WindowText);
  if (front) {
    QPainterPath path;
    // A box with a pointer 24 wide below it: at height 36 the box ends at 22.5, on the line the
    // switch control draws, and the tip is at 35.
    path.moveTo(w / 2 - 12, h - 13.5);
    path.lineTo(w / 2, h - 1);
    path.lineTo(w / 2 + 12, h - 13.5);
    path.lineTo(w, h - 13.5);
    path.lineTo(w, 0);
    path.lineTo(0, 0);
    path.lineTo(0, h - 13.5);
    path.closeSubpath();
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, QColor::fromRgbF(1, 0.85f, 0));
    fill.setColorAt(1, QColor::fromRgbF(0.75f, 0.5f, 0));
    p.fillPath(path, fill);
    p.setPen(QPen(QColor(0, 0, 0, int(0.35 * 255)), 1));
    p.drawPath(path);
    // The fill is the same yellow in every colour scheme, so the palette's text colour, possibly
    // light, is not used on it.
    titleColor = Qt::black;
  }
  const QFont font = fontForTitle();
  p.setFont(font);
  p.setPen(titleColor);
  const QRectF r(0, h / 2 - 16, w, 20);
  p.drawText(r, Qt::AlignCenter, QFontMetricsF(font).elidedText(m_section->title(), Qt::ElideMiddle, w));
}

void StartupWindowControllerSectionSwitchControlElementView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_section) return;
  // A press on the tab already in front does not switch but asks its view to collapse.
  if (m_container->frontSection() != m_section)
    m_container->setFrontSection(m_section);
  else if (m_container->frontSectionView())
    m_container->frontSectionView()->sectionShouldCollapseToDefault();
}

StartupWindowControllerSectionSwitchControl::StartupWindowControllerSectionSwitchControl(
    StartupWindowControllerSectionsContainerView* container, QWidget* parent)
    : QWidget(parent) {
  for (StartupWindowControllerBaseSection* section : container->sections())
    m_elements << new StartupWindowControllerSectionSwitchControlElementView(section, container, this);
  alignElementViews();
}

void StartupWindowControllerSectionSwitchControl::frontSectionChanged() {
  for (auto* element : std::as_const(m_elements)) element->update();
}

// By hand rather than in a row layout: a row wider than the control stays centred, cut at both ends alike.
void StartupWindowControllerSectionSwitchControl::alignElementViews() {
  int sum = 0;
  for (auto* element : std::as_const(m_elements)) sum += element->requiredWidth();
  // Widths 100, 120 and 80 in a control 400 wide start at 50 and end at 350; in one 200 wide they
  // start at -50 and overhang by 50 at both ends.
  int x = int(width() / 2.0 - sum / 2);
  for (auto* element : std::as_const(m_elements)) {
    element->setGeometry(x, 0, element->requiredWidth(), height());
    x += element->requiredWidth();
  }
}

void StartupWindowControllerSectionSwitchControl::resizeEvent(QResizeEvent*) { alignElementViews(); }

void StartupWindowControllerSectionSwitchControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double scale = devicePixelRatioF();
  // The line's centre lies half a device pixel higher than 13 above the foot, so the fill covers
  // exactly one pixel row: 22.5 to 23 at scale 2 and height 36. The child tabs are painted
  // afterwards, so the front one covers it.
  const double lineY = height() - 13 - 0.5 / scale;
  p.fillRect(QRectF(0, lineY - 0.5 / scale, width(), 1.0 / scale), QColor(0, 0, 0, int(0.2 * 255)));
  QLinearGradient shadow(0, height() - 13.5, 0, height() - 7.5);
  shadow.setColorAt(0, QColor(0, 0, 0, int(0.125 * 255)));
  shadow.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(QRectF(0, height() - 13.5, width(), 6), shadow);
}

void StartupWindowControllerSectionsContainerViewBottomSeparator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double scale = devicePixelRatioF();
  // Runs from the foot upwards, so the shade is darkest at the foot, with alpha 12, and gone at
  // the top.
  QLinearGradient shade(0, height(), 0, 0);
  shade.setColorAt(0, QColor(0, 0, 0, int(0.05 * 255)));
  shade.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(rect(), shade);
  p.fillRect(QRectF(0, height() - 1.0 / scale, width(), 1.0 / scale), QColor(0, 0, 0, int(0.2 * 255)));
}
