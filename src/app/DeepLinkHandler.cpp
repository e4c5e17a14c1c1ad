#include "app/DeepLinkHandler.h"

#include "app/App.h"
#include "app/AppLogic.h"
#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "app/HubHooks.h"
#include "app/HubParts.h"
#include "app/OcrCommands.h"
#include "app/StatusMenu.h"
#include "app/UploadCommands.h"
#include "core/DisplayText.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "library/LibViewController.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

constexpr int maxCommandShown = 80;

// One read of the permission per link, answered on the GUI thread (never once context is gone): a locked
// keyring prompts once and nothing waits for it here.
void whenAllowedKnown(QObject* context, std::function<void(bool)> then) {
    Secrets::shared().getBool(Secrets::keyAllowDeeplinks, false, context, std::move(then));
}

// The commands that start a capture: one runs at a time.
bool isCapture(const QString& command) {
    static const QStringList captures{"grab/fullscreen",
                                      "grab/area",
                                      "grab/repeat",
                                      "grab/window",
                                      "grab/window/active",
                                      "grab/scrolling",
                                      "grab/scrolling/reverse",
                                      "grab/delayed",
                                      "grab/append",
                                      "ocr"};
    return captures.contains(command);
}

} // namespace

DeepLinkHandler::DeepLinkHandler(App& app) : app_(app) {}

void DeepLinkHandler::setUploader(QObject* owner, HandOffPending pending, UploaderCallback callback) {
    uploaderHandOffPending_.set(owner, std::move(pending));
    handleUploaderCallback_.set(owner, std::move(callback));
}

QString DeepLinkHandler::captureRefusedMessage(const QStringList& commands) {
    if (commands.isEmpty()) return {};
    // Short enough for the notice's one line.
    const QString command = DisplayText::safe(commands.first(), maxCommandShown).replace('\n', ' ');
    if (commands.size() == 1) return "A capture is running: " + command + " not run";
    const QString count = QString::number(commands.size());
    if (commands.count(commands.first()) == commands.size())
        return "A capture is running: " + count + " " + command + " not run";
    return "A capture is running: " + count + " capture links not run";
}

void DeepLinkHandler::errorNotice(const QString& title, const QString& message) {
    Notifier::shared().show(title, message, std::nullopt, QString(), true, 5.0);
    QApplication::beep();
}

QString DeepLinkHandler::permissionMessage(const QString& command) {
    return "Some app, perhaps on your behalf, tries to execute deep link glimra://" +
           DisplayText::safe(command, maxCommandShown).replace('\n', ' ') +
           ". Do you want to enable deep links in Glimra?";
}

void DeepLinkHandler::enableDeepLinks(bool answer) {
    Secrets::shared().setBool(answer, Secrets::keyAllowDeeplinks);
    Telemetry::shared().event("setting-allowDeeplinks", {{"setting", answer}});
}

DeepLinkHandler::ThenParse DeepLinkHandler::parseThen(const QString& value) {
    ThenParse r;
    const QStringList words = value.toLower().split(',');
    for (const CaptureCommands::AfterGrabRow& row : CaptureCommands::afterGrabTable())
        r.flags.set(row.action, words.contains(QLatin1String(row.word)));
    r.recognized = !r.flags.empty();
    return r;
}

std::optional<double> DeepLinkHandler::delaySeconds(const std::optional<QString>& value) {
    if (!value) return 3.0;
    // The value runs to the end of the link: a query after it ("=5?then=copy") is not part of the number.
    const QString text = value->section('?', 0, 0).trimmed();
    static const QRegularExpression decimal("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$");
    if (text.compare("nan", Qt::CaseInsensitive) == 0 || text.contains("inf", Qt::CaseInsensitive))
        return std::nullopt;
    if (!decimal.match(text).hasMatch()) return 3.0;
    const double d = text.toDouble();
    if (!std::isfinite(d) || d > maxDelay) return std::nullopt;
    return std::max(0.0, d);
}

std::optional<qint64> DeepLinkHandler::libLimit(const std::optional<QString>& value, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    const QString text = value.value_or("0").trimmed();
    static const QRegularExpression integer("^[+-]?[0-9]+$");
    if (!integer.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok) {
        // Digits only, but beyond 64 bits: a huge number.
        if (tooLarge && !text.startsWith('-')) *tooLarge = true;
        return std::nullopt;
    }
    if (n <= 0) return std::nullopt;
    if (n > maxLibLimit) {
        if (tooLarge) *tooLarge = true;
        return std::nullopt;
    }
    return n;
}

QString DeepLinkHandler::cleanToken(const QString& value) {
    static const QRegularExpression other("[^A-Za-z0-9]", QRegularExpression::CaseInsensitiveOption);
    return QString(value).replace(other, QString());
}

