#pragma once
// The one closed table through which the document commands reach the sheets, floating widgets and the
// export sheet that other parts of the application build: one factory per operation they offer. The part
// that builds one registers it in DocumentCommandFactories.cpp (registerBuiltFactories); while an entry is
// empty, the commands that need it validate disabled everywhere and a call beeps. Factories answer a new
// sheet or widget (the caller opens it and drops its pointer) or null when they cannot make one.

#include "ECBaseObject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

enum class ECExportControllerMode : int;

class BaseFloatingWidget;
class BaseSheet;
class CanvasView;
class ECCanvasRootLayer;
class ECDocument;
class ECObjectsContainer;
class QWidget;

struct DocumentCommandFactories {
  // Sheets.
  std::function<BaseSheet*(const ECRef<ECObjectsContainer>&, const ECRef<ECDocument>&)> editLabelsSheet;
  std::function<BaseSheet*(const ECRef<ECObjectsContainer>&, const ECRef<ECDocument>&, CanvasView*)> editCanvasSheet;
  std::function<bool(ECObjectsContainer*)> canSuggestColorsForObjectsContainer;
  std::function<void(QWidget* window)> displayCantSuggestColorsAlertForSheetWindow;
  std::function<BaseSheet*(const ECRef<ECObjectsContainer>&)> colorSuggestionsSheet;
  std::function<BaseSheet*(const ECRef<ECObjectsContainer>&)> typographySuggestionsSheet;
  std::function<BaseSheet*(const ECBaseObjectList&)> presetsLabSheet;
  /// The export sheet with the file name its save panels propose (setDefaultNameForDocument).
  std::function<BaseSheet*(const ECRef<ECDocument>&, bool presentExportSelectionAtStart,
                           ECExportControllerMode orUseFixedExportMode, const QString& defaultNameForDocument)>
      exportSheet;

  // Floating widgets.
  std::function<bool(const ECBaseObjectList&, ECObjectsContainer*)> canSuggestCombinesWithSelectedObjects;
  std::function<BaseFloatingWidget*(const ECRef<ECObjectsContainer>&, ECCanvasRootLayer*, const ECBaseObjectRef&)> combinePreviewWidgetForObject;
  std::function<BaseFloatingWidget*(const ECRef<ECObjectsContainer>&, ECCanvasRootLayer*, const ECBaseObjectList&)> combinePreviewWidgetForObjects;
  std::function<BaseFloatingWidget*(ECCanvasRootLayer*)> objectTemplatesWidget;
  std::function<BaseFloatingWidget*(const ECRef<ECDocument>&)> gridConfigurationWidget;
  std::function<BaseFloatingWidget*(ECCanvasRootLayer*, QWidget* windowForSheet)> canvasLabelsConfigurationWidget;
  std::function<BaseFloatingWidget*(const ECRef<ECObjectsContainer>&)> snappingConfigurationWidget;
  /// revealObject is called with the chosen complaint's object.
  std::function<BaseFloatingWidget*(const ECRef<ECObjectsContainer>&, std::function<void(const ECBaseObjectRef&)> revealObject)>
      vectorExportComplaintsWidget;

  /// Every entry by name, with whether it is filled.
  QList<std::pair<QString, bool>> entries() const;
  /// The entries of this table and the panels' sheet openers whose sheets are not built yet; every other
  /// entry and opener is filled at start-up. A part that lands takes its names out.
  static const QStringList& notBuiltYet();

  /// The table the application uses, filled once with every factory that is built.
  static DocumentCommandFactories& shared();
  /// Back to the built factories (tests that replaced entries).
  static void resetToBuiltFactories();

 private:
  static void registerBuiltFactories(DocumentCommandFactories& table);
};
