#pragma once
// Diagnostic lines of the image analysis (out-of-bounds reads, unreadable colour texts, failed redraws).
// Off by default; QT_LOGGING_RULES="glimra.analysis.info=true" shows them.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAnalysis)