QString DeepLinkHandler::maskedToken(const QString& token) {
    if (token.size() <= 4) return token;
    return QString(token.size() - 4, QChar(0x2022)) + token.right(4);
}

void DeepLinkHandler::handleURLCommand(const QString& /*url*/, const QString& host, const QString& /*path*/,
                                       const QString& command, const std::optional<QString>& value,
                                       const QMap<QString, QString>& params) {
    // Both reads of the permission below share one request to the keyring.
    whenAllowedKnown(this, [command](bool allowed) {
        Telemetry::shared().event("urlScheme", {{"action", command}, {"allowed", allowed}});
    });

    if (host == "quib") {
        // The companion uploader answers a hand-off of ours (or asks to be connected); anything else
        // that claims to come from it is refused.
        if (uploaderHandOffPending_ && uploaderHandOffPending_(command) && handleUploaderCallback_) {
            handleUploaderCallback_(command, value);
        } else {
            Telemetry::shared().oops("handleURLCommand(url:host:path:command:value:params:)",
                                     "Uploader callback without a pending hand-off");
        }
        return;
    }

    Settings& settings = Settings::shared();
    if (command == "settings/scrolling/manual/enable" || command == "settings/scrolling/manual/disable") {
        settings.setScrollingManualEnabled(command.endsWith("/enable"));
        app_.statusMenu().setScrollingManualShown(settings.scrollingManualEnabled());
        return;
    }
    if (command.startsWith("settings/areacustomgrabber/")) {
        settings.setAreaCustomGrabber(command.contains("/enable"));
        return;
    }
    for (const auto& [cursor, spelt] : Choice::Table<Choice::CaptureCursor>::values) {
        if (command.startsWith(QString("settings/capturecursor/") + spelt)) {
            settings.setCaptureCursor(cursor);
            return;
        }
    }
    if (command == "show" || command.isEmpty()) {
        app_.logic().activate(true);
        return;
    }
    whenAllowedKnown(this, [this, command, value, params](bool allowed) {
        runIfAllowed(allowed, command, value, params);
    });
}

void DeepLinkHandler::runIfAllowed(bool allowed, const QString& command, const std::optional<QString>& value,
                                   const QMap<QString, QString>& params) {
    // Links that came while the question was open, or that wait to run after its answer, keep their
    // order behind it.
    if (asking_ || !waiting_.empty()) {
        waiting_.push_back({command, value, params});
        return;
    }
    if (!allowed) {
        waiting_.push_back({command, value, params});
        asking_ = true;
        const auto ask = [this](const QString& title, const QString& message,
                                std::function<void(bool)> then) {
            if (confirm_)
                confirm_(title, message, std::move(then));
            else
                showConfirm(title, message, std::move(then));
        };
        // A question closed without an answer leaves the links unanswered too, and the next link asks.
        struct Question {
            QPointer<DeepLinkHandler> handler;
            bool answered = false;
            ~Question() {
                if (answered || !handler) return;
                handler->asking_ = false;
                handler->waiting_.clear();
            }
        };
        auto question = std::make_shared<Question>();
        question->handler = this;
        ask("Enable URL Scheme (Deep Links)", permissionMessage(command), [question](bool answer) {
            question->answered = true;
            DeepLinkHandler* handler = question->handler;
            enableDeepLinks(answer);
            if (!handler) return;
            handler->asking_ = false;
            if (!answer) {
                handler->waiting_.clear();
                return;
            }
            // The question has just been hidden: a capture now would still find it on screen, so the
            // links run once the window system has had a moment to repaint what was under it.
            QTimer::singleShot(0, handler, [handler] {
                QTimer::singleShot(questionSettleMs, handler, [handler] { handler->runWaiting(); });
            });
        });
        return;
    }
    runGated(command, value, params);
}

void DeepLinkHandler::runWaiting() {
    // The first capture among the waiting links runs; the others would start on top of it.
    bool captured = false;
    QStringList refused;
    while (!waiting_.empty() && !asking_) {
        const Waiting next = waiting_.front();
        waiting_.erase(waiting_.begin());
        if (isCapture(next.command)) {
            if (captured) {
                refused << next.command;
                continue;
            }
            captured = true;
        }
        runGated(next.command, next.value, next.params);
    }
    if (refused.isEmpty()) return;
    Telemetry::shared().oops("handleURLCommand(url:host:path:command:value:params:)",
                             "Capture links refused while a capture runs: " +
                                 QString::number(refused.size()));
    errorNotice(captureRefusedTitle, captureRefusedMessage(refused));
}

