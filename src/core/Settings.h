#pragma once
// The application's ordinary settings, kept in the user defaults and cached in memory after the first read.
// Every key is declared once in GLIMRA_SETTINGS below; its typed accessor and setter are made from that row.
#include "core/SettingChoices.h"
#include "platform/Defaults.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>

// The built-in key string of the library's record file: 31 ASCII letters and digits.
inline constexpr char kLibKeyStringBuiltIn[] = "Vd3kQ9mXr7TbL2wNz5HcJ8pYf4sGa6E";

// X(key, Key, kind, default, setter)
//  kind:   Bool, Int, Text; Choice = one of the values of the enum Choice::Key (core/SettingChoices.h),
//          stored as its spelling; Flag = set with a Boolean, stored and read as the integer 1 or 0;
//          Custom = text with a hand-written getter and setter.
//  setter: Event     setter reports "setting-<key>" with {"setting": value}
//          Variant   hand-written setter (its own order of steps or its own report)
//          NoEvent   cache and user defaults only
//          SetString written through setString(), no report
//          Once      first-use flag, set to true by its user, no report
//          None      read-only: changes only when the user defaults are changed from outside
#define GLIMRA_SETTINGS(X)                                                                                   \
    /* capture */                                                                                            \
    X(afterGrabShow, AfterGrabShow, Bool, true, Event)                                                       \
    X(afterGrabCopy, AfterGrabCopy, Bool, false, Event)                                                      \
    X(afterGrabSave, AfterGrabSave, Bool, false, Event)                                                      \
    X(areaCaptureMode, AreaCaptureMode, Choice, Choice::AreaCaptureMode::None, Event)                        \
    X(areaCustomGrabber, AreaCustomGrabber, Bool, false, Event)                                              \
    X(captureCursor, CaptureCursor, Choice, Choice::CaptureCursor::Auto, Event)                              \
    X(windowShadow, WindowShadow, Text, QStringLiteral("transparent"), Variant)                              \
    X(windowSolidColor, WindowSolidColor, Text, QStringLiteral("#404448"), Event)                            \
    X(scrollingMax, ScrollingMax, Int, 20000, Event)                                                         \
    X(scrollingSpeed, ScrollingSpeed, Int, 2, Event)                                                         \
    X(scrollingReverseAutoscroll, ScrollingReverseAutoscroll, Bool, false, Event)                            \
    X(scrollingManualEnabled, ScrollingManualEnabled, Bool, false, Event)                                    \
    X(scrollingCustomGrabber, ScrollingCustomGrabber, Bool, false, Event)                                    \
    X(everScrollingCapture, EverScrollingCapture, Bool, false, Once)                                         \
    X(preferLargeWindow, PreferLargeWindow, Bool, true, Event)                                               \
    X(defaultTool, DefaultTool, Text, QString(), None)                                                       \
    /* editor, annotation and analysis */                                                                    \
    X(realPixels, RealPixels, Bool, false, Event)                                                            \
    X(altZoomDirection, AltZoomDirection, Bool, false, Event)                                                \
    X(enableMagicMouseZoom, EnableMagicMouseZoom, Bool, false, None)                                         \
    X(alwaysOnTop, AlwaysOnTop, Bool, false, Event)                                                          \
    X(snappingMode, SnappingMode, Int, 2, Event)                                                             \
    X(defaultColor, DefaultColor, Text, QStringLiteral("#FF0C01"), SetString)                                \
    X(customDrawingColor, CustomDrawingColor, Text, QStringLiteral("#F6F4E7"), NoEvent)                      \
    X(customHighlighterColor, CustomHighlighterColor, Text, QStringLiteral("#FFDAEF"), NoEvent)              \
    X(colorFormat, ColorFormat, Text, QStringLiteral("HEX"), Event)                                          \
    X(contrastType, ContrastType, Choice, Choice::ContrastType::Wcag2, Event)                                \
    X(copyOnEsc, CopyOnEsc, Bool, true, Event)                                                               \
    X(saveOnEsc, SaveOnEsc, Bool, false, Event)                                                              \
    X(toolbarOrder, ToolbarOrder, Text, QString(), None)                                                     \
    X(growingToolbar, GrowingToolbar, Bool, false, None)                                                     \
    X(showExportCopy, ShowExportCopy, Bool, true, None)                                                      \
    X(showExportSave, ShowExportSave, Bool, true, None)                                                      \
    X(showExportPin, ShowExportPin, Bool, true, None)                                                        \
    X(showExportUpload, ShowExportUpload, Bool, true, None)                                                  \
    X(showIntro, ShowIntro, Flag, 1, Variant)                                                                \
    X(everVisitedHotkeys, EverVisitedHotkeys, Bool, false, Once)                                             \
    X(headlessTextRendering, HeadlessTextRendering, Bool, true, None)                                        \
    X(primaryOCRLang, PrimaryOCRLang, Text, QStringLiteral("en-US"), Event)                                  \
    X(ocrRemoveBreaks, OcrRemoveBreaks, Bool, false, Event)                                                  \
    /* export, sharing and upload */                                                                         \
    X(defaultFolder, DefaultFolder, Text, QString(), Variant)                                                \
    X(saveFormat, SaveFormat, Choice, Choice::SaveFormat::Auto, Event)                                       \
    X(downscaleOnSave, DownscaleOnSave, Bool, false, Event)                                                  \
    X(autosaveOverwrite, AutosaveOverwrite, Bool, false, None)                                               \
    X(fileNameTemplate, FileNameTemplate, Text, QStringLiteral("SCR-%Y%m%d-%t"), None)                       \
    X(printOrientation, PrintOrientation, Text, QStringLiteral("auto"), None)                                \
    X(thumbnailClosing, ThumbnailClosing, Choice, Choice::ThumbnailClosing::Manual, Event)                   \
    X(uploadMode, UploadMode, Choice, Choice::UploadMode::None, Event)                                       \
    X(token, Token, Custom, QString(), SetString)                                                            \
    X(tokenStored, TokenStored, Bool, false, NoEvent)                                                        \
    X(uploadS3Bucket, UploadS3Bucket, Text, QString(), SetString)                                            \
    X(uploadS3Prefix, UploadS3Prefix, Text, QString(), SetString)                                            \
    X(uploadS3Region, UploadS3Region, Text, QString(), SetString)                                            \
    X(uploadS3Endpoint, UploadS3Endpoint, Text, QString(), NoEvent)                                          \
    X(uploadS3SharingMode, UploadS3SharingMode, Choice, Choice::UploadS3SharingMode::None, Event)            \
    X(uploadS3PresignExpiration, UploadS3PresignExpiration, Int, 604800, NoEvent)                            \
    X(uploadS3PublicUrl, UploadS3PublicUrl, Text, QString(), NoEvent)                                        \
    /* the web service's upload endpoint in place of the built-in one (hidden), and the keys shared with the */ \
    /* companion uploader and the uploads gallery */                                                         \
    X(uploadEndpoint, UploadEndpoint, Text, QString(), None)                                                 \
    X(uploaderKeyString, UploaderKeyString, Text, QStringLiteral("Vq7Rk2Wn9Tb4Lc8Xm3Hs6Pd1Gz5Jf0Ya"), None)   \
    X(galleryKey, GalleryKey, Text, QStringLiteral("e7Kq2Nw9Rb4Tz6Mh"), None)                                \
    /* backdrops */                                                                                          \
    X(bdrConfig, BdrConfig, Text, QString(), SetString)                                                      \
    X(customBackdropColor, CustomBackdropColor, Text, QStringLiteral("#6080A0"), NoEvent)                    \
    X(customGradFrom, CustomGradFrom, Text, QStringLiteral("#221448"), SetString)                            \
    X(customGradTo, CustomGradTo, Text, QStringLiteral("#919BD2"), SetString)                                \
    X(expandableCanvas, ExpandableCanvas, Bool, true, None)                                                  \
    /* screenshot library */                                                                                 \
    X(libEnabled, LibEnabled, Bool, false, Event)                                                            \
    X(libLimit, LibLimit, Int, 10000, Variant)                                                               \
    X(libLayout, LibLayout, Choice, Choice::LibLayout::Medium, Event)                                        \
    X(libPopoveerSize, LibPopoveerSize, Choice, Choice::LibPopoveerSize::Small, Event)                       \
    X(libAction, LibAction, Text, QStringLiteral("glimra"), None)                                            \
    X(libAllowOCR, LibAllowOCR, Bool, true, None)                                                            \
    X(libIndexNonshots, LibIndexNonshots, Bool, false, None)                                                 \
    X(libAllowPreexisting, LibAllowPreexisting, Bool, true, None)                                            \
    X(libQLCurtain, LibQLCurtain, Bool, false, NoEvent)                                                      \
    /* the key material of the library's record file */                                                      \
    X(libKeyString, LibKeyString, Text, QString::fromLatin1(kLibKeyStringBuiltIn), None)                     \
    X(libKeySalt, LibKeySalt, Text, QStringLiteral("qRz83_mTwe5KbyXu"), None)                                \
    /* application, notifications, telemetry and updates */                                                  \
    X(uid, Uid, Custom, QString(), SetString)                                                                \
    X(localEventCounter, LocalEventCounter, Int, 0, Variant)                                                 \
    X(allowTelemetry, AllowTelemetry, Bool, true, Variant)                                                   \
    X(notificationType, NotificationType, Choice, Choice::NotificationType::Custom, Event)                   \
    X(showMenubarIcon, ShowMenubarIcon, Flag, 1, Variant)                                                    \
    X(showDockIcon, ShowDockIcon, Int, 1, None)                                                              \
    X(cmdQAction, CmdQAction, Choice, Choice::CmdQAction::Ask, Event)                                        \
    X(everHidMainWindow, EverHidMainWindow, Bool, false, Once)                                               \
    X(activeAppVersion, ActiveAppVersion, Int, 0, NoEvent)                                                   \
    X(latestVersionCode, LatestVersionCode, Int, 0, NoEvent)                                                 \
    X(latestBuild, LatestBuild, Int, 0, NoEvent)                                                             \
    X(latestVersionURL, LatestVersionURL, Text, webServiceBaseURL() + QStringLiteral("/newversion.html"),    \
      NoEvent)                                                                                               \
    X(latestVersionPackageUrl, LatestVersionPackageUrl, Text, QString(), NoEvent)                            \
    /* the Ed25519 key that signs update packages (empty: updates are a link only) */                        \
    X(updatePublicKey, UpdatePublicKey, Text, QString(), None)                                               \
    /* the program's web service (empty: nothing is sent) and the key material of the secure settings */     \
    X(webServiceBaseURL, WebServiceBaseURL, Text, QString(), None)                                           \
    /* mixed into the logo game's leaderboard hash, as the web service expects it */                        \
    X(leaderboardHashSuffix, LeaderboardHashSuffix, Text, QStringLiteral("gl1mra-b0ard-S7k2qX9"), None)     \
    X(secretsKeyString, SecretsKeyString, Text, QStringLiteral("gB7mQ2_wYp5tKc9vZs3hRn8_Lf4xJd6e"), None)    \
    X(cryptoSalt, CryptoSalt, Text, QStringLiteral("qRz83_mTwe5KbyXu"), None)                              \
    /* a PEM file of certificate authorities trusted besides the system's (a test or company CA) */         \
    X(extraCaFile, ExtraCaFile, Text, QString(), None)

