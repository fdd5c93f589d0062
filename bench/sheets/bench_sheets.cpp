// The editing sheets' interactive steps, each to its repainted result; the median of many runs:
// presets-lab-select-ms (a click on a preset to the repainted preview and colours, every built-in preset
// listed), line-dash-keystroke-ms (one keystroke written into 20 objects, the preview repainted) and
// shaded-light-drag-frame-ms (one handle drag step, the 300 × 300 sphere redrawn).
#include "CanvasView.h"
#include "../support/BenchTiming.h"
#include "ECDocument.h"
#include "ECEllipseObject.h"
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECObjectsContainer.h"
#include "ECObservation.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "ECShadedMaterial.h"
#include "ECUndoManager.h"
#include "../support/BenchSettings.h"
#include "ECLineDashDescriptor.h"
#include "EditLineDashSheet.h"
#include "EditShadedMaterialSheet.h"
#include "ImageBrowserItem.h"
#include "ObjectsContainerColorsAdjustView.h"
#include "PresetsLabSheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
using Bench::median;

// What each figure works on: an empty document with undo and a shown window to open sheets over.
// The undo manager is declared first and so destroyed last, after the document that was given its
// address.
struct Document {
  ECUndoManager undo;
  ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  QWidget window;
  Document() {
    document->objectsContainer()->setUndoManager(&undo);
    window.resize(1400, 900);
    window.show();
  }
  // Detaches the undo manager before the members go, so a container still referenced elsewhere
  // isn't left with the address of a destroyed object.
  ~Document() { document->objectsContainer()->setUndoManager(nullptr); }
  ECObjectsContainer* container() const { return document->objectsContainer(); }
};

// Sends deferred deletions itself, since processEvents skips them. Called between timed steps, it
// clears leftover work so the next step doesn't pay for it.
void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Clicks through the presets 40 times by calling the sheet's click handler directly, then repaints
// the preview and the colours so that both are in the time.
double presetsLabSelect() {
  Document d;
  auto rect = std::make_shared<ECRectObject>(d.container());
  rect->setFrame(QRectF(40, 40, 200, 140));
  rect->addFilter(std::make_shared<ECFillWithColorFilter>(QColor(40, 120, 200)));
  d.container()->addObject(rect);
  auto* sheet = new PresetsLabSheet({rect});
  sheet->openAsSheetModalForWindow(&d.window);
  settle();
  QList<ECRef<ECFilterPreset>> presets;
  for (const auto& item : sheet->presetsBrowserView()->items()) {
    // Browser items that represent something other than a preset give null here and are left out.
    if (auto p = ecObjectFromVariant<ECFilterPreset>(item->representedObject())) presets << p;
  }
  std::vector<double> runs;
  for (int i = 0; i < 40; ++i) {
    // Strides of 7 make consecutive clicks land on different presets instead of neighbours: with
    // 30 presets the order is 0, 7, 14, 21, 28, 5.
    const ECRef<ECFilterPreset> preset = presets.at((i * 7) % presets.size());
    // Looked up before the clock starts, so the search isn't timed. The cast is unchecked and
    // relies on the browser holding ImageBrowserItem objects.
    const auto item = std::static_pointer_cast<ImageBrowserItem>(sheet->presetsBrowserView()->itemWithRepresentedObject(ecVariantFromObject(preset)));
    QElapsedTimer t;
    t.start();
    sheet->imageBrowserViewDidClickOnItem(sheet->presetsBrowserView(), item, nullptr);
    // The canvas draws on its viewport, so that is the widget to repaint.
    sheet->presetPreviewCanvasView()->viewport()->repaint();
    if (auto* colors = sheet->objectsContainerForPreviewColorAdjustView()) colors->repaint();
    runs.push_back(t.nsecsElapsed() / 1e6);
    settle();
  }
  if (presets.size() < 20) std::fprintf(stderr, "only %d presets listed\n", int(presets.size()));
  sheet->close();
  settle();
  return median(runs);
}

