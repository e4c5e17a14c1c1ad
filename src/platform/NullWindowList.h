#pragma once
// The window list of a session the program cannot read: no windows, none in front.
#include "platform/WindowList.h"

class NullWindowList : public WindowList {
public:
    QList<WindowInfo> windowList() override { return {}; }
    quint32 activeWindow() override { return 0; }
    QImage grabWindow(quint32) override { return {}; }
};
