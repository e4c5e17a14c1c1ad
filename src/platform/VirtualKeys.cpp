/*
 * Translates key events into virtual key codes by looking them up in three constant tables.
 * fromEvent prefers the physical key, through fromX11Keycode, and falls back to fromQtKey, which
 * tries the keypad table before the general one when the keypad flag is set. A key that no
 * consulted table holds gives none rather than a number, because 0 is itself a valid code, that of
 * A. The tables are built on first use and only read afterwards, so lookups need no lock.
 */
#include "platform/VirtualKeys.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>

namespace VirtualKeys {

namespace {

// X11 key code → virtual key code. The left Ctrl key is Command (55), the right one 54; Alt is Option
// (58, right 61); Super is Control (59, right 62).
const QHash<quint32, int>& x11Table() {
    // The table is keyed by position and keeps left and right apart: 50 gives 56 for the left
    // Shift and 62 gives 60 for the right one. Keypad keys have entries of their own, so the state
    // of Num Lock plays no part: 79 gives 89 whether the key types 7 or acts as Home.
    static const QHash<quint32, int> table{
        {9, 53},    {10, 18},   {11, 19},   {12, 20},   {13, 21},   {14, 23},   {15, 22},   {16, 26},
        {17, 28},   {18, 25},   {19, 29},   {20, 27},   {21, 24},   {22, 51},   {23, 48},   {24, 12},
        {25, 13},   {26, 14},   {27, 15},   {28, 17},   {29, 16},   {30, 32},   {31, 34},   {32, 31},
        {33, 35},   {34, 33},   {35, 30},   {36, 36},   {37, 55},   {38, 0},    {39, 1},    {40, 2},
        {41, 3},    {42, 5},    {43, 4},    {44, 38},   {45, 40},   {46, 37},   {47, 41},   {48, 39},
        {49, 50},   {50, 56},   {51, 42},   {52, 6},    {53, 7},    {54, 8},    {55, 9},    {56, 11},
        {57, 45},   {58, 46},   {59, 43},   {60, 47},   {61, 44},   {62, 60},   {63, 67},   {64, 58},
        {65, 49},   {66, 57},   {67, 122},  {68, 120},  {69, 99},   {70, 118},  {71, 96},   {72, 97},
        {73, 98},   {74, 100},  {75, 101},  {76, 109},  {77, 71},   {79, 89},   {80, 91},   {81, 92},
        {82, 78},   {83, 86},   {84, 87},   {85, 88},   {86, 69},   {87, 83},   {88, 84},   {89, 85},
        {90, 82},   {91, 65},   {95, 103},  {96, 111},  {104, 76},  {105, 54},  {106, 75},  {108, 61},
        {110, 115}, {111, 126}, {112, 116}, {113, 123}, {114, 124}, {115, 119}, {116, 125}, {117, 121},
        {118, 114}, {119, 117}, {125, 81},  {133, 59},  {134, 62},  {135, 110},
    };
    return table;
}

// Qt key → virtual key code, for keys off the keypad. Shifted US characters name their key.
const QHash<int, int>& qtTable() {
    // Both characters of a US key lead to one code, since Qt reports the shifted character as the
    // key: 1 and ! both give 18. Key_Shift and Key_Control carry no side, so they give the left
    // key's code, 56 and 55, even for the right one.
    static const QHash<int, int> table{
        {Qt::Key_A, 0},
        {Qt::Key_S, 1},
        {Qt::Key_D, 2},
        {Qt::Key_F, 3},
        {Qt::Key_H, 4},
        {Qt::Key_G, 5},
        {Qt::Key_Z, 6},
        {Qt::Key_X, 7},
        {Qt::Key_C, 8},
        {Qt::Key_V, 9},
        {Qt::Key_B, 11},
        {Qt::Key_Q, 12},
        {Qt::Key_W, 13},
        {Qt::Key_E, 14},
        {Qt::Key_R, 15},
        {Qt::Key_Y, 16},
        {Qt::Key_T, 17},
        {Qt::Key_O, 31},
        {Qt::Key_U, 32},
        {Qt::Key_I, 34},
        {Qt::Key_P, 35},
        {Qt::Key_L, 37},
        {Qt::Key_J, 38},
        {Qt::Key_K, 40},
        {Qt::Key_N, 45},
        {Qt::Key_M, 46},
        {Qt::Key_1, 18},
        {Qt::Key_Exclam, 18},
        {Qt::Key_2, 19},
        {Qt::Key_At, 19},
        {Qt::Key_3, 20},
        {Qt::Key_NumberSign, 20},
        {Qt::Key_4, 21},
        {Qt::Key_Dollar, 21},
        {Qt::Key_5, 23},
        {Qt::Key_Percent, 23},
        {Qt::Key_6, 22},
        {Qt::Key_AsciiCircum, 22},
        {Qt::Key_7, 26},
        {Qt::Key_Ampersand, 26},
        {Qt::Key_8, 28},
        {Qt::Key_Asterisk, 28},
        {Qt::Key_9, 25},
        {Qt::Key_ParenLeft, 25},
        {Qt::Key_0, 29},
        {Qt::Key_ParenRight, 29},
        {Qt::Key_Equal, 24},
        {Qt::Key_Plus, 24},
        {Qt::Key_Minus, 27},
        {Qt::Key_Underscore, 27},
        {Qt::Key_BracketRight, 30},
        {Qt::Key_BraceRight, 30},
        {Qt::Key_BracketLeft, 33},
        {Qt::Key_BraceLeft, 33},
        {Qt::Key_Apostrophe, 39},
        {Qt::Key_QuoteDbl, 39},
        {Qt::Key_Semicolon, 41},
        {Qt::Key_Colon, 41},
        {Qt::Key_Backslash, 42},
        {Qt::Key_Bar, 42},
        {Qt::Key_Comma, 43},
        {Qt::Key_Less, 43},
        {Qt::Key_Slash, 44},
        {Qt::Key_Question, 44},
        {Qt::Key_Period, 47},
        {Qt::Key_Greater, 47},
        {Qt::Key_QuoteLeft, 50},
        {Qt::Key_AsciiTilde, 50},
        {Qt::Key_Return, 36},
        {Qt::Key_Enter, 36},
        {Qt::Key_Tab, 48},
        {Qt::Key_Backtab, 48},
        {Qt::Key_Space, 49},
        {Qt::Key_Backspace, 51},
        {Qt::Key_Escape, 53},
        {Qt::Key_Control, 55},
        {Qt::Key_Shift, 56},
        {Qt::Key_CapsLock, 57},
        {Qt::Key_Alt, 58},
        {Qt::Key_AltGr, 61},
        {Qt::Key_Meta, 59},
        {Qt::Key_Super_L, 59},
        {Qt::Key_Super_R, 62},
        {Qt::Key_Clear, 71},
        {Qt::Key_NumLock, 71},
        {Qt::Key_F1, 122},
        {Qt::Key_F2, 120},
        {Qt::Key_F3, 99},
        {Qt::Key_F4, 118},
        {Qt::Key_F5, 96},
        {Qt::Key_F6, 97},
        {Qt::Key_F7, 98},
        {Qt::Key_F8, 100},
        {Qt::Key_F9, 101},
        {Qt::Key_F10, 109},
        {Qt::Key_F11, 103},
        {Qt::Key_F12, 111},
        {Qt::Key_Menu, 110},
        {Qt::Key_Help, 114},
        {Qt::Key_Insert, 114},
        {Qt::Key_Home, 115},
        {Qt::Key_PageUp, 116},
        {Qt::Key_Delete, 117},
        {Qt::Key_End, 119},
        {Qt::Key_PageDown, 121},
        {Qt::Key_Left, 123},
        {Qt::Key_Right, 124},
        {Qt::Key_Down, 125},
        {Qt::Key_Up, 126},
    };
    return table;
}

// Keypad keys whose Qt key also exists on the main block, where it has another code: Key_1 is 83
// here and 18 in qtTable, Key_Enter 76 here and 36 there.
const QHash<int, int>& keypadTable() {
    static const QHash<int, int> table{
        {Qt::Key_0, 82},        {Qt::Key_1, 83},     {Qt::Key_2, 84},      {Qt::Key_3, 85},
        {Qt::Key_4, 86},        {Qt::Key_5, 87},     {Qt::Key_6, 88},      {Qt::Key_7, 89},
        {Qt::Key_8, 91},        {Qt::Key_9, 92},     {Qt::Key_Period, 65}, {Qt::Key_Comma, 65},
        {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69},  {Qt::Key_Slash, 75},  {Qt::Key_Enter, 76},
        {Qt::Key_Minus, 78},    {Qt::Key_Equal, 81}, {Qt::Key_Clear, 71},  {Qt::Key_NumLock, 71},
    };
    return table;
}

} // namespace

// None for a key code without an entry, such as 94, which lets fromEvent go on to the Qt key.
std::optional<int> fromX11Keycode(quint32 keycode) {
    const auto it = x11Table().constFind(keycode);
    // Comparing with the end of a second call works because the table is returned by reference;
    // two copies would have unrelated iterators.
    if (it == x11Table().cend()) return std::nullopt;
    return *it;
}

std::optional<int> fromQtKey(int key, Qt::KeyboardModifiers modifiers) {
    // A keypad key missing from keypadTable falls through to the general table. With Num Lock off,
    // the keypad's 7 arrives as Key_Home with the keypad flag and gives 115, the code of the
    // ordinary Home key.
    if (modifiers & Qt::KeypadModifier) {
        const auto it = keypadTable().constFind(key);
        if (it != keypadTable().cend()) return *it;
    }
    const auto it = qtTable().constFind(key);
    if (it == qtTable().cend()) return std::nullopt;
    return *it;
}

std::optional<int> fromEvent(const QKeyEvent& event) {
    // A scan code of 0 means the event carries none, as with events made by the program. Under a
    // platform plugin other than xcb the number is not taken for an X11 key code. The physical key
    // goes first because the Qt key follows the layout: on a French keyboard the key right of Tab
    // has X11 code 24 and gives 12, while its Qt key, Key_A, would give 0.
    if (event.nativeScanCode() != 0 && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        if (const auto code = fromX11Keycode(event.nativeScanCode())) return code;
    }
    return fromQtKey(event.key(), event.modifiers());
}

Modifiers modifiers(Qt::KeyboardModifiers flags) {
    // The values fill the struct by position, in the order shift, command, option, control. All
    // four are bool, so a changed order would still compile. Ctrl+Shift gives {true, true, false,
    // false}; the keypad flag is dropped.
    return {flags.testFlag(Qt::ShiftModifier), flags.testFlag(Qt::ControlModifier),
            flags.testFlag(Qt::AltModifier), flags.testFlag(Qt::MetaModifier)};
}

} // namespace VirtualKeys