// Types into one dash length field of a sheet that edits 20 paths at once. Each key goes to the
// field as a real key event, so the sheet's own handling of the text is part of the time.
double lineDashKeystroke() {
  Document d;
  QList<ECObjectRef> objects;
  for (int i = 0; i < 20; ++i) {
    auto path = std::make_shared<ECPathObject>(d.container());
    QPainterPath p;
    p.moveTo(10, 10 + 20 * i);
    p.lineTo(400, 30 + 20 * i);
    path->setPath(p);
    d.container()->addObject(path);
    objects << path;
  }
  settle();
  auto* sheet = new EditLineDashSheet(objects);
  sheet->openAsSheetModalForWindow(&d.window);
  // Four lengths ensure that the field at index 2, used below, exists.
  sheet->setDashLengthsCount(4);
  settle();
  int writes = 0;
  // Watches the last of the 20 objects only. It is set up after the count was changed and settled,
  // so the writes of the preparation are not counted.
  const ECObservation counting(objects.last(), QStringLiteral("lineDashDescriptor"),
                               [&](ECObject*, const QString&, const QVariant&, const QVariant&) { ++writes; });
  QLineEdit* field = sheet->dashValueViews().at(2)->textField();
  field->setFocus();
  std::vector<double> runs;
  for (int i = 0; i < 60; ++i) {
    // Alternately a digit and a backspace, so the length keeps changing.
    const bool digit = i % 2 == 0;
    // Digits run from 1 to 9 and start over: i = 0 types 1, i = 2 types 2, i = 16 types 9 and i =
    // 18 types 1 again. The key code and the text must name the same digit; a backspace carries no
    // text.
    QKeyEvent press(QEvent::KeyPress, digit ? Qt::Key_1 + (i / 2) % 9 : Qt::Key_Backspace, Qt::NoModifier,
                    digit ? QString::number(1 + (i / 2) % 9) : QString());
    QElapsedTimer t;
    t.start();
    // sendEvent returns only after the field has handled the key, unlike postEvent, which would
    // leave that work outside the time.
    QCoreApplication::sendEvent(field, &press);
    sheet->previewView()->repaint();
    runs.push_back(t.nsecsElapsed() / 1e6);
    settle();
  }
  if (writes < 60) std::fprintf(stderr, "only %d of 60 keystrokes reached the objects\n", writes);
  sheet->close();
  settle();
  return median(runs);
}

// Drags the handle of the material's first light with synthetic mouse events: one untimed press,
// 60 timed moves, one release. The sheet is then cancelled.
double shadedLightDrag() {
  Document d;
  auto ellipse = std::make_shared<ECEllipseObject>(d.container());
  ellipse->setFrame(QRectF(40, 40, 200, 160));
  auto filter = std::make_shared<ECShadedMaterialFilter>();
  ellipse->addFilter(filter);
  d.container()->addObject(ellipse);
  settle();
  auto* sheet = new EditShadedMaterialSheet(filter->shadedMaterial());
  sheet->setObjectToPreview(ellipse);
  sheet->setFilterToDisableChangesForShadedMaterial(filter);
  sheet->openAsSheetModalForWindow(&d.window);
  settle();
  EditShadedMaterialPreviewView* view = sheet->materialPreviewView();
  const ECRef<ECShadedMaterialLight> light = filter->shadedMaterial()->lights().first();
  // The press has to land on the handle, so its position is asked from the view rather than
  // assumed.
  const QPointF start = view->rectForLight(light.get()).center();
  QMouseEvent press(QEvent::MouseButtonPress, start, view->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &press);
  // Both starting values are read after the press, so the check at the end sees only what the
  // moves did.
  const int rendersBefore = view->sphereRenderCount();
  const OVNormalValue normalBefore = light->normal();
  std::vector<double> runs;
  for (int i = 0; i < 60; ++i) {
    const double a = i * 0.1;
    // A circle of radius 100 around (150, 150), starting at (250, 150). Sixty steps of 0.1 radian
    // reach 5.9, short of the full turn of 6.28, so no position comes twice.
    const QPointF p(150 + 100 * std::cos(a), 150 + 100 * std::sin(a));
    // A move event names no button of its own and lists the held left button in the second
    // argument; without that it would not look like a drag.
    QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QElapsedTimer t;
    t.start();
    QCoreApplication::sendEvent(view, &move);
    view->repaint();
    runs.push_back(t.nsecsElapsed() / 1e6);
  }
  // Needs at least one sphere render per move and a light that ended up turned; otherwise a
  // warning goes to standard error beside the figure.
  if (view->sphereRenderCount() - rendersBefore < 60 || light->normal() == normalBefore)
    std::fprintf(stderr, "the drag did not turn the light or redraw the sphere\n");
  QMouseEvent release(QEvent::MouseButtonRelease, start, view->mapToGlobal(start), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &release);
  sheet->cancel();
  settle();
  return median(runs);
}
}  // namespace

int main(int argc, char** argv) {
  const Bench::PrivateSettings settings;
  // Set before the QApplication is constructed, which is when Qt picks its platform; this replaces
  // any value from the caller.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ECRegisterCoreClasses();
  // Each function builds its own document and window and drops them on return, so the order of the
  // three doesn't matter to their data.
  std::printf("presets-lab-select-ms: %.2f ms\n", presetsLabSelect());
  std::printf("line-dash-keystroke-ms: %.2f ms\n", lineDashKeystroke());
  std::printf("shaded-light-drag-frame-ms: %.2f ms\n", shadedLightDrag());
  return 0;
}
