#pragma once
// The settings whose text is one of a few values, as enums. Each table lists every value with the spelling
// the user defaults hold, and what a stored text outside the list reads as: the row's default, unless what
// the setting does says otherwise (an unknown notificationType shows nothing, an unknown saveFormat saves
// PNG). Stored files keep their spellings.
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace Choice {

enum class AreaCaptureMode { None, Preview, Editor };
enum class CaptureCursor { Auto, Include, Exclude };
enum class ContrastType { Wcag2, Apca };
enum class SaveFormat { Auto, Jpeg, Png };
enum class ThumbnailClosing { Manual, Auto };
enum class UploadMode { None, Cloud, S3, Quib };
enum class UploadS3SharingMode { None, Presign, Public };
enum class LibLayout { List, Square80, Medium, Large };
enum class LibPopoveerSize { Small, Medium };
enum class NotificationType { Custom, System, None };
enum class CmdQAction { Ask, Quit, Close };

template <class E> struct Table;

#define GLIMRA_CHOICE_TABLE(E, unknownValue, ...)                                                            \
    template <> struct Table<E> {                                                                            \
        static constexpr std::pair<E, const char*> values[] = {__VA_ARGS__};                                 \
        static constexpr E unknown = E::unknownValue;                                                        \
    };

GLIMRA_CHOICE_TABLE(AreaCaptureMode, None, {AreaCaptureMode::None, "none"},
                    {AreaCaptureMode::Preview, "preview"}, {AreaCaptureMode::Editor, "editor"})
GLIMRA_CHOICE_TABLE(CaptureCursor, Auto, {CaptureCursor::Auto, "auto"}, {CaptureCursor::Include, "include"},
                    {CaptureCursor::Exclude, "exclude"})
GLIMRA_CHOICE_TABLE(ContrastType, Wcag2, {ContrastType::Wcag2, "wcag2"}, {ContrastType::Apca, "apca"})
GLIMRA_CHOICE_TABLE(SaveFormat, Png, {SaveFormat::Auto, "Auto"}, {SaveFormat::Jpeg, "JPEG"},
                    {SaveFormat::Png, "PNG"})
GLIMRA_CHOICE_TABLE(ThumbnailClosing, Manual, {ThumbnailClosing::Manual, "manual"},
                    {ThumbnailClosing::Auto, "auto"})
// Any value outside the table means the web service.
GLIMRA_CHOICE_TABLE(UploadMode, Cloud, {UploadMode::None, "none"}, {UploadMode::Cloud, "cloud"},
                    {UploadMode::S3, "s3"}, {UploadMode::Quib, "quib"})
GLIMRA_CHOICE_TABLE(UploadS3SharingMode, None, {UploadS3SharingMode::None, "none"},
                    {UploadS3SharingMode::Presign, "presign"}, {UploadS3SharingMode::Public, "public"})
GLIMRA_CHOICE_TABLE(LibLayout, Medium, {LibLayout::List, "list"}, {LibLayout::Square80, "square80"},
                    {LibLayout::Medium, "medium"}, {LibLayout::Large, "large"})
GLIMRA_CHOICE_TABLE(LibPopoveerSize, Small, {LibPopoveerSize::Small, "small"},
                    {LibPopoveerSize::Medium, "medium"})
GLIMRA_CHOICE_TABLE(NotificationType, None, {NotificationType::Custom, "custom"},
                    {NotificationType::System, "system"}, {NotificationType::None, "none"})
GLIMRA_CHOICE_TABLE(CmdQAction, Ask, {CmdQAction::Ask, "?"}, {CmdQAction::Quit, "quit"},
                    {CmdQAction::Close, "close"})
#undef GLIMRA_CHOICE_TABLE

// The stored spelling of a value.
template <class E> QString spelling(E value) {
    for (const auto& [v, text] : Table<E>::values)
        if (v == value) return QString::fromLatin1(text);
    return {};
}

// The value a stored text spells exactly; none for any other text.
template <class E> std::optional<E> fromSpelling(const QString& text) {
    for (const auto& [v, spelt] : Table<E>::values)
        if (text == QLatin1String(spelt)) return v;
    return std::nullopt;
}

} // namespace Choice
