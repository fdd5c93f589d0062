/*
 * Walks a tree of value descriptions with an explicit stack and builds a rewritten copy, passing
 * each description that is not a group to a callback. The tool-mode rewrite is one such callback:
 * it stamps a target and an action into matching descriptions. The lookup at the end serves the
 * receiving side, going from the button that fired back to its editor's description.
 */
#include "ValueDescriptionRewriting.h"

#include "BaseValueEditor.h"
#include "PropertyEditorView.h"
#include "PropertyEditorControls.h"
#include "ValueDescription.h"

#include <vector>

namespace ValueDescriptionRewriting {
QVariantList rewrite(const QVariantList& descriptions, const std::function<std::optional<QVariantMap>(const QVariantMap&)>& rewrite) {
  struct Level {
    QVariantList in;
    qsizetype next = 0;
    QVariantList out;
    QVariantMap group;  // the group description whose nested list this level rebuilds
  };
  const QString groupEditor = QStringLiteral("GroupValueEditor");
  std::vector<Level> stack;
  stack.push_back({descriptions, 0, {}, {}});
  while (true) {
    Level& top = stack.back();
    // A finished level goes back into its group, which then joins the parent's output, so order is
    // kept: for [A, G[B], C], G is appended after A and before C is read. A group whose members
    // were all dropped stays, with an empty list.
    if (top.next >= top.in.size()) {
      if (stack.size() == 1) return top.out;
      Level done = std::move(stack.back());
      stack.pop_back();
      done.group.insert(ValueDescriptionKey::GroupValueDescriptionProperties, done.out);
      stack.back().out.append(done.group);
      continue;
    }
    const QVariantMap d = top.in.at(top.next++).toMap();
    if (d.value(ValueDescriptionKey::PropertyEditorClassName).toString() == groupEditor) {
      const QVariantList nested = d.value(ValueDescriptionKey::GroupValueDescriptionProperties).toList();
      // The push may reallocate the stack and leave top dangling, so nothing may use top after it.
      stack.push_back({nested, 0, {}, d});
      continue;
    }
    // An empty optional drops the description.
    if (std::optional<QVariantMap> replaced = rewrite(d)) top.out.append(*replaced);
  }
}

QVariantList withToolsModeButtonsTargeting(const QVariantList& descriptions, QObject* target) {
  const QString toolsModeEditor = QStringLiteral("EnterSingleObjectsToolsModeValueEditor");
  return rewrite(descriptions, [&](const QVariantMap& d) -> std::optional<QVariantMap> {
    if (d.value(ValueDescriptionKey::PropertyEditorClassName).toString() != toolsModeEditor) return d;
    QVariantMap copy = d;
    copy.insert(ValueDescriptionKey::Target, QVariant::fromValue<QObject*>(target));
    copy.insert(ValueDescriptionKey::Action, QStringLiteral("enterSingleObjectMode:"));
    return copy;
  });
}

ECObjectRef objectForToolsModeOfSender(QObject* sender) {
  auto* button = qobject_cast<PropertyEditorViewButton*>(sender);
  auto* editor = button ? qobject_cast<BaseValueEditor*>(button->associatedValueEditor()) : nullptr;
  if (!editor) return nullptr;
  return editor->valueDescription().value(ValueDescriptionKey::ObjectForToolsMode).value<ECObjectRef>();
}
}  // namespace ValueDescriptionRewriting
