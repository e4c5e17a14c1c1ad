#pragma once
// A keyring of a test's own that it can lock, and the answer to its unlock prompt (gcr-prompter on the
// test display), driven through xdotool as the user would.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

inline QString xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Answers the keyring's unlock prompt: Escape turns it down, a password unlocks.
inline bool answerPrompt(const QString& password) {
    QString window;
    for (int i = 0; i < 300 && window.isEmpty(); ++i) {
        window = xdotool({"search", "--onlyvisible", "--class", "gcr-prompter"}).section('\n', 0, 0);
        if (window.isEmpty()) QThread::msleep(100);
    }
    if (window.isEmpty()) return false;
    xdotool({"windowactivate", window});
    QThread::msleep(300);
    if (password.isEmpty()) {
        xdotool({"key", "--clearmodifiers", "Escape"});
    } else {
        xdotool({"type", password});
        xdotool({"key", "Return"});
    }
    for (int i = 0; i < 100; ++i) {
        if (xdotool({"search", "--onlyvisible", "--class", "gcr-prompter"}).isEmpty()) return true;
        QThread::msleep(100);
    }
    return false;
}

inline bool lockDefaultCollection() {
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    if (!s) return false;
    SecretCollection* c = secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT,
                                                           SECRET_COLLECTION_NONE, nullptr, nullptr);
    bool ok = false;
    if (c) {
        GList* list = g_list_append(nullptr, c);
        ok = secret_service_lock_sync(s, list, nullptr, nullptr, nullptr) == 1;
        g_list_free(list);
        g_object_unref(c);
    }
    g_object_unref(s);
    return ok;
}

// Visible unlock prompts on the display.
inline int openPrompts() {
    const QString out = xdotool({"search", "--onlyvisible", "--class", "gcr-prompter"});
    return out.isEmpty() ? 0 : int(out.split('\n').size());
}
