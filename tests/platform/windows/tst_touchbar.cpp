// The Touch Bar model and its on-screen strip: items made once by the delegate, change notices only on a
// real change, actions, and the strip hidden unless the setting asks for it.
#include "TestSupport.h"
#include "PlatformSettings.h"
#include "TouchBar.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {
// Delegate that builds items on demand and logs what happens to them. It counts every request,
// including those it answers with null, so a test can tell a remembered item from one made anew.
// The item actions capture this object, so it has to outlive any triggering of them.
class Maker : public TouchBarDelegate {
 public:
  int asked = 0;
  QStringList triggered;
  TouchBarItem* makeItemForIdentifier(TouchBar*, const QString& identifier) override {
    ++asked;
    if (identifier == "Undo") {
      auto* item = new TouchBarItem(identifier, TouchBarItem::Kind::Button);
      item->setTitle("Undo");
      // The action is handed the item itself as sender, which is what makes the static cast valid.
      item->setAction([this](QObject* sender) { triggered << static_cast<TouchBarItem*>(sender)->identifier(); });
      return item;
    }
    if (identifier == "Mode") {
      auto* item = new TouchBarItem(identifier, TouchBarItem::Kind::Segmented);
      item->setSegmentLabels({"A", "B", "C"});
      item->setSelectedSegment(0);
      item->setAction([this](QObject*) { triggered << "Mode"; });
      return item;
    }
    if (identifier == "Space") return new TouchBarItem(identifier, TouchBarItem::Kind::FlexibleSpace);
    if (identifier == "Custom") {
      auto* item = new TouchBarItem(identifier, TouchBarItem::Kind::Custom);
      item->setView(new QWidget);
      return item;
    }
    return nullptr;
  }
};
}  // namespace

class TestTouchBar : public QObject {
  Q_OBJECT
 private slots:
  // Four identifiers give four requests but only three items, because the delegate returns null
  // for "Unknown" and the bar leaves it out. Later lookups keep the count at 4, so the bar
  // remembers the refusal as well as the items.
  void itemsAreMadeOnceAndAnnounceRealChanges() {
    Maker maker;
    TouchBar bar;
    bar.setDelegate(&maker);
    bar.setDefaultItemIdentifiers({"Undo", "Unknown", "Space", "Mode"});
    QCOMPARE(bar.defaultItems().size(), 3);
    QCOMPARE(maker.asked, 4);
    QVERIFY(bar.itemForIdentifier("Undo") == bar.itemForIdentifier("Undo"));
    QVERIFY(!bar.itemForIdentifier("Unknown"));
    QCOMPARE(maker.asked, 4);
    TouchBarItem* undo = bar.itemForIdentifier("Undo");
    QSignalSpy changed(undo, &TouchBarItem::itemChanged);
    // A new item is already enabled and already has this title, so both calls set the value it
    // holds and must stay silent.
    undo->setEnabled(true);
    undo->setTitle("Undo");
    QCOMPARE(changed.count(), 0);
    undo->setEnabled(false);
    QCOMPARE(changed.count(), 1);
    bar.trigger("Undo");  // a disabled item does nothing
    QVERIFY(maker.triggered.isEmpty());
    undo->setEnabled(true);
    bar.trigger("Undo");
    QCOMPARE(maker.triggered, QStringList{"Undo"});
  }

  void theStripShowsTheDefaultItems() {
    Maker maker;
    TouchBar bar;
    bar.setDelegate(&maker);
    bar.setDefaultItemIdentifiers({"Undo", "Mode", "Custom"});
    // The setting is written before the strip is made, so the strip starts hidden even though its
    // window is shown.
    UserDefaults::standardUserDefaults()->setBool(false, PlatformSettings::showTouchBarStrip.key());
    QWidget window;
    auto* strip = new TouchBarStrip(&window);
    strip->setTouchBar(&bar);
    window.show();
    QVERIFY(!strip->isVisible());
    // Changing the setting reaches the existing strip at once; the check below does not wait for
    // the event loop.
    UserDefaults::standardUserDefaults()->setBool(true, PlatformSettings::showTouchBarStrip.key());
    QVERIFY(strip->isVisible());
    auto* undo = qobject_cast<QToolButton*>(strip->controlForIdentifier("Undo"));
    QVERIFY(undo);
    QCOMPARE(undo->text(), QString("Undo"));
    undo->click();
    QCOMPARE(maker.triggered, QStringList{"Undo"});
    // State flows from the model to the control too: disabling the item greys the button already
    // on screen.
    bar.itemForIdentifier("Undo")->setEnabled(false);
    QVERIFY(!undo->isEnabled());
    // A segment click selects it and runs the action.
    QWidget* mode = strip->controlForIdentifier("Mode");
    // The buttons are taken in child order, which is expected to match the label order A, B, C, so
    // entry 2 is "C".
    QList<QToolButton*> segments = mode->findChildren<QToolButton*>();
    QCOMPARE(segments.size(), 3);
    segments[2]->click();
    QCOMPARE(bar.itemForIdentifier("Mode")->selectedSegment(), 2);
    QCOMPARE(maker.triggered.last(), QString("Mode"));
    // The other direction: selecting a segment in the model checks the matching button.
    bar.itemForIdentifier("Mode")->setSelectedSegment(1);
    QVERIFY(segments[1]->isChecked());
    // The custom view is shown and survives the strip.
    QWidget* custom = bar.itemForIdentifier("Custom")->view();
    QCOMPARE(strip->controlForIdentifier("Custom"), custom);
    QCOMPARE(custom->parentWidget(), strip);
    // A QWidget deletes its children when destroyed, so the strip has to release the custom view
    // first. The view belongs to the item, and the checks below would touch freed memory if it
    // went down with the strip.
    delete strip;
    QVERIFY(bar.itemForIdentifier("Custom")->view());
    QVERIFY(!custom->parentWidget());
    // Removes the stored value so that the setting falls back to its default for whatever runs
    // next.
    UserDefaults::standardUserDefaults()->removeObjectForKey(PlatformSettings::showTouchBarStrip.key());
  }

  // The first touchBar() call runs makeTouchBar() and keeps the result; the second returns the
  // same pointer, so made stays at 1.
  void providersMakeTheirBarOnce() {
    struct Provider : TouchBarProvider {
      int made = 0;
      TouchBar* makeTouchBar() override {
        ++made;
        return new TouchBar;
      }
    } provider;
    TouchBar* first = provider.touchBar();
    QVERIFY(first && first == provider.touchBar());
    QCOMPARE(provider.made, 1);
  }
};

// Settings are written to the standard user defaults in these tests, so the environment is
// isolated first, before the application object is made.
int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestTouchBar test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_touchbar.moc"
