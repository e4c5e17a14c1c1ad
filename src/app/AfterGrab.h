#pragma once
// What a trigger asks to happen with its capture. Absent (std::nullopt) lets the after-capture settings
// decide; present with every flag false does nothing but the status icon's success signal.
struct AfterGrab {
    bool copy = false;
    bool save = false;
    bool edit = false;
    bool thumbnail = false;
    bool pin = false;

    bool operator==(const AfterGrab&) const = default;
};
