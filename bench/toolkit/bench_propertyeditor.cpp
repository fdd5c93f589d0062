// Building a property editor from 40 descriptions, and rebuilding it for a new selection with reuse.
// Prints "name: value unit" lines (medians of several runs).
#include "ECObject.h"
#include "../support/BenchTiming.h"
#include "ECUserDefaults.h"
#include "PropertyEditorView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointF>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Holds a field for each kind of value the editor rows bind to: doubles, a bool, an int, a string
// and a point. Field c is registered too, but no row targets it.
class BenchShape : public ECObject {
  EC_CLASS_INFO
 public:
  double a = 0.5, b = 10, c = 3;
  bool on = true;
  int mode = 1;
  QString name = QStringLiteral("Star");
  QPointF position{10, 20};
};

const ECClassInfo& BenchShape::staticClassInfo() {
  // The function-local static registers the class once, on the first call; later calls answer the
  // same pointer.
  static const ECClassInfo* info = ECClassBuilder<BenchShape>("ToolkitBenchShape", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<BenchShape>(); })
                                       .field("a", &BenchShape::a)
                                       .field("b", &BenchShape::b)
                                       .field("c", &BenchShape::c)
                                       .field("on", &BenchShape::on)
                                       .field("mode", &BenchShape::mode)
                                       .field("name", &BenchShape::name)
                                       .field("position", &BenchShape::position)
                                       .build();
  return *info;
}

// Rows cycle through the six editors, so with 40 rows the first four kinds appear seven times and
// the last two six times. Order falls as i rises, from 1000 to 961, opposite to the list's own
// order.
QVariantList fortyDescriptions() {
  const QStringList editors{"SliderValueEditor", "NumberValueEditor", "BoolValueEditor", "PopUpValueEditor", "StringValueEditor", "PointValueEditor"};
  const QStringList keys{"a", "b", "on", "mode", "name", "position"};
  QVariantList list;
  for (int i = 0; i < 40; ++i) {
    // One index picks from both lists, so editors and keys must stay parallel. Row 7 gives k = 1:
    // a NumberValueEditor on "b" with Order 993.
    const int k = i % editors.size();
    QVariantMap d{{"PropertyEditorClassName", editors[k]}, {"Identifier", QStringLiteral("Bench.%1").arg(i)}, {"Order", 1000 - i},
                  {"ValueTargetKey", keys[k]}, {"TextDescription", QStringLiteral("Property %1").arg(i)}, {"MinValue", 0}, {"MaxValue", 1},
                  {"PopUpMenuTitles", QStringList{"One", "Two", "Three"}}};
    list << d;
  }
  return list;
}

using Bench::median;
}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir dir;
  ECUserDefaults::setStandardUserDefaultsPath(dir.filePath("settings.ini"));
  // Has to be set before the QApplication is constructed, because the platform plug-in is chosen
  // there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QVariantList descriptions = fortyDescriptions();
  std::vector<double> build, rebuild;
  for (int run = 0; run < 9; ++run) {
    PropertyEditorView view;
    view.resize(280, 1200);
    auto first = std::make_shared<BenchShape>(), second = std::make_shared<BenchShape>();
    QElapsedTimer t;
    t.start();
    view.rebuildForValueDescriptionProperties(descriptions, first, false);
    build.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    // Same view and same descriptions, only the target object differs, so this times the change of
    // selection on a view that already has its rows.
    view.rebuildForValueDescriptionProperties(descriptions, second, false);
    rebuild.push_back(t.nsecsElapsed() / 1e6);
    // Teardown and pending events run after both times are taken, so cleanup counts in neither.
    view.teardown();
    QCoreApplication::processEvents();
  }
  std::printf("property-editor-40-ms: %.2f ms\n", median(build));
  std::printf("property-editor-rebuild-ms: %.2f ms\n", median(rebuild));
  return 0;
}