void DeepLinkHandler::runGated(const QString& command, const std::optional<QString>& value,
                               const QMap<QString, QString>& params) {
    if (isCapture(command) && app_.capture().captureRunning()) {
        errorNotice(captureRefusedTitle, captureRefusedMessage({command}));
        return;
    }
    std::optional<AfterGrab> then;
    if (params.contains("then")) {
        const ThenParse parsed = parseThen(params.value("then"));
        if (!parsed.recognized)
            errorNotice(
                "Unrecognized \"then\" parameter",
                "Available options: \"copy\", \"save\", \"edit\", \"pin\", or a comma-separated combination");
        then = parsed.flags;
    }
    const QString url = "url";
    Settings& settings = Settings::shared();
    StatusMenu& menu = app_.statusMenu();
    AppLogic& appl = app_.logic();
    CaptureCommands& capture = app_.capture();

    static const QMap<QString, CaptureMode> grabModes{{"grab/fullscreen", CaptureMode::Fullscreen},
                                                      {"grab/area", CaptureMode::Interactive},
                                                      {"grab/repeat", CaptureMode::InteractiveRepeat},
                                                      {"grab/window", CaptureMode::InteractiveWindow},
                                                      {"grab/window/active", CaptureMode::Window}};
    if (grabModes.contains(command)) {
        capture.grabScreenshot(grabModes.value(command), url, then);
    } else if (command == "grab/scrolling" || command == "grab/scrolling/reverse") {
        capture.grabScrolling(command == "grab/scrolling" ? -1 : 1, url, then);
    } else if (command == "grab/delayed") {
        const std::optional<double> delay = delaySeconds(value);
        if (!delay) {
            errorNotice("Glimra: delay is out of range",
                        "The delay must be a number of seconds from 0 to " + QString::number(maxDelay));
            return;
        }
        capture.scheduleDelayedGrab(*delay, url, then);
    } else if (command == "grab/append") {
        capture.addCapture();
    } else if (command == "ocr") {
        app_.ocr().instantOCR(url);
    } else if (command == "load/clipboard") {
        capture.loadFromClipboard(url);
    } else if (command == "load/file") {
        appl.activate(true);
        QTimer::singleShot(100, this, [this] { app_.logic().openImageDialog(); });
    } else if (command == "uploads") {
        app_.uploads().gotoUploads(url, [](bool opened) {
            if (!opened)
                errorNotice("Can't open past uploads ",
                            "This may happen if the upload feature is not activated with a valid token.");
        });
    } else if (command == "settings") {
        app_.menu().openPreferences();
    } else if (command == "lib" || command == "lib/search") {
        menu.showPopover(url);
        LibViewController* library = menu.libController();
        const QString search = params.value("search", value.value_or(QString()));
        if (command == "lib/search" && (params.contains("search") || value) && library && library->tbSearch) {
            library->tbSearch->setText(search);
            library->search(search);
        }
    } else if (command == "settings/token") {
        const QString token = cleanToken(value.value_or(QString()));
        if (token.size() >= 11 && token.size() <= 36) {
            settings.setToken(token, this, [token](bool stored, bool sessionOnly) {
                if (stored)
                    Notifier::shared().showResult("Token Updated",
                                                  "New token is applied successfully: " + maskedToken(token));
                else if (sessionOnly)
                    Notifier::shared().showResult(
                        "Token Updated for This Session",
                        "New token " + maskedToken(token) +
                            " is used until Glimra quits: no keyring on this desktop "
                            "can keep it");
                else
                    errorNotice("Token Not Saved", "The keyring refused to store the new token; the previous "
                                                   "one stays in place");
            });
        } else if (token == "none") {
            settings.setToken(QString(), this, [](bool stored, bool sessionOnly) {
                if (stored || sessionOnly)
                    Notifier::shared().showResult("Token Was Removed",
                                                  "Upload feature will not work until you add a new token");
                else
                    errorNotice("Token Not Removed",
                                "The keyring refused the change; the previous token stays in place");
            });
        } else {
            errorNotice("Glimra: no valid token provided", "URL Scheme command failed:\n" + command);
        }
    } else if (command == "settings/library/enable") {
        settings.setLibEnabled(true);
        menu.setupLibraryMode();
    } else if (command == "settings/library/disable") {
        settings.setLibEnabled(false);
        menu.buildMenu();
    } else if (command == "settings/library/limit") {
        bool tooLarge = false;
        const std::optional<qint64> limit = libLimit(value, &tooLarge);
        if (tooLarge)
            errorNotice("Glimra: limit is out of range",
                        "The library limit must be a whole number from 1 to " + QString::number(maxLibLimit));
        if (!limit) return;
        settings.setLibLimit(*limit);
        if (settings.libEnabled() && app_.parts().library())
            if (LibViewController* library = menu.libController()) {
                library->rescan();
                library->reloadGallery();
            }
    } else {
        errorNotice("Glimra: command is not recognized",
                    "Unknown URL Scheme command:\n" + DisplayText::safe(command, maxCommandShown));
    }
}
