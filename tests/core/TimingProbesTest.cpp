/*
 * Checks names for virtual key codes, the mapping of Qt keys and X11 key codes onto those codes,
 * and the named timers that measure, print and report slow work. A key press runs through
 * fromEvent to a code and then through keyName to text. The timer tests go through process-wide
 * state: timers are found by name, and a slow one puts an event in the queue of
 * Telemetry::shared(), so queue sizes are compared with one taken earlier in the same test.
 * Printed text is read through gtest's stdout capture, which has to be opened before the call
 * under test. The last test listens to the signals of Reporter::shared() instead.
 */
#include "core/TimingProbes.h"

#include "core/Reporter.h"
#include "core/Telemetry.h"
#include "platform/VirtualKeys.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The four flags are passed on by position and are all bool, so swapping two of them here would
// still compile and only show up as wrong names.
VirtualKeys::Modifiers mods(bool shift, bool command, bool option = false, bool control = false) {
    return {shift, command, option, control};
}

// Call this only once an event has been queued: last() needs a list that is not empty.
QVariantMap lastEvent() {
    return Telemetry::shared().queueSnapshot().last().toMap();
}

} // namespace

// Only Shift and Command reach the name, always as "Cmd+" before "Shift+". Option and Control are
// dropped: code 0 with both held is still plain "A", and 53 with Command and Option is
// "Cmd+Escape". A code without a name, such as 10, 60 or 102, comes back as its number.
TEST(KeyName, NamesCodesWithShiftAndCommand) {
    struct Case {
        int code;
        VirtualKeys::Modifiers modifiers;
        const char* name;
    };
    const Case cases[] = {
        {1, mods(true, true), "Cmd+Shift+S"},
        {10, mods(false, false), "10"},
        {49, mods(true, false), "Shift+Spacebar"},
        {53, mods(false, true, true), "Cmd+Escape"},
        {0, mods(false, false, true, true), "A"},
        {24, mods(false, false), "+"},
        {41, mods(false, false), ":"},
        {39, mods(false, false), "\""},
        {42, mods(false, false), "\\"},
        {54, mods(false, false), "Command"},
        {55, mods(false, false), "Command"},
        {58, mods(false, false), "Option"},
        {61, mods(false, false), "Option"},
        {59, mods(false, false), "Control"},
        {60, mods(false, false), "60"},
        {102, mods(false, false), "102"},
        {36, mods(false, false), "Enter"},
        {76, mods(false, false), "NumEnter"},
        {91, mods(false, false), "Num8"},
        {110, mods(false, false), "WinApplication"},
        {126, mods(false, true), "Cmd+Up"},
        {12, mods(false, true), "Cmd+Q"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyName(c.code, c.modifiers), QString(c.name)) << c.code;
}

TEST(KeyName, LinuxKeysMapToTheVirtualCodes) {
    // The Qt key alone is not enough: Key_1 is code 83 with the keypad modifier and 18 without it.
    // Shifted characters go back to the key that types them, so Key_Plus and Key_Equal both give
    // 24. Key_Control gives 55, which keyName calls "Command", and Key_Meta gives 59, "Control".
    const std::tuple<int, Qt::KeyboardModifiers, int> qtKeys[] = {
        {Qt::Key_A, Qt::NoModifier, 0},         {Qt::Key_S, Qt::ControlModifier, 1},
        {Qt::Key_Z, Qt::NoModifier, 6},         {Qt::Key_Y, Qt::NoModifier, 16},
        {Qt::Key_Equal, Qt::NoModifier, 24},    {Qt::Key_Plus, Qt::ShiftModifier, 24},
        {Qt::Key_Colon, Qt::ShiftModifier, 41}, {Qt::Key_Exclam, Qt::ShiftModifier, 18},
        {Qt::Key_Return, Qt::NoModifier, 36},   {Qt::Key_Enter, Qt::KeypadModifier, 76},
        {Qt::Key_1, Qt::KeypadModifier, 83},    {Qt::Key_1, Qt::NoModifier, 18},
        {Qt::Key_Escape, Qt::NoModifier, 53},   {Qt::Key_Control, Qt::NoModifier, 55},
        {Qt::Key_Alt, Qt::NoModifier, 58},      {Qt::Key_Meta, Qt::NoModifier, 59},
        {Qt::Key_Delete, Qt::NoModifier, 117},  {Qt::Key_Backspace, Qt::NoModifier, 51},
        {Qt::Key_F1, Qt::NoModifier, 122},      {Qt::Key_Up, Qt::NoModifier, 126},
    };
    for (const auto& [key, modifiers, code] : qtKeys)
        EXPECT_EQ(VirtualKeys::fromQtKey(key, modifiers), code) << key;
    // An unmapped key has to give an empty optional rather than 0, because 0 is the code of the A
    // key.
    EXPECT_FALSE(VirtualKeys::fromQtKey(Qt::Key_VolumeUp));

    // X11 key codes: the physical key whatever the layout.
    const std::pair<quint32, int> x11[] = {{38, 0},  {39, 1},   {52, 6},  {29, 16},  {9, 53},   {65, 49},
                                           {37, 55}, {105, 54}, {64, 58}, {108, 61}, {133, 59}, {21, 24},
                                           {47, 41}, {104, 76}, {87, 83}, {119, 117}};
    // Left and right modifiers stay apart on this path: 37 gives 55 but 105 gives 54, and 64 gives
    // 58 but 108 gives 61.
    for (const auto& [keycode, code] : x11)
        EXPECT_EQ(VirtualKeys::fromX11Keycode(keycode), code) << keycode;
    EXPECT_FALSE(VirtualKeys::fromX11Keycode(78));

    // This event carries no native scan code, so the code has to come from the Qt key: Key_S gives
    // 1, and Qt's Control is then shown as "Cmd".
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    const auto code = VirtualKeys::fromEvent(press);
    ASSERT_TRUE(code);
    EXPECT_EQ(keyName(*code, VirtualKeys::modifiers(press.modifiers())), "Cmd+Shift+S");
    const auto m = VirtualKeys::modifiers(Qt::AltModifier | Qt::MetaModifier);
    EXPECT_FALSE(m.command);
    EXPECT_TRUE(m.option);
    EXPECT_TRUE(m.control);
}

// At least one decimal is written, so 5 becomes "5.0", but a second one appears only when needed:
// 12.34 keeps both and 1500.5 keeps one.
TEST(TimingProbes, MillisecondsAreWrittenShortWithOneDecimalAtLeast) {
    const std::pair<double, const char*> cases[] = {
        {5, "5.0"}, {12.34, "12.34"}, {0.01, "0.01"}, {0, "0.0"}, {1500.5, "1500.5"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(millisecondsText(ms), QString(text)) << ms;
}

TEST(TimingProbes, UnknownProbesReadAsZero) {
    EXPECT_EQ(timerText("never started"), "0.0");
    EXPECT_EQ(timerElapsed("never started"), 0.0);
    testing::internal::CaptureStdout();
    // Ending a timer that was never started is silent, unlike timerAssert, which prints a message
    // for it.
    timerEnd("never started");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TimingProbes, EndPrintsGrowingTimesUntilRestarted) {
    timerStart("Load Data");
    QThread::msleep(20);
    testing::internal::CaptureStdout();
    // timerEnd prints the time since the start without stopping the timer, so the second call
    // below counts from the same start and prints a larger number.
    timerEnd("Load Data");
    QThread::msleep(20);
    timerEnd("Load Data");
    const QStringList lines =
        QString::fromStdString(testing::internal::GetCapturedStdout()).split('\n', Qt::SkipEmptyParts);
    // Both lines are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression format("^Load Data: (\\d+\\.\\d{1,2})ms$");
    const auto first = format.match(lines[0]);
    const auto second = format.match(lines[1]);
    ASSERT_TRUE(first.hasMatch()) << lines[0].toStdString();
    ASSERT_TRUE(second.hasMatch()) << lines[1].toStdString();
    EXPECT_GE(first.captured(1).toDouble(), 20.0);
    EXPECT_GT(second.captured(1).toDouble(), first.captured(1).toDouble());

    // At least 40 ms have passed by now because of the two sleeps, so a reading taken right after
    // the restart is expected to be smaller.
    const double before = timerElapsed("Load Data");
    timerStart("Load Data");
    EXPECT_LT(timerElapsed("Load Data"), before);
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d{1,2}$").match(timerText("Load Data")).hasMatch());
}

TEST(TimingProbes, SlowProbesAreReportedAndCollapse) {
    testing::internal::CaptureStdout();
    timerAssert("not started", 1);
    // Taken after the call for the unstarted timer, so the counts below cover only the probes that
    // follow.
    const auto queued = Telemetry::shared().queueSnapshot().size();
    timerStart("fast");
    // The limit of a minute is far above the elapsed time, so nothing is queued.
    timerAssert("fast", 60000);
    EXPECT_EQ(Telemetry::shared().queueSnapshot().size(), queued);

    timerStart("scout");
    QThread::msleep(5);
    timerAssert("scout", 4);
    timerStart("Identify Color");
    QThread::msleep(11);
    timerAssert("Identify Color", 10);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());

    EXPECT_TRUE(out.contains("Time Assert: timer not started wasn't started\n"));
    EXPECT_TRUE(QRegularExpression("Time Assert: timer scout took \\d+\\.\\d+ms\n").match(out).hasMatch())
        << out.toStdString();
    // Two probes ran over their limits, yet the queue grew by one: the second report is merged
    // into the first. The merged event carries the name and time of the later probe, and "rep"
    // counts both.
    EXPECT_EQ(Telemetry::shared().queueSnapshot().size(), queued + 1);
    const QVariantMap e = lastEvent();
    EXPECT_EQ(e["type"], "timer-assert");
    EXPECT_EQ(e["timername"], "Identify Color");
    EXPECT_GT(e["timer"].toDouble(), 10.0);
    EXPECT_EQ(e["rep"], 2);
}

TEST(TimingProbes, DumpingSwitchAsksForAnErrorNoticeAndABeep) {
    // Ties both connections to this test. Reporter::shared() outlives it, and without a context
    // object the lambdas would stay connected and write to a list that is gone.
    QObject context;
    QStringList asked;
    QObject::connect(&Reporter::shared(), &Reporter::noticeRequested, &context,
                     [&](const QString& title, const QString& message, bool isError, double seconds) {
                         asked << QStringLiteral("%1|%2|%3|%4").arg(title, message).arg(isError).arg(seconds);
                     });
    QObject::connect(&Reporter::shared(), &Reporter::beepRequested, &context, [&] { asked << "beep"; });
    EXPECT_FALSE(switchTelemetryDumping());
    // The notice has to come before the beep. The "1" is the error flag and the "5" the seconds it
    // is shown.
    EXPECT_EQ(asked, QStringList({"Can't switch dumping|Default folder is not set|1|5", "beep"}));
}
