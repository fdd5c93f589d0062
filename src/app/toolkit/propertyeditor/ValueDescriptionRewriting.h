#pragma once
// Rewriting value descriptions before they reach a property editor: panels replace placeholders by their
// own buttons and aim the tool-mode buttons at themselves, in groups as well as at the top level.

#include "ECTypes.h"

#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QObject;

namespace ValueDescriptionRewriting {
/// A copy of descriptions in which every description, also inside groups (at any depth, walked without
/// recursion), is replaced by what rewrite answers for it; nothing leaves it out. Groups themselves are
/// kept, with their nested list rewritten. The input is left alone.
QVariantList rewrite(const QVariantList& descriptions, const std::function<std::optional<QVariantMap>(const QVariantMap&)>& rewrite);
/// Every "EnterSingleObjectsToolsModeValueEditor" gets target as "Target" and "enterSingleObjectMode:" as
/// "Action".
QVariantList withToolsModeButtonsTargeting(const QVariantList& descriptions, QObject* target);
/// The "ObjectForToolsMode" of the value editor whose button sent an action; none for another sender.
ECObjectRef objectForToolsModeOfSender(QObject* sender);
}  // namespace ValueDescriptionRewriting
