#pragma once
// Every panel a container can make, each named once: its class name (which registration, the placement
// settings, the View menu and the tests use), its title, how it is made, and for the side panels where a
// fresh settings file puts it and the View menu's entry. A name not in this table makes no panel.

#include "ContainerViewContentRegistry.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// Where a side panel goes. The values are the codes the placement settings store.
enum class PanelPlacement {
  LeftTop = 0,
  LeftBottom = 1,
  RightTop = 2,
  RightBottom = 3,
  FloatingWindow = 4,
  NotPlaced = 5
};

/// The placement a stored code names; nothing for a code outside 0…5.
std::optional<PanelPlacement> panelPlacementFromCode(qint64 code);
/// The four containers of the document window's columns, in code order.
inline constexpr PanelPlacement kPanelColumns[] = {PanelPlacement::LeftTop, PanelPlacement::LeftBottom,
                                                   PanelPlacement::RightTop, PanelPlacement::RightBottom};

/// The engine's single-object tool modes, with the numbers its canvas answers.
enum class SingleObjectToolMode { EditPath = 0, EditGradient = 1, EditPattern = 2, EditText = 3, SelectClipart = 4 };

/// The mode a number of the engine's names; nothing for a number without a mode (-1: none).
std::optional<SingleObjectToolMode> singleObjectToolModeFromCode(int code);

enum class PanelRole {
  Side,      ///< placed by the user in a column or a window of its own
  Embedded,  ///< shown inside another panel
  ToolMode,  ///< the inspector's stand-in while the canvas is in a single-object tool mode
};

struct PanelDeclaration {
  const char* name;
  const char* titleKey;
  PanelRole role;
  ContainerViewContentRegistry::Factory create;
  ContainerViewContentRegistry::Admission admit;
  /// Side panels: where a fresh settings file puts it, and where the View menu shows it when it is not placed.
  PanelPlacement placement = PanelPlacement::NotPlaced;
  PanelPlacement shownAt = PanelPlacement::NotPlaced;
  /// Side panels: the View menu's item is named menuAction + "MenuItem".
  const char* menuAction = nullptr;
  QKeySequence shortcut;
  /// Tool-mode panels: the engine's single-object tool mode they stand for.
  std::optional<SingleObjectToolMode> toolMode;

  QString className() const { return QString::fromLatin1(name); }
};

namespace PanelTable {
const QList<PanelDeclaration>& all();
const PanelDeclaration* named(const QString& name);
/// The side panels' names, in the table's order (the order of the layout preferences and the View menu).
QStringList sidePanelNames();
/// The panel standing for a single-object tool mode; empty for a mode without one.
QString toolModePanelName(SingleObjectToolMode mode);
}  // namespace PanelTable