// The value of showDockIcon that keeps the application without a Dock icon.
inline constexpr qint64 kShowDockIconNever = 2147483647;

#define GLIMRA_SETTING_GET_T_Bool(Key) bool
#define GLIMRA_SETTING_GET_T_Int(Key) qint64
#define GLIMRA_SETTING_GET_T_Text(Key) QString
#define GLIMRA_SETTING_GET_T_Flag(Key) qint64
#define GLIMRA_SETTING_GET_T_Custom(Key) QString
#define GLIMRA_SETTING_GET_T_Choice(Key) Choice::Key
#define GLIMRA_SETTING_SET_T_Bool(Key) bool
#define GLIMRA_SETTING_SET_T_Int(Key) qint64
#define GLIMRA_SETTING_SET_T_Text(Key) const QString&
#define GLIMRA_SETTING_SET_T_Flag(Key) bool
#define GLIMRA_SETTING_SET_T_Custom(Key) const QString&
#define GLIMRA_SETTING_SET_T_Choice(Key) Choice::Key

#define GLIMRA_SETTING_SETTER_DECL(Key, kind) void set##Key(GLIMRA_SETTING_SET_T_##kind(Key) value);
#define GLIMRA_SETTING_SETTER_DECL_Event(Key, kind) GLIMRA_SETTING_SETTER_DECL(Key, kind)
#define GLIMRA_SETTING_SETTER_DECL_Variant(Key, kind) GLIMRA_SETTING_SETTER_DECL(Key, kind)
#define GLIMRA_SETTING_SETTER_DECL_NoEvent(Key, kind) GLIMRA_SETTING_SETTER_DECL(Key, kind)
#define GLIMRA_SETTING_SETTER_DECL_SetString(Key, kind) GLIMRA_SETTING_SETTER_DECL(Key, kind)
#define GLIMRA_SETTING_SETTER_DECL_Once(Key, kind) GLIMRA_SETTING_SETTER_DECL(Key, kind)
#define GLIMRA_SETTING_SETTER_DECL_None(Key, kind)
#define GLIMRA_SETTING_DECL(key, Key, kind, def, setter)                                                     \
    GLIMRA_SETTING_GET_T_##kind(Key) key();                                                                       \
    GLIMRA_SETTING_SETTER_DECL_##setter(Key, kind)

