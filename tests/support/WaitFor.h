#pragma once
// Waits on what a pause used to stand for: the X server's events handled, the window placed by the window
// manager, the frame painted, the clipboard owned. Each has a timeout and, when it runs out, a failure that
// says what did not happen: ASSERT_TRUE(WaitFor::windowSettled(w)).
#include <QString>
#include <gtest/gtest.h>

#include <functional>

class QWidget;

namespace WaitFor {

// The condition holds within timeoutMs.
testing::AssertionResult condition(const std::function<bool()>& holds, const QString& what,
                                   int timeoutMs = 5000);
// Every event the X server had for this process when called (what xdotool or the window manager caused:
// input, maps, moves, exposes) is handled, and the Qt events that posted; what this process drew has
// reached the server. A marker sent to ourselves through the server comes back behind all of them.
// Offscreen: the posted events only.
testing::AssertionResult xEventsHandled(int timeoutMs = 5000);
// The work handed to background threads has finished, and what it posted back to the GUI thread is
// handled.
testing::AssertionResult backgroundWorkDone(int timeoutMs = 30000);
// The top-level window is shown and exposed, managed and framed by the window manager, and its frame no
// longer moves.
testing::AssertionResult windowSettled(QWidget* window, int timeoutMs = 5000);
// The top-level window has the keyboard as the X server sees it (the input focus is on it) and as Qt does
// (it is the focus window), with every event up to now handled: a key xdotool types next reaches it.
// Qt's own activation alone can be a step ahead of the server's focus.
testing::AssertionResult keyboardFocus(QWidget* window, int timeoutMs = 5000);
// The widget paints a new frame and the X server has it.
testing::AssertionResult painted(QWidget* widget, int timeoutMs = 5000);
// The clipboard offers data of that MIME type.
testing::AssertionResult clipboardHas(const QString& mime, int timeoutMs = 5000);

} // namespace WaitFor
