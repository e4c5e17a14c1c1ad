/*
 * Keeps a per-thread chain of open transactions, linked through outer_, and answers which
 * animation settings apply now. The constructor copies the settings in effect before putting
 * itself on top; the destructor takes itself off and schedules the completion. The static getters
 * read the top one, or fall back to defaults.
 */
#include "render/Transaction.h"

#include "render/LayerAnimator.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace {
thread_local Transaction* innermost = nullptr; // transactions belong to the thread that opens them
thread_local int openCount = 0;
} // namespace

Transaction::Transaction()
    : disableActions_(actionsDisabled()), duration_(animationDuration()), timing_(timingFunction()),
      outer_(innermost) {
    innermost = this;
    ++openCount;
}

// Transactions must end in reverse order of opening, since this puts outer_ back on top whatever
// is there now.
Transaction::~Transaction() {
    innermost = outer_;
    --openCount;
    if (!completion_) return;
    // The completion runs from the event loop once the animations begun here have ended.
    const double wait = latestEnd_ - LayerAnimator::shared().now();
    // Rounds to the nearest millisecond: 0.1504 s left gives 150, an end already past gives 0.
    const int ms = wait > 0 ? int(wait * 1000.0 + 0.5) : 0;
    QTimer::singleShot(ms, QCoreApplication::instance(), std::move(completion_));
}

void Transaction::setDisableActions(bool disable) {
    disableActions_ = disable;
}
void Transaction::setAnimationDuration(double seconds) {
    duration_ = std::max(0.0, seconds);
}
void Transaction::setTimingFunction(const TimingFunction& timing) {
    timing_ = timing;
}
void Transaction::setCompletion(std::function<void()> completion) {
    completion_ = std::move(completion);
}

bool Transaction::actionsDisabled() {
    return innermost ? innermost->disableActions_ : false;
}
double Transaction::animationDuration() {
    return innermost ? innermost->duration_ : defaultDuration;
}
TimingFunction Transaction::timingFunction() {
    return innermost ? innermost->timing_ : TimingFunction::defaultTiming();
}
int Transaction::depth() {
    return openCount;
}

// Walks outwards too, so a nested animation also delays the completions of the surrounding
// transactions.
void Transaction::noteAnimationEnd(double endTime) {
    for (Transaction* t = innermost; t; t = t->outer_)
        t->latestEnd_ = std::max(t->latestEnd_, endTime);
}