// What a change of some settings tells the parts that show them (connected with a context object, on any
// thread: a receiver on another thread is reached queued).
class Secrets;

class SettingsSignals : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Any row's setter stored a value (the key as the row spells it). Written from outside the store, a
    // value reaches the program only at the next launch, so nothing is said then.
    void changed(const QString& key);
    void showMenubarIconChanged(bool visible);
    // The thumbnail cache's count limit, at most 50.
    void thumbnailCountLimitChanged(qint64 limit);
};

class Settings {
public:
    static Settings& shared();

    // The program uses shared() over the application's user defaults; tests make one over a domain of their
    // own (a second instance over the same file sees what the next launch sees).
    // secrets: where the secure settings (the upload token) live; the shared store unless given.
    explicit Settings(Defaults& storage, Secrets* secrets = nullptr);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Typed reads: the first read of a key with no entry at all stores the default; later reads in this run
    // come from the cache. An entry of another type gives the default and stays as it is.
    QString getString(const QString& key, const QString& def);
    qint64 getInt(const QString& key, qint64 def);
    bool getBool(const QString& key, bool def);
    // Writes a text into the cache and the user defaults, without any report.
    void setString(const QString& value, const QString& key);

    // One accessor per key, named like the key, and its setter where the key has one.
    GLIMRA_SETTINGS(GLIMRA_SETTING_DECL)

