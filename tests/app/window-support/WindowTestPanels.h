/*
 * Registers panel classes under chosen names; their instances append "name.hook" entries to one
 * log and read their sizes from one table keyed by the same name. A test calls
 * registerRecordingPanels, lets containers build the panels through the registry, and reads the
 * hooks back with entriesOf. Log and table last for the whole process and nothing here empties
 * them, so a test that needs a fresh start clears them through the returned references.
 */
#pragma once
// Panels for the window tests: each records every hook it receives into one shared log, and carries
// sizes a test chooses per class.

#include "BaseContainerContentView.h"
#include "ContainerView.h"
#include "ContainerViewContentRegistry.h"

#include <QHash>
#include <QSizeF>
#include <QStringList>

namespace WindowTest {

// A static inside an inline function is one object across translation units, created at the first
// call, so panels and tests append to and read the same list.
inline QStringList& log() {
  static QStringList entries;
  return entries;
}

// By default a panel is 250 to 400 wide and at least 300 high, with a maximum height too large to
// limit anything in practice.
struct PanelSizes {
  QSizeF minimum{250, 300};
  QSizeF maximum{400, 3.4028234663852886e38};
  QSizeF required{0, 0};
};

inline QHash<QString, PanelSizes>& sizes() {
  static QHash<QString, PanelSizes> table;
  return table;
}

// Where an override calls the base and then notes, entries the base call itself causes come first
// in the log. Overrides that only note replace the base behaviour.
class RecordingContentView : public BaseContainerContentView {
 public:
  RecordingContentView(ContainerView* container, const QString& name) : BaseContainerContentView(container), m_name(name) {
    setContentViewClassName(name);
  }
  void note(const QString& hook) const { log().append(m_name + QLatin1Char('.') + hook); }
  void createSubviews() override { BaseContainerContentView::createSubviews(); note("createSubviews"); }
  void selectedObjectsDidChange() override { note("selectedObjectsDidChange"); }
  // An absent list is logged as "all" and an empty one as ":0", so the two stay distinguishable.
  void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) override {
    note(objects ? QStringLiteral("objectsDidChange:%1").arg(objects->size()) : QStringLiteral("objectsDidChange:all"));
  }
  void documentInContainerDidChange() override { note("documentInContainerDidChange"); }
  void measurementUnitManagerInContainerDidChange() override { note("measurementUnitManagerInContainerDidChange"); }
  void userDidBeginChangingObjects() override { note("userDidBeginChangingObjects"); }
  void userDidEndChangingObjects() override { note("userDidEndChangingObjects"); }
  void canvasDidEnterSingleObjectToolsMode() override { note("canvasDidEnterSingleObjectToolsMode"); }
  void canvasDidExitSingleObjectToolsMode() override { note("canvasDidExitSingleObjectToolsMode"); }
  void userDataChangedInContainerView() override { note("userDataChangedInContainerView"); }
  void willAddAsFrontView() override { BaseContainerContentView::willAddAsFrontView(); note("willAddAsFrontView"); }
  void didAddAsFrontView() override { note("didAddAsFrontView"); }
  void willRemoveAsFrontView() override { note("willRemoveAsFrontView"); }
  void didRemoveAsFrontView() override { note("didRemoveAsFrontView"); }
  void windowStateDidChange() override { note("windowStateDidChange"); }
  void principalBackgroundColorDidChange() override { BaseContainerContentView::principalBackgroundColorDidChange(); note("principalBackgroundColorDidChange"); }
  void rolloverDoneButtonClicked(QObject*) override { note("rolloverDoneButtonClicked"); }
  void teardown() override {
    // Noted before the base call and only while not yet torn down, so a repeated teardown adds no
    // second entry.
    if (!isTornDown()) note("teardown");
    BaseContainerContentView::teardown();
  }
  QString displayName() const override { return m_name; }
  // Read from the table at each call, so a size changed after the panel was built counts at the
  // next query.
  QSizeF minimumSize() const override { return sizes().value(m_name).minimum; }
  QSizeF maximumSize() const override { return sizes().value(m_name).maximum; }
  QSizeF requiredSizeForCompleteContentForWidth(int) const override { return sizes().value(m_name).required; }
  /// Announces a change of the required size, as a panel does when its content grows.
  void announceRequiredSize() { emit requiredSizeForCompleteContentForWidthChanged(); }

 private:
  QString m_name;
};

/// Registers recording panels under names; panels of a name listed in refused never join a container.
inline void registerRecordingPanels(const QStringList& names, const QStringList& refused = {}) {
  for (const QString& name : names) {
    // Sizes a test stored before registering are kept.
    if (!sizes().contains(name)) sizes().insert(name, PanelSizes());
    const bool refuse = refused.contains(name);
    ContainerViewContentRegistry::registerClass(
        name, [name](ContainerView* c) -> BaseContainerContentView* { return new RecordingContentView(c, name); },
        [refuse](ContainerView*) { return !refuse; });
  }
}

/// The log entries that begin with prefix, in order.
inline QStringList entriesOf(const QString& prefix) {
  // End the prefix with the dot to get one panel's hooks; without it, longer names that begin the
  // same match too.
  QStringList out;
  for (const QString& e : log()) {
    if (e.startsWith(prefix)) out << e;
  }
  return out;
}

}  // namespace WindowTest
