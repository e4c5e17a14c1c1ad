// Binary property lists from outside (saved images' attributes, the capture tool): well-formed ones read,
// crafted ones fail instead of running away.
#include "platform/PropertyList.h"

#include <QVariantList>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A "bplist00" of the given objects (1-byte offsets and references) with an honest trailer.
struct Bplist {
    std::vector<QByteArray> objects;
    quint64 top = 0;
    quint64 objectCount = quint64(-1); // -1: the real count
    QByteArray build() const {
        QByteArray out("bplist00");
        std::vector<int> offsets;
        for (const QByteArray& o : objects) {
            offsets.push_back(int(out.size()));
            out += o;
        }
        const qsizetype table = out.size();
        for (int o : offsets)
            out += char(o);
        QByteArray trailer(32, '\0');
        trailer[6] = 1; // offset size
        trailer[7] = 1; // reference size
        const quint64 count = objectCount == quint64(-1) ? objects.size() : objectCount;
        for (int i = 0; i < 8; ++i) {
            trailer[8 + i] = char(count >> (56 - 8 * i));
            trailer[16 + i] = char(top >> (56 - 8 * i));
            trailer[24 + i] = char(quint64(table) >> (56 - 8 * i));
        }
        return out + trailer;
    }
};

QByteArray array(std::initializer_list<int> refs) {
    QByteArray o(1, char(0xA0 | int(refs.size())));
    for (int r : refs)
        o += char(r);
    return o;
}

} // namespace

TEST(PropertyListTest, BinaryListWithSharedObjectsReads) {
    // {"a": "x", "b": "x"}: both values name the same string object.
    Bplist p;
    p.objects = {QByteArray("\xD2\x01\x02\x03\x03", 5),
                 QByteArray("\x51"
                            "a"),
                 QByteArray("\x51"
                            "b"),
                 QByteArray("\x51"
                            "x")};
    const auto v = PropertyList::parse(p.build());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->toMap(), (QVariantMap{{"a", "x"}, {"b", "x"}}));
}

TEST(PropertyListTest, CraftedBinaryListsFailQuickly) {
    // An array naming itself.
    Bplist cycle;
    cycle.objects = {array({0})};
    // Two arrays naming each other.
    Bplist mutual;
    mutual.objects = {array({1}), array({0})};
    // Forty arrays, each naming the next twice: 2^40 paths without a single cycle.
    Bplist fanOut;
    for (int i = 0; i < 40; ++i)
        fanOut.objects.push_back(i == 39 ? QByteArray("\x08") : array({i + 1, i + 1}));
    // An array claiming 2^62 members through the long count form.
    Bplist hugeCount;
    hugeCount.objects = {QByteArray("\xAF\x13\x40\x00\x00\x00\x00\x00\x00\x00", 10)};
    // A string claiming more bytes than there are.
    Bplist longString;
    longString.objects = {QByteArray("\x5F\x10\xFF"
                                     "abc",
                                     6)};
    // A reference to an object that does not exist; an object count beyond the offset table.
    Bplist badRef;
    badRef.objects = {array({7})};
    Bplist badCount;
    badCount.objects = {array({})};
    badCount.objectCount = 1000;

    QByteArray offsetOut = Bplist{{array({})}}.build();
    offsetOut[8 + 1] = char(0x7F); // the offset table entry points past the end
    QByteArray truncated = Bplist{{array({})}}.build();
    truncated.chop(5);
    QByteArray topOut = Bplist{{array({})}}.build();
    topOut[topOut.size() - 9] = 5; // the top object beyond the count

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cycle", cycle.build()},
        {"mutual", mutual.build()},
        {"fan-out", fanOut.build()},
        {"huge count", hugeCount.build()},
        {"long string", longString.build()},
        {"bad ref", badRef.build()},
        {"bad count", badCount.build()},
        {"offset out", offsetOut},
        {"truncated", truncated},
        {"top out", topOut},
        {"header only", "bplist00"},
    };
    // A parser that follows the cycle or every path of the fan-out never returns: the test's time limit
    // catches it.
    for (const auto& c : cases)
        EXPECT_FALSE(PropertyList::parse(c.bytes)) << c.name;
}
