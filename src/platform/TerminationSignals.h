#pragma once
// SIGTERM, SIGINT and SIGHUP end the application through its event loop, so that its quit steps run
// (the session manager's logout sends SIGTERM).
class TerminationSignals {
public:
    // Installs the handlers once; the event loop quits at the next turn after a signal.
    static void quitApplicationOnSignal();
};
