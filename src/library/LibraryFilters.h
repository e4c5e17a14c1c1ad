#pragma once
// The library's filter lists: one (count, value) row per distinct value.
#include <QList>
#include <QString>

struct FilterEntry {
    qint64 count = 0;
    QString value;

    bool operator==(const FilterEntry&) const = default;
};

// In this order: months, drawings, domains, capture modes, applications.
struct LibraryFilters {
    QList<FilterEntry> months;
    QList<FilterEntry> drawings;
    QList<FilterEntry> domains;
    QList<FilterEntry> types;
    QList<FilterEntry> apps;
};
