/*
 * Defines the logging category with its debug messages off by default.
 */
#include "core/Trace.h"

Q_LOGGING_CATEGORY(lcTrace, "glimra.trace", QtInfoMsg)
