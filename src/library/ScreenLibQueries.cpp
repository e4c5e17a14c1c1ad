// The ready lists the library window and its gallery ask the library for.
#include "library/ScreenLib.h"

#include "analysis/ColorMagic.h"
#include "core/TimingProbes.h"
#include "core/Trace.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

// One row per distinct value, most frequent first; equal counts by value, so the lists do not shuffle.
QList<FilterEntry> byCount(const QHash<QString, qint64>& counts) {
    QList<FilterEntry> out;
    out.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.append({it.value(), it.key()});
    // The values are the hash's keys and so distinct, which gives this comparison a full order;
    // the plain sort needs no stability. Counts of a: 2, b: 5, c: 2 come out as b, a, c.
    std::sort(out.begin(), out.end(), [](const FilterEntry& a, const FilterEntry& b) {
        return a.count != b.count ? a.count > b.count : a.value < b.value;
    });
    return out;
}

} // namespace

// Sorts its own copy of the list, so the caller's order stays as it was. It takes recLock_ itself,
// and the lock is not recursive: a caller that still holds lockRecords() would deadlock here.
QList<LibObject> ScreenLib::convertToLibObjects(QList<GrabPtr> grabs) {
    timerStart(QStringLiteral("convertToLibObjects"));
    const QString folderURL = folderURLString();
    QList<LibObject> out;
    out.reserve(grabs.size());
    {
        std::lock_guard lock(recLock_);
        std::stable_sort(grabs.begin(), grabs.end(),
                         [](const GrabPtr& a, const GrabPtr& b) { return a->ts() > b->ts(); });
        for (const GrabPtr& grab : grabs) {
            if (grab->gone() > 0) continue;
            auto object = grab->libObject();
            // The gallery object is computed only for a record that has none yet, under the lock
            // because the record is shared. A record that still has none afterwards is left out.
            if (!object) {
                grab->computeLibObject(folderURL);
                object = grab->libObject();
            }
            if (object) out.append(std::move(*object));
        }
    }
    timerEnd(QStringLiteral("convertToLibObjects"));
    return out;
}

QList<LibObject> ScreenLib::search(const QString& query) {
    // Every text contains the empty string, so without this return the empty query would match the
    // whole window of newest records.
    if (query.isEmpty()) return {};
    // Both sides case-folded once: the text of each record is folded on its first search only.
    const QString folded = query.toCaseFolded();
    const qint64 cap = limit();
    QList<GrabPtr> kept;
    {
        std::lock_guard lock(recLock_);
        // Records lie in rising time order, so the newest are at the end: 1000 records with a cap
        // of 300 start at 700, while 120 records give -180, raised to 0. Records marked gone take
        // up places in this window and drop out later, in convertToLibObjects().
        const qsizetype from = std::max<qsizetype>(0, records_.size() - cap);
        for (qsizetype i = from; i < records_.size(); ++i)
            if (records_[i]->foldedOcr().contains(folded)) kept.append(records_[i]);
    }
    // The block above has released recLock_ by now, as convertToLibObjects() locks it again.
    return convertToLibObjects(std::move(kept));
}

QList<GrabPtr> ScreenLib::latestRecords() {
    const qint64 cap = limit();
    std::lock_guard lock(recLock_);
    return records_.mid(std::max<qsizetype>(0, records_.size() - cap));
}

void ScreenLib::recalcTopColors() {
    timerStart(QStringLiteral("Recalculate Global Top Colors"));
    QStringList hexes;
    {
        std::lock_guard lock(recLock_);
        for (const GrabPtr& grab : records_)
            hexes += grab->colors();
    }
    // The clustering works on the copied colour texts with the lock released, so other threads can
    // reach the records meanwhile. The result reflects the records as they were when copied.
    const QList<QColor> colors = ColorMagic::dominantColors(hexes, 8);
    if (tracing()) {
        QStringList texts;
        for (const QColor& c : colors)
            texts.append(cg2hex(c));
        qCDebug(lcTrace).noquote() << texts;
    }
    {
        std::lock_guard lock(recLock_);
        topColors_ = colors;
    }
    timerEnd(QStringLiteral("Recalculate Global Top Colors"));
}

QList<QColor> ScreenLib::topColors() {
    std::lock_guard lock(recLock_);
    return topColors_;
}

LibraryFilters ScreenLib::calcFilters() {
    std::lock_guard lock(recLock_);
    timerStart(QStringLiteral("calcFilters"));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QHash<QString, qint64> domains, drawings, months, types, apps;
    for (const GrabPtr& grab : records_) {
        const LibraryRecord& c = grab->content;
        // Splitting an empty text yields one empty string, so a record without domains is counted
        // under the empty value.
        for (const QString& domain : c.value(LibraryKey::domains).split(u'\n'))
            ++domains[domain];
        // The set reduces repeated letters to one: "AAB" adds one to A and one to B, so each row
        // counts records, not drawings.
        QSet<QChar> kinds;
        for (QChar letter : c.value(LibraryKey::objects))
            kinds.insert(letter);
        for (QChar letter : kinds)
            ++drawings[QString(letter)];
        // Year first with two-digit months makes text order equal date order, which the sort below
        // relies on; month names would not sort so. The month is taken in local time.
        ++months[english.toString(QDateTime::fromSecsSinceEpoch(grab->ts()), QStringLiteral("yyyy-MM"))];
        ++types[c.value(LibraryKey::mode)];
        ++apps[c.value(LibraryKey::app)];
    }
    LibraryFilters filters;
    QStringList monthTexts = months.keys();
    std::sort(monthTexts.begin(), monthTexts.end(), std::greater<>());
    for (const QString& text : monthTexts) {
        // The added day completes the date for parsing: "2024-03" becomes "2024-03-01" and is
        // shown as "March 2024". A text that does not parse is shown as it stands.
        const QDate month = english.toDate(text + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        filters.months.append({months.value(text), month.isValid()
                                                       ? english.toString(month, QStringLiteral("MMMM yyyy"))
                                                       : text});
    }
    filters.drawings = byCount(drawings);
    filters.domains = byCount(domains);
    filters.types = byCount(types);
    filters.apps = byCount(apps);
    timerEnd(QStringLiteral("calcFilters"));
    return filters;
}
