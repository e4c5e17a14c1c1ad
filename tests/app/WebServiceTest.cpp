#include "app/WebService.h"

#include "HubFixture.h"

#include "core/Settings.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

// Without the web service's address its pages are off, and asking for one says so.
TEST(WebService, PagesSayWhenNoServiceIsSet) {
    const hubtest::SettingsRestore settings;
    for (const QString& base : {QString(), QString("not a url with spaces")}) {
        Settings::shared().setString(base, "webServiceBaseURL");
        EXPECT_FALSE(WebService::openPage("/coffee.php")) << base.toStdString();
        QApplication::processEvents();
        ASSERT_TRUE(Notifier::shared().view());
        EXPECT_EQ(Notifier::shared().view()->header()->text(), "No web service");
        Notifier::shared().hideNow();
    }
}
