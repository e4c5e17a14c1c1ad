// Every decision about an annotation's kind used to be a test on its class name; the kinds and their
// families must give exactly the answers those tests gave, for every kind and for type texts as they come
// from records ("Glimra.ObjArrow") and tools ("ObjArrow").
#include "document/TestShape.h"

#include "document/ObjRectangleBasic.h"
#include "document/ObjectKind.h"
#include "document/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// byName is the expected answer and byKind the one under test. byName sees the raw text, while
// byKind sees what ObjectRegistry::kindOf made of it, so byKind must also cope with an empty
// optional, which stands for a text that names no kind.
struct TextCase {
    const char* decision;
    std::function<bool(const QString&)> byName;
    std::function<bool(std::optional<ObjectKind>)> byKind;
};

// Decisions on a type text (the options bar, the colour picker, the editor mode, the armed tool): the
// text goes through the registry's lookup, as those places do.
const std::vector<TextCase>& textCases() {
    // Comparing an empty optional with a kind gives false, so an unknown text answers no without a
    // check of its own. The rows that call a family function such as offersFill need the explicit
    // "k &&" because they dereference the optional.
    const auto is = [](ObjectKind k) { return [k](std::optional<ObjectKind> o) { return o == k; }; };
    // A substring test, so "ObjArrow" and "Glimra.ObjArrow" get the same answer. The lambda keeps
    // only the pointer, so part must outlive the static table; string literals do.
    const auto has = [](const char* part) { return [part](const QString& t) { return t.contains(part); }; };
    // Built once, on the first call. The functions store copies of the inner lambdas, which hold
    // their kind or text by value, so they stay valid after the helpers above go out of scope.
    static const std::vector<TextCase> cases{
        {"line options", has("Line"), is(ObjectKind::Line)},
        {"arrow options", has("Arrow"), is(ObjectKind::Arrow)},
        {"counter style", has("Counter"), is(ObjectKind::Counter)},
        {"blur options", has("Conceal"), is(ObjectKind::Conceal)},
        {"ruler options", has("Ruler"), is(ObjectKind::Ruler)},
        {"image options", has("Image"), is(ObjectKind::Image)},
        {"shape correction", has("Freehand"), is(ObjectKind::Freehand)},
        {"text options", has("Text"), is(ObjectKind::Text)},
        {"highlighter colour", has("Highlighter"), is(ObjectKind::Highlighter)},
        {"fill", [](const QString& t) { return t.contains("Rectangle") || t.contains("Oval"); },
         [](std::optional<ObjectKind> k) { return k && offersFill(*k); }},
        {"area shape", [](const QString& t) { return t.contains("Spotlight") || t.contains("Magnifier"); },
         [](std::optional<ObjectKind> k) { return k && offersAreaShape(*k); }},
        {"object mode", has("Obj"), [](std::optional<ObjectKind> k) { return k.has_value(); }},
    };
    return cases;
}

// Decisions on the armed tool, whose text is always a class name.
const std::vector<TextCase>& armedCases() {
    // Some rows compare the whole text, so this table only suits bare class names:
    // "Glimra.ObjFreehand" would fail the first byName although its kind is Freehand. In the
    // counter row an empty optional differs from Counter and so answers true, just as any text
    // other than "ObjCounter" does.
    static const std::vector<TextCase> cases{
        {"draws over objects", [](const QString& t) { return t == "ObjFreehand" || t == "ObjHighlighter"; },
         [](std::optional<ObjectKind> k) { return k && drawsOverObjects(*k); }},
        {"other tool than the counter", [](const QString& t) { return t != "ObjCounter"; },
         [](std::optional<ObjectKind> k) { return k != ObjectKind::Counter; }},
        {"ibeam", [](const QString& t) { return t.contains("Text"); },
         [](std::optional<ObjectKind> k) { return k == ObjectKind::Text; }},
        {"pen", [](const QString& t) { return t.contains("Freehand"); },
         [](std::optional<ObjectKind> k) { return k == ObjectKind::Freehand; }},
        {"brush preview", [](const QString& t) { return t.contains("Highlighter"); },
         [](std::optional<ObjectKind> k) { return k == ObjectKind::Highlighter; }},
    };
    return cases;
}

