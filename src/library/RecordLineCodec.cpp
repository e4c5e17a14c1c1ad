/*
 * Decodes Base64 and reads a JSON object of texts in one forward walk over the bytes, without
 * building a document tree. The bytes from decodeBase64() can go straight into parseFlatObject(),
 * which steps over blanks and punctuation and lets readText() move the shared position through
 * each key and value. Nothing is repaired: input that departs from the expected form ends in an
 * empty result or NotMine. The lookup table is built at compile time and only read afterwards.
 */
#include "library/RecordLineCodec.h"

#include <QStringDecoder>

#include <array>

namespace RecordLineCodec {

namespace {

// Maps a byte to its 6-bit value, or to -1 when it is not in the alphabet. Zero could not mark a
// bad byte, since it is the value of 'A'. With 256 entries a byte needs no range check before the
// lookup.
constexpr std::array<qint8, 256> makeTable() {
    std::array<qint8, 256> t{};
    for (auto& v : t)
        v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = qint8(i);
    return t;
}
constexpr auto kTable = makeTable();

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A JSON text starting after its opening quote; pos ends after the closing quote.
std::optional<QString> readText(QByteArrayView json, qsizetype& pos) {
    const qsizetype n = json.size();
    const char* d = json.data();
    qsizetype start = pos;
    // The common case: no escapes, one UTF-8 run.
    qsizetype i = pos;
    while (i < n && d[i] != '"' && d[i] != '\\') {
        // JSON forbids raw control characters inside a text. The cast matters where char is
        // signed: the bytes of non-ASCII UTF-8 would be negative and be refused here.
        if (static_cast<unsigned char>(d[i]) < 0x20) return std::nullopt;
        ++i;
    }
    if (i >= n) return std::nullopt;
    QString out;
    auto appendUtf8 = [&](qsizetype from, qsizetype to) {
        // Runs are cut only at a quote or a backslash, bytes that never occur inside a multi-byte
        // UTF-8 sequence. No character is split between two runs, so each can be decoded on its
        // own.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out += decoder.decode(QByteArrayView(d + from, to - from));
        return !decoder.hasError();
    };
    // At the top of each round i stands on a quote or a backslash, and start to i is plain text
    // not yet added. For a\nb" the rounds add "a", a line feed, then "b", and stop at the quote.
    for (;;) {
        if (!appendUtf8(start, i)) return std::nullopt;
        if (d[i] == '"') {
            // The position moves only on success; after a failure pos still points at the start of
            // the text.
            pos = i + 1;
            return out;
        }
        // An escape.
        if (i + 1 >= n) return std::nullopt;
        const char e = d[i + 1];
        i += 2;
        switch (e) {
        case '"':
            out += u'"';
            break;
        case '\\':
            out += u'\\';
            break;
        case '/':
            out += u'/';
            break;
        case 'b':
            out += u'\b';
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'u': {
            if (i + 4 > n) return std::nullopt;
            int v = 0;
            for (int k = 0; k < 4; ++k) {
                const int h = hexValue(d[i + k]);
                if (h < 0) return std::nullopt;
                v = v * 16 + h;
            }
            i += 4;
            // Lone surrogates are left to the general reader.
            if (QChar::isLowSurrogate(char32_t(v))) return std::nullopt;
            if (QChar::isHighSurrogate(char32_t(v))) {
                if (i + 6 > n || d[i] != '\\' || d[i + 1] != 'u') return std::nullopt;
                int w = 0;
                for (int k = 0; k < 4; ++k) {
                    const int h = hexValue(d[i + 2 + k]);
                    if (h < 0) return std::nullopt;
                    w = w * 16 + h;
                }
                if (!QChar::isLowSurrogate(char32_t(w))) return std::nullopt;
                out += QChar(char16_t(v));
                out += QChar(char16_t(w));
                i += 6;
            } else {
                out += QChar(char16_t(v));
            }
            break;
        }
        default:
            return std::nullopt;
        }
        // The next run begins right after the escape. It is empty when another escape or the
        // closing quote follows, and then adds nothing.
        start = i;
        while (i < n && d[i] != '"' && d[i] != '\\') {
            if (static_cast<unsigned char>(d[i]) < 0x20) return std::nullopt;
            ++i;
        }
        if (i >= n) return std::nullopt;
    }
}

} // namespace

std::optional<QByteArray> decodeBase64(QByteArrayView text) {
    const qsizetype n = text.size();
    // Passing this test means at least four characters, so the look at the last two below stays
    // inside the text.
    if (n == 0 || n % 4 != 0) return std::nullopt;
    qsizetype pad = 0;
    if (text[n - 1] == '=') pad = text[n - 2] == '=' ? 2 : 1;
    // Four characters make three bytes, less one for each "=". "QUJDRA==" has 8 characters and
    // gives 8 / 4 * 3 - 2 = 4 bytes, "ABCD".
    QByteArray out(n / 4 * 3 - pad, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    char* o = out.data();
    // A padded last group is handled after the loop. Inside the loop "=" is an invalid byte like
    // others outside the alphabet, so padding in the middle is refused.
    const qsizetype whole = (pad ? n - 4 : n);
    for (qsizetype i = 0; i < whole; i += 4) {
        const int a = kTable[in[i]], b = kTable[in[i + 1]], c = kTable[in[i + 2]], e = kTable[in[i + 3]];
        // Valid values are 0 to 63 and an invalid one is -1, so the combined value is negative
        // exactly when at least one is invalid. One test serves all four.
        if ((a | b | c | e) < 0) return std::nullopt;
        const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(e);
        *o++ = char(v >> 16);
        *o++ = char(v >> 8);
        *o++ = char(v);
    }
    if (pad) {
        const qsizetype i = n - 4;
        const int a = kTable[in[i]], b = kTable[in[i + 1]];
        // With two "=" the third character is padding too and must not be looked up, or its -1
        // would refuse the text.
        const int c = pad == 2 ? 0 : kTable[in[i + 2]];
        if ((a | b | c) < 0) return std::nullopt;
        const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        *o++ = char(v >> 16);
        // Three characters carry two bytes, two carry one: "REU=" gives "DE", "RA==" gives "D".
        if (pad == 1) *o++ = char(v >> 8);
    }
    return out;
}

Flat parseFlatObject(QByteArrayView json, LibraryRecord& record) {
    const qsizetype n = json.size();
    const char* d = json.data();
    qsizetype i = 0;
    auto skip = [&] {
        while (i < n && isBlank(d[i]))
            ++i;
    };
    // Members go in as they are read, so after NotMine the record may hold part of the object. Its
    // content counts only with Parsed.
    record.clear();
    skip();
    if (i >= n || d[i] != '{') return Flat::NotMine;
    ++i;
    skip();
    if (i < n && d[i] == '}') {
        ++i;
        skip();
        return i == n ? Flat::Parsed : Flat::NotMine;
    }
    for (;;) {
        skip();
        if (i >= n || d[i] != '"') return Flat::NotMine;
        ++i;
        auto key = readText(json, i);
        if (!key) return Flat::NotMine;
        skip();
        if (i >= n || d[i] != ':') return Flat::NotMine;
        ++i;
        skip();
        // A number, a nested object, true or null as a value ends here: {"ts":12} is NotMine.
        if (i >= n || d[i] != '"') return Flat::NotMine;
        ++i;
        auto value = readText(json, i);
        if (!value) return Flat::NotMine;
        // When a key is repeated, the later value replaces the earlier one.
        record.insert(std::move(*key), std::move(*value));
        skip();
        if (i >= n) return Flat::NotMine;
        if (d[i] == ',') {
            ++i;
            // The next round insists on another key, so a comma before the closing brace gives
            // NotMine.
            continue;
        }
        if (d[i] != '}') return Flat::NotMine;
        ++i;
        skip();
        return i == n ? Flat::Parsed : Flat::NotMine;
    }
}

} // namespace RecordLineCodec
