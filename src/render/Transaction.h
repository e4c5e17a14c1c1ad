#pragma once
// Groups layer changes (RAII, nestable). While one is open, its settings decide whether property changes
// animate and how; a nested transaction starts with the settings of the one around it. With none open,
// changes of shown layers animate for 0.15 s with the default curve.
//
//   { Transaction t; t.setDisableActions(true); layer->setFrame(r); }   // applies at once
#include "render/TimingFunction.h"

#include <functional>

class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void setDisableActions(bool disable);
    void setAnimationDuration(double seconds);
    void setTimingFunction(const TimingFunction& timing);
    // Runs after this transaction ends and the animations it started have finished (at once if none).
    void setCompletion(std::function<void()> completion);

    // Settings in effect for changes made now.
    static bool actionsDisabled();
    static double animationDuration();
    static TimingFunction timingFunction();
    static int depth();

    static constexpr double defaultDuration = 0.15;

private:
    bool disableActions_;
    double duration_;
    TimingFunction timing_;
    std::function<void()> completion_;
    double latestEnd_ = 0; // end time of the latest animation begun inside
    Transaction* outer_;

    friend class Layer;
    static void noteAnimationEnd(double endTime);
};
