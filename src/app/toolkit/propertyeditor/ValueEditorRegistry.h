#pragma once
// The closed list of value-editor classes a description may name in "PropertyEditorClassName".

#include <QString>
#include <QStringList>
#include <QVariantMap>

class BaseValueEditor;
class PropertyEditorView;

namespace ValueEditorRegistry {
/// A new, unbuilt editor of the named class, or null when the name names no editor class.
BaseValueEditor* create(const QString& className, PropertyEditorView* view, const QVariantMap& description);
bool contains(const QString& className);
QStringList classNames();
}  // namespace ValueEditorRegistry
