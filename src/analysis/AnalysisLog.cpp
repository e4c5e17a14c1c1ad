/*
 * Defines the logging category; its QtWarningMsg threshold leaves info lines disabled by default.
 */
#include "analysis/AnalysisLog.h"

Q_LOGGING_CATEGORY(lcAnalysis, "glimra.analysis", QtWarningMsg)
