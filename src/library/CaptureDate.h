#pragma once
// The capture time of a library file: a date (and time code) in its name, read as local time, made more
// precise by the file's creation time when the two lie within a day. Pure apart from creationTime(); any
// thread: each call parses with its own date objects, so callers on several threads never share one.
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

class CaptureDate {
public:
    CaptureDate() = delete;

    // The file's creation (birth) time in Unix seconds, from statx; none where the file system keeps none
    // or the file cannot be read.
    static std::optional<qint64> creationTime(const QString& path);
    using CreationTimeSource = std::function<std::optional<qint64>(const QString& path)>;

    // Unix seconds, 0 when neither the name nor the creation time gives a date. zone: where dates in
    // names are local times.
    static qint64 of(const QString& fileName, const std::optional<qint64>& creation,
                     const QTimeZone& zone = QTimeZone::systemTimeZone());

    // The seconds of the day a four-letter time code holds (17576 plus four times the seconds, quarter
    // seconds dropped); may pass a day for codes no capture writes.
    static qint64 secondsOfTimeCode(const QString& code);
};
