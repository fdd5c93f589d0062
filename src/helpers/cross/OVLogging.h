#pragma once
#include <QLoggingCategory>

/// The helper library's log ("emblora.helpers"): missing resources, unknown pane classes, refused input.
Q_DECLARE_LOGGING_CATEGORY(lcOVHelpers)
