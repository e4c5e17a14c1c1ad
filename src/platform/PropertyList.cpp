/*
 * Turns a QVariant tree into property-list XML and reads XML or binary property lists back into
 * one. Writing is a single recursion over the value's type. Reading picks the format from the
 * first bytes: XML is walked forward with a stream reader, while the binary form is entered from
 * its trailer and followed by object number through an offset table. Both readers limit nesting to
 * the same depth, and a failure in a nested value fails the whole parse, so callers get a complete
 * tree or nothing.
 */
#include "platform/PropertyList.h"

#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstring>
#include <vector>

namespace {

void writeValue(QXmlStreamWriter& w, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        w.writeEmptyElement(v.toBool() ? "true" : "false");
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        w.writeTextElement("integer", QString::number(v.toLongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough for a double to read back as exactly the same value.
        w.writeTextElement("real", QString::number(v.toDouble(), 'g', 17));
        break;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        w.writeStartElement("array");
        for (const QVariant& item : v.toList())
            writeValue(w, item);
        w.writeEndElement();
        break;
    case QMetaType::QVariantMap: {
        w.writeStartElement("dict");
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            w.writeTextElement("key", it.key());
            writeValue(w, it.value());
        }
        w.writeEndElement();
        break;
    }
    case QMetaType::QByteArray:
        w.writeTextElement("data", QString::fromLatin1(v.toByteArray().toBase64()));
        break;
    // Other types are written as their string form; an invalid QVariant becomes an empty string
    // element.
    default:
        w.writeTextElement("string", v.toString());
        break;
    }
}

// Expects the reader on a start element and, on success, leaves it on the matching end element.
// The loops for arrays and dictionaries rely on this: readNextStartElement() then finds the next
// sibling, or returns false at the container's end.
std::optional<QVariant> readXmlValue(QXmlStreamReader& r, int depth) {
    if (depth > 64) return std::nullopt;
    const QStringView name = r.name();
    if (name == u"true" || name == u"false") {
        const bool value = name == u"true";
        r.skipCurrentElement();
        return QVariant(value);
    }
    if (name == u"integer") {
        bool ok = false;
        const qint64 value = r.readElementText().trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    if (name == u"real") {
        bool ok = false;
        const double value = r.readElementText().trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    if (name == u"string") return QVariant(r.readElementText());
    if (name == u"data") return QVariant(QByteArray::fromBase64(r.readElementText().toLatin1()));
    if (name == u"array") {
        QVariantList list;
        while (r.readNextStartElement()) {
            auto item = readXmlValue(r, depth + 1);
            if (!item) return std::nullopt;
            list << *item;
        }
        return QVariant(list);
    }
    if (name == u"dict") {
        QVariantMap map;
        while (r.readNextStartElement()) {
            // Children come in pairs, a key and then its value; a key without a value fails the
            // parse. When a key repeats, the later value replaces the earlier.
            if (r.name() != u"key") return std::nullopt;
            const QString key = r.readElementText();
            if (!r.readNextStartElement()) return std::nullopt;
            auto item = readXmlValue(r, depth + 1);
            if (!item) return std::nullopt;
            map.insert(key, *item);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

std::optional<QVariant> parseXml(const QByteArray& bytes) {
    QXmlStreamReader r(bytes);
    if (!r.readNextStartElement() || r.name() != u"plist") return std::nullopt;
    if (!r.readNextStartElement()) return std::nullopt;
    auto value = readXmlValue(r, 0);
    // A syntax error or early end of input also ends the container loops, just as a closing tag
    // does, so a cut-off array would look complete without this check.
    if (r.hasError()) return std::nullopt;
    return value;
}

class Binary {
public:
    explicit Binary(const QByteArray& b) : b_(b) {}

    std::optional<QVariant> parse() {
        // The shortest input accepted is 40 bytes: the 8-byte header and the 32-byte trailer.
        if (b_.size() < 8 + 32 || !b_.startsWith("bplist0")) return std::nullopt;
        const qsizetype t = b_.size() - 32;
        offsetSize_ = quint8(b_[t + 6]);
        refSize_ = quint8(b_[t + 7]);
        objects_ = be(t + 8, 8);
        const quint64 top = be(t + 16, 8);
        offsetTable_ = be(t + 24, 8);
        // Written so that no product or sum can wrap: a crafted trailer must not point outside the bytes.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || top >= objects_ ||
            offsetTable_ > quint64(t) || objects_ > (quint64(t) - offsetTable_) / quint64(offsetSize_)) {
            return std::nullopt;
        }
        // The check above bounds objects_ by the bytes between table and trailer, so this
        // allocation cannot outgrow the input. With the trailer at 68, the table at 60 and 1-byte
        // offsets, at most 8 objects pass.
        onPath_.assign(size_t(objects_), false);
        return object(top, 0);
    }

private:
    // Reads n bytes, big-endian, without a bounds check: callers make sure of the range first.
    quint64 be(quint64 at, int n) const {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | quint8(b_[qsizetype(at) + i]);
        return v;
    }
    // Compares with the room left rather than adding at and n, which could wrap. Of 100 bytes, at
    // 90 leaves room for n up to 10.
    bool inside(quint64 at, quint64 n) const {
        return at <= quint64(b_.size()) && n <= quint64(b_.size()) - at;
    }

    // A reference back to an object being read is a cycle; shared objects are fine, but a crafted
    // fan-out of them (each array naming the next twice) must not take exponential time either.
    std::optional<QVariant> object(quint64 ref, int depth) {
        // The range test must come before onPath_ is indexed. Visits add up over the whole parse,
        // not per branch.
        if (ref >= objects_ || depth > 64 || onPath_[size_t(ref)] || ++visits_ > maxVisits)
            return std::nullopt;
        onPath_[size_t(ref)] = true;
        auto value = read(ref, depth);
        onPath_[size_t(ref)] = false;
        return value;
    }

    std::optional<QVariant> read(quint64 ref, int depth) {
        // In bounds because ref is below objects_ and parse() checked the whole table. The offset
        // read from it is unchecked until the next line.
        const quint64 at = be(offsetTable_ + ref * offsetSize_, offsetSize_);
        if (!inside(at, 1)) return std::nullopt;
        const quint8 marker = quint8(b_[qsizetype(at)]);
        const int kind = marker >> 4, low = marker & 0xf;
        if (marker == 0x08) return QVariant(false);
        if (marker == 0x09) return QVariant(true);
        if (kind == 0x1) {
            const int n = 1 << low;
            if (n > 8 || !inside(at + 1, quint64(n))) return std::nullopt;
            // Shorter integers are not sign-extended: a single byte 0xFF reads as 255. Only the
            // 8-byte form can give a negative number.
            return QVariant(qint64(be(at + 1, n)));
        }
        if (kind == 0x2) {
            const int n = 1 << low;
            if (!inside(at + 1, quint64(n))) return std::nullopt;
            if (n == 4) {
                const quint32 bits = quint32(be(at + 1, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                return QVariant(double(f));
            }
            if (n == 8) {
                const quint64 bits = be(at + 1, 8);
                double d;
                std::memcpy(&d, &bits, 8);
                return QVariant(d);
            }
            return std::nullopt;
        }
        quint64 count = quint64(low), start = at + 1;
        // A low nibble of 15 means the count follows as an integer object of its own. Bytes 5F 10
        // 14 give a string of 20 characters starting at at + 3.
        if (low == 0xf) {
            if (!inside(at + 1, 1)) return std::nullopt;
            const quint8 intMarker = quint8(b_[qsizetype(at + 1)]);
            const int n = 1 << (intMarker & 0xf);
            if ((intMarker >> 4) != 0x1 || n > 8 || !inside(at + 2, quint64(n))) return std::nullopt;
            count = be(at + 2, n);
            start = at + 2 + quint64(n);
        }
        if (kind == 0x5) {
            if (!inside(start, count)) return std::nullopt;
            return QVariant(QString::fromLatin1(b_.constData() + start, qsizetype(count)));
        }
        if (kind == 0x6) {
            // Testing count against the size first keeps count * 2 from wrapping. The count is in
            // UTF-16 units, so a surrogate pair counts as two.
            if (count > quint64(b_.size()) || !inside(start, count * 2)) return std::nullopt;
            QString s;
            for (quint64 i = 0; i < count; ++i)
                s += QChar(char16_t(be(start + 2 * i, 2)));
            return QVariant(s);
        }
        if (kind == 0x4) {
            if (!inside(start, count)) return std::nullopt;
            return QVariant(QByteArray(b_.constData() + start, qsizetype(count)));
        }
        if (kind == 0xA) {
            if (count > quint64(b_.size()) || !inside(start, count * refSize_)) return std::nullopt;
            QVariantList list;
            for (quint64 i = 0; i < count; ++i) {
                auto item = object(be(start + i * refSize_, refSize_), depth + 1);
                if (!item) return std::nullopt;
                list << *item;
            }
            return QVariant(list);
        }
        if (kind == 0xD) {
            // All key references come first, then all value references: with two entries and
            // 1-byte references, keys are at start and start + 1, values at start + 2 and start +
            // 3.
            if (count > quint64(b_.size()) || !inside(start, 2 * count * refSize_)) return std::nullopt;
            QVariantMap map;
            for (quint64 i = 0; i < count; ++i) {
                auto key = object(be(start + i * refSize_, refSize_), depth + 1);
                auto value = object(be(start + (count + i) * refSize_, refSize_), depth + 1);
                if (!key || !value) return std::nullopt;
                map.insert(key->toString(), *value);
            }
            return QVariant(map);
        }
        return std::nullopt;
    }

    // The depth limit alone would still let doubling references reach 2^64 reads; twenty levels of
    // doubling already use 2^20 - 1 visits.
    static constexpr quint64 maxVisits = 1 << 20;
    // Held by reference, so the bytes must outlive the parser.
    const QByteArray& b_;
    int offsetSize_ = 0, refSize_ = 0;
    quint64 objects_ = 0, offsetTable_ = 0, visits_ = 0;
    std::vector<bool> onPath_;
};

} // namespace

QByteArray PropertyList::toXml(const QVariant& value) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement("plist");
    w.writeAttribute("version", "1.0");
    writeValue(w, value);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

std::optional<QVariant> PropertyList::parse(const QByteArray& bytes) {
    // Anything starting this way stays with the binary reader, even if its version is refused
    // there; it is not retried as XML.
    if (bytes.startsWith("bplist")) return Binary(bytes).parse();
    return parseXml(bytes);
}
