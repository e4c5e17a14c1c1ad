/*
 * Checks that each capture mode listed here has its fixed name and that the name leads back to the
 * same mode.
 */
#include "capture/CaptureMode.h"

#include <gtest/gtest.h>

TEST(CaptureMode, NamesAreTheLinksAndTelemetrysAndReadBack) {
    const std::pair<CaptureMode, const char*> names[] = {
        {CaptureMode::Window, "window"},
        {CaptureMode::Fullscreen, "fullscreen"},
        {CaptureMode::Delayed, "delayed"},
        {CaptureMode::Interactive, "interactive"},
        {CaptureMode::InteractiveRepeat, "interactive-repeat"},
        {CaptureMode::InteractiveWindow, "interactive-window"},
        {CaptureMode::Scrolling, "scrolling"},
    };
    for (const auto& [mode, name] : names) {
        EXPECT_EQ(captureModeName(mode), name);
        EXPECT_EQ(captureModeFromName(name), mode) << name;
    }
    // Names match exactly: an empty one, an unlisted one, a capital letter or a trailing space
    // gives no mode.
    for (const char* name : {"", "area", "Interactive", "interactive "})
        EXPECT_FALSE(captureModeFromName(name)) << name;
}
