// The font browser over a made-up catalogue of 5,000 faces (1,000 families of five styles): each keystroke
// of a typed search and of erasing it again, three times over. Prints the slowest keystroke from the search
// line's change through the panel's item builder to the browser's items and cells rebuilt and laid out, and
// the slowest with the browser's scroll view repainted after it, as "name: value unit" lines.
#include "ContainerView.h"
#include "ECCanvasRootLayer.h"
#include "ECDocument.h"
#include "ECFontCatalogue.h"
#include "ECObjectsContainer.h"
#include "ECTextContainer.h"
#include "ECTextObject.h"
#include "ECUndoManager.h"
#include "../support/BenchSettings.h"
#include "EditTextContainerObjectToolsModeContentView.h"
#include "VibrancyControls.h"

#include <QScrollArea>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {
// Family 12 gives "Family 12 Sans", since 12 % 7 is 5; multiples of 7 become Serif. Its bold
// italic face is "Family12Sans-BoldItalic", with the full name "Family 12 Sans Bold Italic".
QList<ECFontFace> syntheticFaces() {
  const char* const styles[] = {"Regular", "Bold", "Italic", "Bold Italic", "Light"};
  QList<ECFontFace> faces;
  for (int family = 0; family < 1000; ++family) {
    const QString name = QStringLiteral("Family %1 %2").arg(family).arg(family % 7 ? QStringLiteral("Sans") : QStringLiteral("Serif"));
    for (const char* style : styles) {
      const QString s = QString::fromLatin1(style);
      // QString::remove() edits in place, so it works on copies; the names with spaces are still
      // needed.
      faces.append({QString(name).remove(QLatin1Char(' ')) + QLatin1Char('-') + QString(s).remove(QLatin1Char(' ')), name + QLatin1Char(' ') + s, name, s});
    }
  }
  return faces;
}

// Several passes, because handling one event can post another. The number is fixed, so this does
// not wait for later timers.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}
}  // namespace

int main(int argc, char** argv) {
  const Bench::PrivateSettings settings;
  ECPreferenceController::userDefaults()->setBool(false, EmbloraCorePreference_AnimateGUI);
  QApplication app(argc, argv);
  // Set before the shared catalogue is first asked for, so that it loads these faces and not the
  // system's.
  ECFontCatalogue::setSharedLoader(syntheticFaces);
  if (!ECFontCatalogue::sharedCatalogue()->waitUntilLoaded() || ECFontCatalogue::sharedCatalogue()->faces().size() != 5000) {
    std::fprintf(stderr, "the synthetic catalogue did not load\n");
    return 1;
  }

  // Declared before the document, which is given its address, so it is destroyed after it. The
  // layer likewise precedes the container view that receives its raw pointer.
  ECUndoManager undo;
  ECRef<ECDocument> document = ECDocument::configuredDocumentWithEmptyObjectsContainer();
  document->objectsContainer()->setUndoManager(&undo);
  auto text = std::make_shared<ECTextObject>(document->objectsContainer());
  document->objectsContainer()->addObject(text);
  ECRef<ECCanvasRootLayer> layer = std::make_shared<ECCanvasRootLayer>();
  layer->setFrame(QRectF(0, 0, 1200, 900));
  layer->setDocument(document);
  ContainerView container(QRect(0, 0, 320, 900));
  container.setCanvasRootLayer(layer.get());
  container.setDocument(document);
  container.setContentViewClassNames({QStringLiteral("InspectorContentView")});
  container.show();
  settle();
  layer->enterSingleObjectToolModeForObject(text->textContainer());
  settle();
  auto* panel = qobject_cast<EditTextContainerObjectToolsModeContentView*>(container.currentRolloverContentView());
  // 6,000 is the 5,000 faces plus one item for each family: 1,000 × (5 + 1). The cast gives null
  // if another panel is showing.
  if (!panel || panel->fontSelectionImageBrowserView()->items().size() != 6000) {
    std::fprintf(stderr, "the font browser did not list the catalogue\n");
    return 1;
  }

  const QString typed = QStringLiteral("family 12 sans bold");
  QStringList keystrokes;
  // The 19 characters give prefixes of length 1 to 19, then 18 down to 0: 38 keystrokes a round.
  // Each differs from the one before, so every setText() is a real change, and each round ends on
  // an empty search.
  for (int i = 1; i <= typed.size(); ++i) keystrokes << typed.left(i);
  for (int i = typed.size() - 1; i >= 0; --i) keystrokes << typed.left(i);
  double slowest = 0, slowestPainted = 0;
  for (int round = 0; round < 3; ++round) {
    for (const QString& search : keystrokes) {
      QElapsedTimer clock;
      clock.start();
      panel->fontSelectionImageBrowserViewSearchField()->setText(search);
      // Read straight after setText(), so it covers the work done synchronously in answer to the
      // change.
      slowest = std::max(slowest, double(clock.nsecsElapsed()) / 1e6);
      // repaint() paints at once, where update() would wait for the event loop. The clock keeps
      // running, so the painted figure includes the search time.
      panel->fontSelectionImageBrowserView()->parentWidget()->repaint();
      slowestPainted = std::max(slowestPainted, double(clock.nsecsElapsed()) / 1e6);
      // Outside both readings, so leftover events are not charged to the next keystroke.
      settle();
    }
  }
  std::printf("font-browser-search-5000-ms: %.2f ms\n", slowest);
  std::printf("font-browser-search-5000-painted-ms: %.2f ms\n", slowestPainted);
  layer->exitSingleObjectToolMode();
  settle();
  // Users go before what they use: the view, then the layer, then the document.
  container.teardown();
  layer->teardown();
  document->teardown();
  return 0;
}
