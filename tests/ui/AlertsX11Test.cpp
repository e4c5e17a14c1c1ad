// Under a real window manager an alert comes in front of the window that was active, and takes keys.
#include "ui/AlertBox.h"
#include "ui/Alerts.h"

#include "support/AlertWatch.h"
#include "support/SpinUntil.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(AlertsX11Test, AlertComesToTheFrontAndAnswersReturn) {
    QWidget other;
    other.setWindowTitle("Other window");
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 5000));

    bool wasActive = false;
    whenAlertShows([&](AlertBox* box) {
        wasActive = spinUntil([box] { return box->isActiveWindow(); }, 5000);
        QTest::keyClick(box, Qt::Key_Return);
    });
    std::optional<bool> answer;
    showConfirm("Allow deep links?", "glimra://capture asks to run", [&](bool ok) { answer = ok; });
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, 10000));
    EXPECT_TRUE(wasActive);
    EXPECT_TRUE(*answer);
}
