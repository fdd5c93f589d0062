#pragma once
// Value descriptions: their keys and builder are the engine's (ECValueDescription.h); a button's "Target"
// is a QObject* that implements ToolkitActionTarget.

#include "ECValueDescription.h"

#include <QSet>
#include <QString>
#include <QVariantMap>

/// The string set of "GroupKeys" and "GroupPropertyGroupKeysToDisplay", given as a QStringList, a
/// QVariantList of strings or a QSet<QString>.
QSet<QString> valueDescriptionStringSet(const QVariant& value);
