/*
 * Keeps named stopwatches on a steady clock, so changes to the wall time do not disturb them.
 * timerStart records a start in a shared, mutex-guarded table; the other timer functions look it
 * up and return, print or check the elapsed milliseconds, and timerTake also removes it. The rest
 * names key codes and answers a request to switch telemetry dumping with a notice.
 */
#include "core/TimingProbes.h"

#include "core/Reporter.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/Trace.h"

#include <QHash>
#include <QLocale>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

struct Probes {
    std::mutex lock;
    QHash<QString, Clock::time_point> starts;
};

Probes& probes() {
    // Never deleted, so probes still work while the program is exiting.
    static Probes* instance = new Probes;
    return *instance;
}

void printLine(const QString& line) {
    if (!tracing()) return;
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Rounds to two decimals: 0.0123456 s times 100000 is 1234.56, rounds to 1235 and gives 12.35 ms.
double roundedMs(Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return std::round(seconds * 100000.0) / 100.0;
}

// Elapsed milliseconds of a started probe; the clock is read before waiting for the lock.
std::optional<double> elapsedOf(const QString& name) {
    const auto now = Clock::now();
    auto& p = probes();
    std::lock_guard lock(p.lock);
    const auto it = p.starts.constFind(name);
    if (it == p.starts.cend()) return std::nullopt;
    return roundedMs(now - *it);
}

} // namespace

QString millisecondsText(double ms) {
    QString text = QString::number(ms, 'g', QLocale::FloatingPointShortest);
    // A whole number gets a decimal part, so 12 reads "12.0". Texts with an exponent, and "nan" or
    // "inf", are left alone.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

// Starting a name again replaces its earlier start. The clock is read before the lock, so here
// waiting for it counts towards the measured time.
void timerStart(const QString& name) {
    const auto now = Clock::now();
    auto& p = probes();
    std::lock_guard lock(p.lock);
    p.starts.insert(name, now);
}

// Reads and forgets the probe, so a second call gives 0, the same as for a name that was not
// started.
double timerTake(const QString& name) {
    const auto now = Clock::now();
    auto& p = probes();
    std::lock_guard lock(p.lock);
    const auto it = p.starts.constFind(name);
    if (it == p.starts.cend()) return 0;
    const double ms = roundedMs(now - *it);
    p.starts.erase(it);
    return ms;
}

// Prints the time but keeps the probe, so it can be ended again and shows the time since the same
// start. A name that was not started prints nothing.
void timerEnd(const QString& name) {
    const auto now = Clock::now();
    auto& p = probes();
    std::lock_guard lock(p.lock);
    const auto it = p.starts.constFind(name);
    if (it == p.starts.cend()) return;
    printLine(name + QStringLiteral(": ") + millisecondsText(roundedMs(now - *it)) + QStringLiteral("ms"));
}

QString timerText(const QString& name) {
    const auto ms = elapsedOf(name);
    return ms ? millisecondsText(*ms) : QStringLiteral("0.0");
}

double timerElapsed(const QString& name) {
    return elapsedOf(name).value_or(0.0);
}

// A time equal to the limit passes. elapsedOf has released the probe lock by the time telemetry is
// called.
void timerAssert(const QString& name, double limitMs) {
    const auto ms = elapsedOf(name);
    if (!ms) {
        printLine(QStringLiteral("Time Assert: timer ") + name + QStringLiteral(" wasn't started"));
        return;
    }
    if (*ms <= limitMs) return;
    // No method is passed, so overruns in a row normally fold by type into one queued event, even
    // for different timers; it keeps the latest name and time, and rep counts them.
    Telemetry::shared().eventDedup(QStringLiteral("timer-assert"),
                                   {{QStringLiteral("timername"), name}, {QStringLiteral("timer"), *ms}});
    printLine(QStringLiteral("Time Assert: timer ") + name + QStringLiteral(" took ") +
              millisecondsText(*ms) + QStringLiteral("ms"));
}

QString keyName(int code, const VirtualKeys::Modifiers& modifiers) {
    static const QHash<int, QString> names{
        {0, "A"},         {1, "S"},         {2, "D"},
        {3, "F"},         {4, "H"},         {5, "G"},
        {6, "Z"},         {7, "X"},         {8, "C"},
        {9, "V"},         {11, "B"},        {12, "Q"},
        {13, "W"},        {14, "E"},        {15, "R"},
        {16, "Y"},        {17, "T"},        {18, "1"},
        {19, "2"},        {20, "3"},        {21, "4"},
        {22, "6"},        {23, "5"},        {24, "+"},
        {25, "9"},        {26, "7"},        {27, "-"},
        {28, "8"},        {29, "0"},        {30, "]"},
        {31, "O"},        {32, "U"},        {33, "["},
        {34, "I"},        {35, "P"},        {36, "Enter"},
        {37, "L"},        {38, "J"},        {39, "\""},
        {40, "K"},        {41, ":"},        {42, "\\"},
        {43, ","},        {44, "/"},        {45, "N"},
        {46, "M"},        {47, "."},        {48, "Tab"},
        {49, "Spacebar"}, {50, "`"},        {51, "Backspace"},
        {53, "Escape"},   {54, "Command"},  {55, "Command"},
        {56, "Shift"},    {57, "CapsLock"}, {58, "Option"},
        {59, "Control"},  {61, "Option"},   {63, "MacFn"},
        {65, "Num."},     {67, "Num*"},     {69, "Num+"},
        {71, "Clear"},    {75, "Num/"},     {76, "NumEnter"},
        {78, "Num-"},     {81, "NumEqual"}, {82, "Num0"},
        {83, "Num1"},     {84, "Num2"},     {85, "Num3"},
        {86, "Num4"},     {87, "Num5"},     {88, "Num6"},
        {89, "Num7"},     {91, "Num8"},     {92, "Num9"},
        {96, "F5"},       {97, "F6"},       {98, "F7"},
        {99, "F3"},       {100, "F8"},      {101, "F9"},
        {103, "F11"},     {109, "F10"},     {110, "WinApplication"},
        {111, "F12"},     {114, "Help"},    {115, "Home"},
        {116, "PageUp"},  {117, "Delete"},  {118, "F4"},
        {119, "End"},     {120, "F2"},      {121, "PageDown"},
        {122, "F1"},      {123, "Left"},    {124, "Right"},
        {125, "Down"},    {126, "Up"},
    };
    // A code missing from the table is shown as its number, so 10 gives "10". Shift is put on
    // first and Cmd in front of it: code 6 with both reads "Cmd+Shift+Z".
    QString name = names.value(code, QString::number(code));
    if (modifiers.shift) name = QStringLiteral("Shift+") + name;
    if (modifiers.command) name = QStringLiteral("Cmd+") + name;
    return name;
}

// Changes no setting: it asks for a notice, whose text depends on whether a default folder is set,
// and a beep, then returns false.
bool switchTelemetryDumping() {
    const bool hasFolder = Settings::shared().defaultFolderURL().has_value();
    Reporter& reporter = Reporter::shared();
    Q_EMIT reporter.noticeRequested(QStringLiteral("Can't switch dumping"),
                                    hasFolder ? QStringLiteral("The app is compiled in Release")
                                              : QStringLiteral("Default folder is not set"),
                                    true, 5.0);
    Q_EMIT reporter.beepRequested();
    return false;
}
