#pragma once
// What a trigger asks to happen with its capture. Absent (std::nullopt) lets the after-capture settings
// decide; present and empty does nothing but the status icon's success signal. The actions run in the
// order of CaptureCommands' table of after-capture handlers.
#include <initializer_list>

enum class AfterGrabAction { Copy, Save, Pin, Thumbnail, Edit };

class AfterGrab {
public:
    AfterGrab() = default;
    AfterGrab(std::initializer_list<AfterGrabAction> actions) {
        for (AfterGrabAction a : actions)
            set(a);
    }
    bool has(AfterGrabAction a) const { return (bits_ & bit(a)) != 0; }
    void set(AfterGrabAction a, bool on = true) { bits_ = on ? bits_ | bit(a) : bits_ & ~bit(a); }
    bool empty() const { return bits_ == 0; }

    bool operator==(const AfterGrab&) const = default;

private:
    static unsigned bit(AfterGrabAction a) { return 1u << unsigned(a); }
    unsigned bits_ = 0;
};
