/*
 * Builds the single list of panels and answers questions about it. The templates turn a panel
 * class into a row that holds its name, title key, role and the functions that make and admit it,
 * and makeTable() writes the rows in order. The lookups in PanelTable are plain scans of that
 * list, so a new row reaches the side panel names, the tool-mode lookup and the registration
 * without further code. Two converters turn stored or engine numbers into enum values and reject
 * those out of range.
 */
#include "PanelTable.h"

#include "BaseEditObjectToolsModeContainerContentView.h"
#include "EditGradientObjectToolsModeContentView.h"
#include "EditPatternObjectToolsModeContentView.h"
#include "EditTextContainerObjectToolsModeContentView.h"
#include "ObjectPropertiesContentView.h"
#include "LayersContentView.h"
#include "SelectClipartObjectToolsModeContentView.h"
#include "StylePresetsContentView.h"
#include "StylesContentView.h"

namespace {
// T needs a constructor taking a ContainerView* and a shouldBeAddedToContainerView() that can be
// called without an instance. The fields left out keep their defaults, so an embedded row is not
// placed and has no menu action.
template <typename T>
PanelDeclaration panel(const char* name, const char* titleKey, PanelRole role) {
  PanelDeclaration d{name, titleKey, role, [](ContainerView* c) -> BaseContainerContentView* { return new T(c); },
                     [](ContainerView* c) { return T::shouldBeAddedToContainerView(c); }};
  return d;
}

template <typename T>
PanelDeclaration side(const char* name, const char* titleKey, PanelPlacement placement, PanelPlacement shownAt,
                      const char* menuAction, QKeySequence shortcut) {
  PanelDeclaration d = panel<T>(name, titleKey, PanelRole::Side);
  // The two places may differ: the styles panel starts as NotPlaced but has RightBottom as
  // shownAt, so the View menu still has somewhere to show it.
  d.placement = placement;
  d.shownAt = shownAt;
  d.menuAction = menuAction;
  d.shortcut = shortcut;
  return d;
}

template <typename T>
PanelDeclaration toolMode(const char* name, const char* titleKey, SingleObjectToolMode mode) {
  PanelDeclaration d = panel<T>(name, titleKey, PanelRole::ToolMode);
  d.toolMode = mode;
  return d;
}

QList<PanelDeclaration> makeTable() {
  using P = PanelPlacement;
  using M = SingleObjectToolMode;
  // On macOS Qt maps Qt::CTRL to the Command key and Qt::ALT to Option.
  const auto keys = [](Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::ALT | key); };
  return {
      // The styles panel is not placed by default: the inspector then shows the styles itself.
      side<LayersContentView>("LayersContentView", "_LayersContentView_Title", P::LeftTop, P::LeftTop,
                              "toggleLayersPanel", keys(Qt::Key_1)),
      side<InspectorContentView>("InspectorContentView", "_InspectorContentView_Title", P::RightTop, P::RightTop,
                                 "toggleInspectorPanel", keys(Qt::Key_2)),
      side<StylesContentView>("StylesContentView", "_StylesContentView_Title", P::NotPlaced, P::RightBottom,
                              "toggleStylesPanel", keys(Qt::Key_3)),
      side<StylePresetsContentView>("StylePresetsContentView", "_StylePresetsContentView_Title", P::LeftBottom,
                                    P::LeftBottom, "toggleStylePresetsPanel", keys(Qt::Key_4)),
      panel<EmbeddedNonScrollingStylesContentView>("EmbeddedNonScrollingStylesContentView", "_StylesContentView_Title",
                                                   PanelRole::Embedded),
      toolMode<EditPathObjectToolsModeContentView>("EditPathObjectToolsModeContentView",
                                                   "_EditPathObjectToolsModeContentView_Title", M::EditPath),
      toolMode<EditGradientObjectToolsModeContentView>(
          "EditGradientObjectToolsModeContentView", "_EditGradientObjectToolsModeContentView_Title", M::EditGradient),
      toolMode<EditPatternObjectToolsModeContentView>("EditPatternObjectToolsModeContentView",
                                                      "_EditPatternObjectToolsModeContentView_Title", M::EditPattern),
      toolMode<EditTextContainerObjectToolsModeContentView>("EditTextContainerObjectToolsModeContentView",
                                                            "_EditTextContainerObjectToolsModeContentView_Title",
                                                            M::EditText),
      toolMode<SelectClipartObjectToolsModeContentView>("SelectClipartObjectToolsModeContentView",
                                                        "_SelectClipartObjectToolsModeContentView_Title",
                                                        M::SelectClipart),
  };
}
}  // namespace

std::optional<PanelPlacement> panelPlacementFromCode(qint64 code) {
  // Compared as qint64 before the cast, so a huge stored number cannot be cut down to a valid
  // code. 5 gives NotPlaced, while 6 and -1 give nothing. NotPlaced must stay the last value of
  // the enum.
  if (code < 0 || code > qint64(PanelPlacement::NotPlaced)) return std::nullopt;
  return PanelPlacement(code);
}

std::optional<SingleObjectToolMode> singleObjectToolModeFromCode(int code) {
  // The range test holds only while the modes are numbered without gaps from EditPath to
  // SelectClipart.
  if (code < int(SingleObjectToolMode::EditPath) || code > int(SingleObjectToolMode::SelectClipart))
    return std::nullopt;
  return SingleObjectToolMode(code);
}

namespace PanelTable {
const QList<PanelDeclaration>& all() {
  // Built on the first call and never changed afterwards, so the row pointers that named() returns
  // stay valid until the program's statics are destroyed.
  static const QList<PanelDeclaration> table = makeTable();
  return table;
}

const PanelDeclaration* named(const QString& name) {
  // The comparison is case-sensitive and the first match wins, so a repeated name would hide the
  // later row.
  for (const PanelDeclaration& d : all())
    if (QLatin1String(d.name) == name) return &d;
  return nullptr;
}

QStringList sidePanelNames() {
  QStringList names;
  for (const PanelDeclaration& d : all())
    if (d.role == PanelRole::Side) names.append(d.className());
  return names;
}

QString toolModePanelName(SingleObjectToolMode mode) {
  // Rows of other roles have no toolMode, and an empty optional never equals a mode.
  for (const PanelDeclaration& d : all())
    if (d.role == PanelRole::ToolMode && d.toolMode == mode) return d.className();
  return QString();
}

}  // namespace PanelTable

void registerContainerViewPanelClasses() {
  // Rows of every role are registered, including the embedded and tool-mode panels that
  // sidePanelNames() leaves out.
  for (const PanelDeclaration& d : PanelTable::all())
    ContainerViewContentRegistry::registerClass(d.className(), d.create, d.admit);
}
