#pragma once
// What a glimra:// link does. A few harmless commands run at once; every other one runs only once the
// user has allowed deep links (secure setting "allowDeeplinks"), asked while not allowed: one question at
// a time, the links that arrive meanwhile follow its answer in order. One capture runs at a time: a
// capture link that comes while one runs, or that waited behind the question with an earlier one, is
// refused with a notice.
// Capture commands take a "then" query of the words of the after-capture actions (copy, save, edit, pin,
// thumbnail). Owned by App; the question and its waiting links are its state.
#include "app/AfterGrab.h"
#include "core/Provider.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class App;

class DeepLinkHandler : public QObject {
    Q_OBJECT
public:
    explicit DeepLinkHandler(App& app);

    void handleURLCommand(const QString& url, const QString& host, const QString& path,
                          const QString& command, const std::optional<QString>& value,
                          const QMap<QString, QString>& params);

    // Stores the answer of the permission question and reports it.
    static void enableDeepLinks(bool answer);

    // The flags of a "then" value; all false (with unknown set) when it names none of the five words.
    struct ThenParse {
        AfterGrab flags;
        bool recognized = false;
    };
    static ThenParse parseThen(const QString& value);

    // The delay of grab/delayed in seconds: 3 for no value or a text that is no number; none (refused)
    // for values that are not finite or longer than maxDelay. Negative values count as 0.
    static std::optional<double> delaySeconds(const std::optional<QString>& value);
    static constexpr double maxDelay = 600;
    // The library limit of settings/library/limit: none for anything but a whole number from 1 up; a
    // number above maxLibLimit is refused (tooLarge set).
    static std::optional<qint64> libLimit(const std::optional<QString>& value, bool* tooLarge = nullptr);
    static constexpr qint64 maxLibLimit = 1000000;
    // A token of 11 to 36 letters and digits after cleaning, "none" for removal, or nothing.
    static QString cleanToken(const QString& value);
    // Every character but the last four as a bullet.
    static QString maskedToken(const QString& token);
    // The question's message, with the link's command made safe to show.
    static QString permissionMessage(const QString& command);

    // The companion uploader: whether it may act on a command now (refused otherwise), and where its
    // callbacks go. The owner's end removes both.
    using HandOffPending = std::function<bool(const QString& command)>;
    using UploaderCallback = std::function<void(const QString& command, const std::optional<QString>& value)>;
    void setUploader(QObject* owner, HandOffPending pending, UploaderCallback callback);

    // The notice for capture links refused because a capture runs, naming the link (and how many).
    static inline const QString captureRefusedTitle = QStringLiteral("Capture Not Started");
    static QString captureRefusedMessage(const QStringList& commands);

    // How the permission question is asked, when something other than the alert asks it (owner-bound).
    using Confirm =
        std::function<void(const QString& title, const QString& message, std::function<void(bool)>)>;
    void setConfirm(QObject* owner, Confirm confirm) { confirm_.set(owner, std::move(confirm)); }

    // After the permission question is answered, the links wait this long for it to leave the screen.
    static constexpr int questionSettleMs = 150;

private:
    struct Waiting {
        QString command;
        std::optional<QString> value;
        QMap<QString, QString> params;
    };
    void runWaiting();
    void runIfAllowed(bool allowed, const QString& command, const std::optional<QString>& value,
                      const QMap<QString, QString>& params);
    void runGated(const QString& command, const std::optional<QString>& value,
                  const QMap<QString, QString>& params);
    static void errorNotice(const QString& title, const QString& message);

    App& app_;
    // One question at a time; the links behind it, oldest first.
    bool asking_ = false;
    std::vector<Waiting> waiting_;
    Provider<bool(const QString& command)> uploaderHandOffPending_;
    Provider<void(const QString& command, const std::optional<QString>& value)> handleUploaderCallback_;
    Provider<void(const QString& title, const QString& message, std::function<void(bool)>)> confirm_;
};
