/*
 * Defines the logging category "emblora.helpers" that the header declares.
 */
#include "OVLogging.h"

Q_LOGGING_CATEGORY(lcOVHelpers, "emblora.helpers")
