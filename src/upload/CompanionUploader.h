#pragma once
// The hand-off to the companion uploader Vandrelo: the image goes into a folder both programs share, and a
// quib:// link, sealed with the key both hold, names the file. Vandrelo uploads it and answers through
// glimra://quib/... links, which the deep-link handler passes to the command hub, which passes the
// outcome here. An answer counts only while a hand-off waits for one, and a "ready" only when it opens
// with our key and carries a time within replyWindowSeconds of now.
#include "upload/Uploader.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <optional>

class CompanionUploader : public QObject, public Uploader {
    Q_OBJECT
public:
    struct Hooks {
        // Marks the written file as a screen capture; false when the file system refuses.
        std::function<bool(const QString& path)> markAsCapture;
        // Removes the files of the folder older than a day.
        std::function<void(const QString& folder)> cleanFolder;
    };
    static inline const QString groupName = QStringLiteral("group.cc.tolvek.uploader");
    static constexpr double limitMB = 2;
    static constexpr double replyWindowSeconds = 30;
    // A hand-off no answer came for stops waiting after this long.
    static constexpr int answerTimeoutMs = 10 * 60 * 1000;

    static inline const QString failMessage =
        QStringLiteral("For better or worse, we failed to put the file in your storage");
    static inline const QString offMessage = QStringLiteral("Enable Glimra integration in Vandrelo");

    explicit CompanionUploader(Hooks hooks = {}, QObject* parent = nullptr);

    // Writes the file, opens the hand-off link and waits: done runs once Vandrelo answers (the link, or
    // failMessage / offMessage as the error), or at once with the reason when the hand-off cannot be made.
    void upload(const QByteArray& bytes, const QString& fileName,
                std::function<void(const UploadResult&)> done) override;

    // The folder shared with Vandrelo (made when missing); none when it cannot be had.
    static std::optional<QString> sharedFolder();
    // "quib://upload=" and the sealed "<time>:<file name>", every character but letters and digits
    // percent-encoded. Empty when sealing fails.
    static QString handOffUrl(const QString& fileName, double now, const QString& key);
    static QString percentEncoded(const QString& text);
    // The link of a "ready" value; none when it does not open with the key, has no time, or its time is
    // not within the reply window of now (either way).
    static std::optional<QString> openReady(const QString& sealed, double now, const QString& key);
    // Hands a quib:// link to the program the desktop opens it with, exactly as written: a URL parser
    // would lower-case the sealed text, which stands where a host name stands. False when nothing ran.
    static bool openLink(const QString& link);

    // Whether a hand-off waits for Vandrelo's answer.
    bool handOffPending() const { return !pending_.empty(); }
    // Vandrelo's answer: goes to the oldest waiting hand-off.
    void answer(const UploadResult& result);

Q_SIGNALS:
    // A hand-off stopped waiting without an answer.
    void handOffExpired();

private:
    struct Pending {
        std::function<void(const UploadResult&)> done;
        qint64 deadlineMs = 0;
    };
    void expire();

    Hooks hooks_;
    std::deque<Pending> pending_;
    QTimer expiry_;
};
