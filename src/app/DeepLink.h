#pragma once
// A glimra:// link taken apart: host, path, query parameters, the value after the first "=" and the
// command text the handler dispatches on.
#include <QMap>
#include <QString>

#include <optional>

struct DeepLinkParse;

struct DeepLink {
    QString url;
    QString host;
    QString path;
    QString command;
    std::optional<QString> value;
    QMap<QString, QString> params;

    static DeepLinkParse parse(const QString& text);

    // Percent-decoding that refuses broken escapes and bytes that are not UTF-8.
    static std::optional<QString> percentDecoded(const QString& text);
    // The command text: before "?" and "=", after "://", without "/" at either end, lower case.
    static QString commandText(const QString& text);
};

struct DeepLinkParse {
    enum class Outcome { Parsed, OtherScheme, Failed };
    Outcome outcome = Outcome::Failed;
    std::optional<DeepLink> link;
    QString error; // the report text when Failed
};