    // The upload token without waiting: done runs on context's thread once the secure settings answer
    // (token() and setToken() wait for the keyring, so they are not for the GUI thread). tokenStored() is a
    // plain flag kept beside it, for showing what needs a token without asking the keyring.
    void readToken(QObject* context, std::function<void(QString)> done);
    void setToken(const QString& value, QObject* context,
                  std::function<void(bool stored, bool sessionOnly)> done);

    // The screenshot folder, kept under "defaultFolderBookmark" (never cached). A folder that no longer
    // exists reads as no folder; no folder removes the entry.
    std::optional<QUrl> defaultFolderURL();
    void setDefaultFolderURL(const std::optional<QUrl>& folder);

    // Removes every setting of the application except token, uid and localEventCounter; keys already read
    // in this run keep their cached values.
    void resetAll();

    Defaults& storage() { return storage_; }

    // An installation identifier: base 36 of the milliseconds since 2019-12-20 00:00 UTC, "-", base 36 of a
    // number from 1 to 1,600,000.
    static QString makeUid(qint64 msSinceEpoch, qint64 random);

    SettingsSignals& changes() { return changes_; }

private:
    Secrets& secrets();
    Secrets* secrets_ = nullptr;
    SettingsSignals changes_;
    using Value = std::variant<bool, qint64, QString>;
    enum class Report { None, Event, Dedup };

    void store(const QString& key, const Value& value, Report report);
    static Value toValue(bool v) { return Value(v); }
    static Value toValue(qint64 v) { return Value(v); }
    static Value toValue(const QString& v) { return Value(v); }
    template <class E>
        requires std::is_enum_v<E>
    static Value toValue(E v) {
        return Value(Choice::spelling(v));
    }
    // A choice row's value; a stored text that spells none of its values reads as the table says, and is
    // reported once per key and run.
    template <class E>
    E readChoice(const QString& key, E def);
    template <class MakeDefault>
    QString textOr(const QString& key, const MakeDefault& def);
    void reportUnknownChoice(const QString& key, const QString& text);
    void storeLocked(const QString& key, const Value& value);
    static QVariantMap eventData(const Value& value);
    static QString uidCandidate();
    void movePlainToken();
    std::optional<QString> takePlainToken();

    Defaults& storage_;
    std::mutex getterLock_; // guards cache_; never held while calling out
    QHash<QString, Value> cache_;
    QSet<QString> unknownReported_; // guarded by getterLock_
    std::once_flag tokenMoved_;
};
