#pragma once
// The program's internal trace lines (timings, layer set-up, encoder choices, caught internal faults).
// Off by default so a user's terminal shows only what is meant for them;
// QT_LOGGING_RULES="glimra.trace.debug=true" prints them to standard output as before.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTrace)

inline bool tracing() {
    return lcTrace().isDebugEnabled();
}