// byKind takes a plain ObjectKind, as an object cannot be without one, so these rows need no
// answer for an unknown text.
struct ObjectCase {
    const char* decision;
    std::function<bool(const QString&)> byName;
    std::function<bool(ObjectKind)> byKind;
};

// Decisions on an object, which knows its kind.
const std::vector<ObjectCase>& objectCases() {
    // Whole-name and substring rows are held to the same kind test, so they must agree for each
    // class name: "ObjImage" passes both image rows. A new kind whose name merely contains
    // "Image", "Text", "Counter" or "Conceal" would make a substring row disagree with its kind
    // and fail here.
    static const std::vector<ObjectCase> cases{
        {"image bounds", [](const QString& t) { return t == "ObjImage"; },
         [](ObjectKind k) { return k == ObjectKind::Image; }},
        {"image copy", [](const QString& t) { return t.contains("Image"); },
         [](ObjectKind k) { return k == ObjectKind::Image; }},
        {"same kind snaps", [](const QString& t) { return t == "ObjArrow"; },
         [](ObjectKind k) { return k == ObjectKind::Arrow; }},
        {"counter numbers", [](const QString& t) { return t.contains("Counter"); },
         [](ObjectKind k) { return k == ObjectKind::Counter; }},
        {"editing", [](const QString& t) { return t.contains("ObjText"); },
         [](ObjectKind k) { return k == ObjectKind::Text; }},
        {"all texts", [](const QString& t) { return t.contains("Text"); },
         [](ObjectKind k) { return k == ObjectKind::Text; }},
        {"keeps its depth", [](const QString& t) { return t == "ObjImage" || t == "ObjConceal"; },
         [](ObjectKind k) { return keepsFixedDepth(k); }},
        {"never raised", [](const QString& t) { return t.contains("Conceal") || t.contains("Image"); },
         [](ObjectKind k) { return keepsFixedDepth(k); }},
        {"tiny objects dropped", [](const QString& t) { return t != "ObjFreehand"; },
         [](ObjectKind k) { return k != ObjectKind::Freehand; }},
    };
    return cases;
}

// Gives the name as a QString, the type the byName functions take and the "Glimra." prefix is
// joined to.
QString nameOf(ObjectKind k) {
    return kindName(k);
}

class ObjectKindTest : public ::testing::Test {
protected:
    void SetUp() override { registerTestShapes(); }
    TestDocument t;
};

} // namespace

// Runs every kind through the three tables, giving each table the form of input its decisions work
// on: both spellings of the text, the bare name of a tool, or the kind itself. A failure prints
// the decision, and the trace adds the text.
TEST_F(ObjectKindTest, EveryKindAnswersAsItsClassNameDid) {
    for (ObjectKind k : allObjectKinds) {
        const QString name = nameOf(k);
        for (const QString& text : {name, "Glimra." + name}) {
            SCOPED_TRACE(text.toStdString());
            const std::optional<ObjectKind> looked = ObjectRegistry::kindOf(text);
            for (const TextCase& c : textCases())
                EXPECT_EQ(c.byKind(looked), c.byName(text)) << c.decision;
        }
        // Kinds that cannot be made from a type text are left out of the armed-tool table, since a
        // tool is armed by such a text.
        if (madeFromTypeText(k)) {
            SCOPED_TRACE(name.toStdString());
            for (const TextCase& c : armedCases())
                EXPECT_EQ(c.byKind(ObjectRegistry::kindOf(name)), c.byName(name)) << c.decision;
        }
        SCOPED_TRACE(name.toStdString());
        for (const ObjectCase& c : objectCases())
            EXPECT_EQ(c.byKind(k), c.byName(name)) << c.decision;
    }
    // No tool armed is no kind.
    EXPECT_EQ(ObjectRegistry::kindOf(""), std::nullopt);
}

