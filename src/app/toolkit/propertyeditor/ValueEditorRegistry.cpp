/*
 * Turns a class name from a value description into a newly allocated editor through one fixed hash
 * of factories. Creation, the membership test and the name list read the same table, so they agree
 * on which names exist. Nothing adds to the table at run time; a new editor class needs its own
 * row and its header included here.
 */
#include "ValueEditorRegistry.h"

#include "ColorHandleValueEditor.h"
#include "FieldValueEditors.h"
#include "StructuralValueEditors.h"

#include <QHash>
#include <functional>

namespace ValueEditorRegistry {
namespace {
using Factory = std::function<BaseValueEditor*(PropertyEditorView*, const QVariantMap&)>;

// E must derive from BaseValueEditor and be constructible from the view and the description;
// otherwise its row does not compile.
template <class E> Factory make() {
  return [](PropertyEditorView* view, const QVariantMap& d) -> BaseValueEditor* { return new E(view, d); };
}

// The complete list: names from descriptions resolve here or nowhere.
const QHash<QString, Factory>& table() {
  // Built on the first call and shared from then on. Keys are matched exactly, including case, and
  // a repeated key would silently keep only the later row.
  static const QHash<QString, Factory> factories{
      {QStringLiteral("SliderValueEditor"), make<SliderValueEditor>()},
      {QStringLiteral("NumberValueEditor"), make<NumberValueEditor>()},
      {QStringLiteral("TimeValueEditor"), make<TimeValueEditor>()},
      {QStringLiteral("PointValueEditor"), make<PointValueEditor>()},
      {QStringLiteral("RectValueEditor"), make<RectValueEditor>()},
      {QStringLiteral("VectorValueEditor"), make<VectorValueEditor>()},
      {QStringLiteral("NormalValueEditor"), make<NormalValueEditor>()},
      {QStringLiteral("StringValueEditor"), make<StringValueEditor>()},
      {QStringLiteral("TextValueEditor"), make<TextValueEditor>()},
      {QStringLiteral("BoolValueEditor"), make<BoolValueEditor>()},
      {QStringLiteral("LabelValueEditor"), make<LabelValueEditor>()},
      {QStringLiteral("HeadlineValueEditor"), make<HeadlineValueEditor>()},
      {QStringLiteral("GroupValueEditor"), make<GroupValueEditor>()},
      {QStringLiteral("EmbeddedSubViewValueEditor"), make<EmbeddedSubViewValueEditor>()},
      {QStringLiteral("ColorHandleValueEditor"), make<ColorHandleValueEditor>()},
      {QStringLiteral("ColorValueEditor"), make<ColorValueEditor>()},
      {QStringLiteral("PopUpValueEditor"), make<PopUpValueEditor>()},
      {QStringLiteral("AssignedLabelValueEditor"), make<AssignedLabelValueEditor>()},
      {QStringLiteral("ButtonValueEditor"), make<ButtonValueEditor>()},
      {QStringLiteral("EnterSingleObjectsToolsModeValueEditor"), make<EnterSingleObjectsToolsModeValueEditor>()},
      {QStringLiteral("ObjectRelationValueEditor"), make<ObjectRelationValueEditor>()},
  };
  return factories;
}
}  // namespace

BaseValueEditor* create(const QString& className, PropertyEditorView* view, const QVariantMap& description) {
  const auto it = table().constFind(className);
  return it == table().constEnd() ? nullptr : (*it)(view, description);
}

bool contains(const QString& className) { return table().contains(className); }

// The order is the hash's own, not that of the rows, so callers must not rely on it.
QStringList classNames() { return table().keys(); }
}  // namespace ValueEditorRegistry
