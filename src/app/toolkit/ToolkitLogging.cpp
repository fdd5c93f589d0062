/*
 * Defines the logging category that filter rules address as emblora.toolkit.
 */
#include "ToolkitLogging.h"

Q_LOGGING_CATEGORY(lcToolkit, "emblora.toolkit")
