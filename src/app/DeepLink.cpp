#include "app/DeepLink.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace {

int hexDigit(QChar c) {
    if (c >= '0' && c <= '9') return c.unicode() - '0';
    if (c >= 'a' && c <= 'f') return c.unicode() - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c.unicode() - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> DeepLink::percentDecoded(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        if (i + 2 >= utf8.size()) return std::nullopt;
        const int hi = hexDigit(QChar(utf8[i + 1]));
        const int lo = hexDigit(QChar(utf8[i + 2]));
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.append(char(hi * 16 + lo));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

QString DeepLink::commandText(const QString& text) {
    QString cmd = text;
    if (const qsizetype q = cmd.indexOf('?'); q >= 0) cmd.truncate(q);
    if (const qsizetype e = cmd.indexOf('='); e >= 0) cmd.truncate(e);
    if (const qsizetype s = cmd.indexOf("://"); s >= 0) cmd = cmd.mid(s + 3);
    qsizetype from = 0;
    qsizetype to = cmd.size();
    while (from < to && cmd[from] == '/')
        ++from;
    while (to > from && cmd[to - 1] == '/')
        --to;
    return cmd.mid(from, to - from).toLower();
}

DeepLinkParse DeepLink::parse(const QString& text) {
    DeepLinkParse result;
    if (text.isEmpty()) {
        result.error = "Failed to get urlString";
        return result;
    }
    const QUrl loose(text, QUrl::TolerantMode);
    if (!loose.isValid() || loose.scheme().isEmpty()) {
        result.error = "Failed to unpack url.scheme";
        return result;
    }
    if (loose.scheme().compare("glimra", Qt::CaseInsensitive) != 0) {
        result.outcome = DeepLinkParse::Outcome::OtherScheme;
        return result;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        // Reports leave the machine: the query and value, which may carry an upload token, stay out.
        qsizetype cut = text.size();
        for (const QChar c : {QChar('?'), QChar('=')})
            if (const qsizetype at = text.indexOf(c); at >= 0) cut = std::min(cut, at);
        result.error = "Invalid url: " + text.left(cut);
        return result;
    }

    DeepLink link;
    link.url = text;
    link.host = url.host();
    link.path = url.path(QUrl::FullyDecoded);

    // Query items in order: a value sets the entry, an item without one removes it. "+" stays a plus.
    if (url.hasQuery()) {
        const QString query = url.query(QUrl::FullyEncoded);
        for (const QString& item : query.split('&')) {
            const qsizetype eq = item.indexOf('=');
            const std::optional<QString> name = percentDecoded(eq < 0 ? item : item.left(eq));
            if (!name) continue;
            // A value that does not decode counts as no value.
            const std::optional<QString> value = eq < 0 ? std::nullopt : percentDecoded(item.mid(eq + 1));
            if (value)
                link.params.insert(*name, *value);
            else
                link.params.remove(*name);
        }
    }

    if (const qsizetype eq = text.indexOf('='); eq >= 0) link.value = percentDecoded(text.mid(eq + 1));
    link.command = commandText(text);

    result.outcome = DeepLinkParse::Outcome::Parsed;
    result.link = link;
    return result;
}
