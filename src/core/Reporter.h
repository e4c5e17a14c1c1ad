#pragma once
// What core tells the user, without knowing how it is shown: alerts, notices and the error beep go out as
// signals, and the ui room's start-up connects them to its alert boxes and notices. Emitted from any
// thread; a receiver connected with a context object gets them on its own thread, and a destroyed
// receiver disconnects itself. Nothing connected: nothing is shown.
#include <QObject>
#include <QString>

class Reporter : public QObject {
    Q_OBJECT
public:
    static Reporter& shared();

Q_SIGNALS:
    // A modal alert with one "OK" button.
    void alertRequested(const QString& title, const QString& message);
    // An in-app notice; seconds as the notice's duration (0 stays until hidden).
    void noticeRequested(const QString& title, const QString& message, bool isError, double seconds);
    // The system beep that goes with a refused command.
    void beepRequested();

private:
    Reporter() = default;
};
