/*
 * Feeds literal link texts to DeepLink::parse and DeepLink::percentDecoded and compares what comes
 * back, with no window, server or running app involved. A parse ends in one of three outcomes, and
 * the tests take them in turn: Parsed with a filled link, OtherScheme with neither link nor error,
 * and Failed with an error text. The accepted links are rows of a table run through one
 * parameterised test, so a new form of link needs only a new row.
 */
#include "app/DeepLink.h"

#include <gtest/gtest.h>

namespace {

using Params = QMap<QString, QString>;

// The path keeps its case and closing slash while the command is normalised: "Grab" with "/Area/"
// gives the command "grab/area".
struct LinkCase {
    const char* url;
    const char* host;
    const char* path;
    const char* command;
    std::optional<QString> value;
    Params params;
};

class DeepLinkParses : public testing::TestWithParam<LinkCase> {};

TEST_P(DeepLinkParses, IntoHostPathCommandValueAndParams) {
    const LinkCase& c = GetParam();
    const DeepLinkParse parsed = DeepLink::parse(c.url);
    // Stops the test here on failure, because the next line dereferences an optional that holds a
    // link only after a successful parse.
    ASSERT_EQ(parsed.outcome, DeepLinkParse::Outcome::Parsed) << parsed.error.toStdString();
    const DeepLink& link = *parsed.link;
    EXPECT_EQ(link.url, QString(c.url));
    EXPECT_EQ(link.host, QString(c.host));
    EXPECT_EQ(link.path, QString(c.path));
    EXPECT_EQ(link.command, QString(c.command));
    EXPECT_EQ(link.value, c.value);
    EXPECT_EQ(link.params, c.params);
}

// The value and the parameters are read independently. In "show?flag=1&flag" the value is all that
// follows the first "=", "1&flag", yet the later bare "flag" leaves no parameter of that name. In
// the last row one bad byte voids the whole value, while x=1 survives as a parameter.
INSTANTIATE_TEST_SUITE_P(
    Examples, DeepLinkParses,
    testing::Values(
        LinkCase{"glimra://grab/delayed?value=5", "grab", "/delayed", "grab/delayed", "5", {{"value", "5"}}},
        // Everything after the first "=", decoded, later "&" parts included.
        LinkCase{"glimra://lib/search?search=a%20b&x=1",
                 "lib",
                 "/search",
                 "lib/search",
                 "a b&x=1",
                 {{"search", "a b"}, {"x", "1"}}},
        // A query item without a value gives no parameter, and no "=" gives no value.
        LinkCase{"glimra://show?flag", "show", "", "show", std::nullopt, {}},
        LinkCase{"glimra://show?flag=1&flag", "show", "", "show", "1&flag", {}},
        LinkCase{"glimra:///settings/scrolling/enable/",
                 "",
                 "/settings/scrolling/enable/",
                 "settings/scrolling/enable",
                 std::nullopt,
                 {}},
        LinkCase{"glimra://Grab/Area/?then=copy", "grab", "/Area/", "grab/area", "copy", {{"then", "copy"}}},
        LinkCase{"GLIMRA://SHOW/", "show", "/", "show", std::nullopt, {}},
        LinkCase{"glimra://", "", "", "", std::nullopt, {}},
        // A plus stays a plus; bytes that are no UTF-8 leave no value but the link still runs.
        LinkCase{
            "glimra://lib/search?search=a+b", "lib", "/search", "lib/search", "a+b", {{"search", "a+b"}}},
        LinkCase{"glimra://settings/token?x=1&value=%FF",
                 "settings",
                 "/token",
                 "settings/token",
                 std::nullopt,
                 {{"x", "1"}}}));

TEST(DeepLink, IgnoresOtherSchemesWithoutError) {
    const DeepLinkParse parsed = DeepLink::parse("https://example.com/?a=1");
    EXPECT_EQ(parsed.outcome, DeepLinkParse::Outcome::OtherScheme);
    EXPECT_TRUE(parsed.error.isEmpty());
    EXPECT_FALSE(parsed.link.has_value());
}

TEST(DeepLink, ReportsWhatCannotBeParsed) {
    struct Bad {
        const char* text;
        const char* error;
    };
    // The reported address ends before the first "?" or "=", whichever comes first.
    for (const Bad& b :
         {Bad{"", "Failed to get urlString"}, Bad{"no scheme here", "Failed to unpack url.scheme"},
          Bad{"glimra://x?v=%zz", "Invalid url: glimra://x"},
          // The report leaves the machine: a token in the query or after "=" is not part of it.
          Bad{"glimra://settings/token?value=s3cr et%zz", "Invalid url: glimra://settings/token"},
          Bad{"glimra://settings/token=s3cr et%zz", "Invalid url: glimra://settings/token"}}) {
        const DeepLinkParse parsed = DeepLink::parse(b.text);
        EXPECT_EQ(parsed.outcome, DeepLinkParse::Outcome::Failed) << b.text;
        EXPECT_EQ(parsed.error, QString(b.error)) << b.text;
    }
}

TEST(DeepLink, PercentDecodingRefusesBrokenEscapesAndNonUtf8) {
    // %C3%A9 is one character in two bytes, so the bytes must be joined before they are read as
    // UTF-8.
    EXPECT_EQ(DeepLink::percentDecoded("a%20b%C3%A9"), QString("a b\u00e9"));
    EXPECT_EQ(DeepLink::percentDecoded("100%"), std::nullopt);
    EXPECT_EQ(DeepLink::percentDecoded("%G1"), std::nullopt);
    EXPECT_EQ(DeepLink::percentDecoded("%FF%FE"), std::nullopt);
}

} // namespace