// Checks the way from a name to an object and back: the made object must report the kind and the
// bare name it was asked for, even though the request carried the "Glimra." prefix.
TEST_F(ObjectKindTest, TypeTextsMakeTheKindTheFactoryMakes) {
    std::set<QString> names;
    for (ObjectKind k : allObjectKinds) {
        const QString name = nameOf(k);
        // Inserted before the skip below so that the set covers every kind. The size check at the
        // end relies on this: a set drops duplicates, so a shared name would leave it smaller than
        // allObjectKinds.
        names.insert(name);
        if (!madeFromTypeText(k)) continue;
        EXPECT_TRUE(ObjectRegistry::registeredTypes().contains(name)) << name.toStdString();
        ProtoObject* made = t.doc.objects.makeObject("Glimra." + name);
        // An assertion that ends the test, because the next lines dereference the pointer.
        ASSERT_NE(made, nullptr) << name.toStdString();
        EXPECT_EQ(made->kind(), k) << name.toStdString();
        EXPECT_EQ(made->typeName(), name);
        EXPECT_EQ(ObjectRegistry::kindOf(name), k);
    }
    EXPECT_EQ(names.size(), allObjectKinds.size()) << "two kinds share a class name";
    EXPECT_EQ(ObjectRegistry::kindOf("ObjRectangleBasic"), ObjectKind::Rectangle);
    EXPECT_EQ(ObjectRegistry::kindOf("ObjNothing"), std::nullopt);
    // A stand-in under a name of its own is the kind it was registered as.
    EXPECT_EQ(ObjectRegistry::kindOf("ObjTestBox"), ObjectKind::RectangleBasic);
}

// Puts a single object of each kind into the document in turn and compares the signature with the
// letter worked out from the class description.
TEST_F(ObjectKindTest, SignatureLettersAreTheClassNamesLetters) {
    // The letter of a class description: the first after ".Obj", but I for rulers, B for blur, P for images.
    const auto oldLetter = [](const QString& d) {
        // In "Glimra.ObjArrow" the match is at index 6, so the letter is at 6 + 4 = 10, the "A".
        // The match includes the dot, so a bare "ObjArrow" would fall back to its first character,
        // "O". The fallback needs a text that is not empty.
        const qsizetype at = d.indexOf(".Obj");
        QChar letter = at >= 0 && at + 4 < d.size() ? d.at(at + 4) : d.at(0);
        // Without these exceptions a ruler would share R with the rectangle and a conceal C with
        // the counter. An image would give I, the letter the ruler takes here.
        if (d.contains("Ruler")) letter = 'I';
        if (d.contains("Conceal")) letter = 'B';
        if (d.contains("Image")) letter = 'P';
        return QString(letter);
    };
    ObjectHandlers& h = t.doc.objects;
    for (ObjectKind k : allObjectKinds) {
        const QString name = nameOf(k);
        SCOPED_TRACE(name.toStdString());
        // Empties the document first, so that the signature describes this kind's object alone.
        h.restore("[]", std::nullopt);
        // Kinds the factory does not make from a text are represented by an ObjRectangleBasic
        // built by hand and pushed straight into the list, which then owns it.
        if (madeFromTypeText(k))
            ASSERT_NE(h.makeObject(name), nullptr);
        else
            h.objects.push_back(std::make_unique<ObjRectangleBasic>(&h, h.layers.layer, h.layers.lcontrol));
        EXPECT_EQ(h.drawingsSignature(), oldLetter("Glimra." + name));
    }
    h.restore("[]", std::nullopt);
    addShape(t.doc, "ObjTestBox", Rect(0, 0, 5, 5));
    EXPECT_EQ(h.drawingsSignature(), "T");
}
