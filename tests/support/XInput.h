#pragma once
// Real input through the X server, as a user's devices give it: xdotool run to its end.
#include <QProcess>
#include <QStringList>

namespace xinput {

// True when xdotool ran and did what args asked.
inline bool run(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace xinput
