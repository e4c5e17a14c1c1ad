// Reveal in the file manager over the session bus, against a stand-in file manager registered here.
#include "platform/Workspace.h"
#include "support/FileManagerStandIn.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

TEST(RevealX11, AsksTheFileManagerToShowTheFile) {
    FileManagerStandIn fm;
    if (fm.takenElsewhere()) GTEST_SKIP() << "a real file manager owns the name on this bus";
    ASSERT_TRUE(fm.registered());
    Workspace::revealFile("/tmp/some dir/shot.png");
    EXPECT_TRUE(spinUntil([&] { return !fm.shown.isEmpty(); }));
    ASSERT_EQ(fm.shown.size(), 1);
    EXPECT_EQ(fm.shown.first().toStdString(), "file:///tmp/some%20dir/shot.png");
}
