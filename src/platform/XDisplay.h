#pragma once
// The X display every X11 stand-in talks to: Qt's own connection when the application runs on xcb,
// else a connection of our own to $DISPLAY (tools and benchmarks that run on another Qt platform).
#include <QPoint>
#include <QRect>

typedef struct _XDisplay Display;

class XDisplay {
public:
    // None when no X server can be reached.
    static Display* get();
    static unsigned long root();

    // Catches the X errors of the requests made while it lives, instead of letting them end the process.
    class ErrorTrap {
    public:
        ErrorTrap();
        ~ErrorTrap();
        ErrorTrap(const ErrorTrap&) = delete;
        ErrorTrap& operator=(const ErrorTrap&) = delete;
        // Waits for the server to answer everything sent so far; true when some request failed.
        bool failed();

    private:
        void* previous_ = nullptr;
    };
};
