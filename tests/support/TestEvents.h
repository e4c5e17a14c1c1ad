#pragma once
// Telemetry of the running test only: the test marks its start with an event "test" (in SetUp), and the
// queue is read from the newest marker on, so that earlier tests of the process do not count.
#include "core/Telemetry.h"

#include <QString>
#include <QVariantList>

inline void markTestEvents() {
    Telemetry::shared().event("test");
}

// The events of a type queued since the marker.
inline QVariantList eventsNamed(const QString& name) {
    QVariantList out;
    for (const QVariant& e : Telemetry::shared().queueSnapshot()) {
        const QString type = e.toMap().value("type").toString();
        if (type == "test") out.clear();
        if (type == name) out << e;
    }
    return out;
}
