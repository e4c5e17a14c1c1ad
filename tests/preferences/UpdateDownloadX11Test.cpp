// Without a key to check packages with, a newer version is only offered as its web page, which the
// desktop's opener of links is asked to show.
#include "UpdateDownloadFixture.h"
#include "support/FakeOpener.h"

TEST_F(UpdateDownloadTest, WithoutAKeyTheNewVersionIsOfferedAsItsPageOnly) {
    FakeOpener opener;
    servePackage("/pkg.deb");
    launch("/pkg.deb", false);
    offer->suggestAutoupdate("toolbar");
    ASSERT_TRUE(spinUntil([&] { return !opener.links().isEmpty(); })) << "the page was not opened";
    EXPECT_EQ(opener.links(), QStringList{server.url("/newversion.html")});
    EXPECT_FALSE(offer->autoupdate());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(shownAlert());
}
