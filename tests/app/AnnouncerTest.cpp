// The web service's announcement: which texts a reply may set, when the banner is due, and what closing it
// or following its link leaves behind.
#include "preferences/Announcer.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/Defaults.h"
#include "ui/CtrlButton.h"

#include "support/ManualTimerSource.h"

#include <QDateTime>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Info = QMap<QString, QString>;

// Seconds since the epoch, the unit of the manual clock. Built in local time, so the expected
// edges move with the machine's time zone.
double localMidnight(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() / 1000.0;
}

// Each test gets its own defaults file, settings, telemetry queue and announcer, all driven by a
// manual clock, so nothing depends on the real date or on another test's stored codes.
class AnnouncerTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = std::make_unique<Defaults>(dir.filePath("defaults.json"), 0);
        settings = std::make_unique<Settings>(*defaults);
        telemetry = std::make_unique<Telemetry>(*settings, *defaults);
        psa = std::make_unique<Announcer>(*settings, *telemetry, *defaults, clock);
        host.resize(1000, 600);
        host.show();
        // Well past the minimum of 50 in due(), so the event count holds back no banner unless a
        // test lowers it.
        settings->setLocalEventCounter(100);
    }
    // The announcer goes while the host widget still exists; left to the member order, the host,
    // declared last, would be destroyed first.
    void TearDown() override { psa.reset(); }
    // A complete announcement, valid in every field. Tests vary the code to stand for a new
    // announcement, or spoil a single field.
    static Info due(const QString& code = "spring26") {
        return {{"psa_code", code},
                {"psa_firstDate", "2026-03-01"},
                {"psa_lastDate", "2026-03-03"},
                {"psa_minLec", "50"},
                {"psa_message", "Glimra 2 is out"},
                {"psa_cta", "See what's new"},
                {"psa_link", "https://glimra.example/new"}};
    }
    // Counts the queued events of one type; each comparison adds 0 or 1.
    int events(const QString& type) const {
        int n = 0;
        for (const QVariant& v : telemetry->queueSnapshot())
            n += v.toMap().value("type") == type;
        return n;
    }
    // The view can be null, so it is checked first. A child widget counts as visible only while
    // its parent is, hence the shown host in SetUp.
    bool bannerShown() const { return psa->theView() && psa->theView()->isVisible(); }
    // The clock runs forward only; the tests start before the date window.
    void at(double time) { clock.advance(time - clock.now()); }
    // Asks for the banner and then lets its 0.4 s delay run out. Each call therefore also moves
    // the clock on by 0.4 s.
    void activate() {
        psa->show(&host);
        clock.advance(0.4);
    }

    // The order matters: members are destroyed in reverse, so the directory, clock, defaults and
    // settings outlive the objects built on them.
    QTemporaryDir dir;
    ManualTimerSource clock;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Telemetry> telemetry;
    std::unique_ptr<Announcer> psa;
    QWidget host;
};

// One announcer takes all the replies in turn under the same code. Each reply spoils one field,
// and all six values are checked, so a bad field may neither replace its own value nor disturb the
// others.
TEST_F(AnnouncerTest, AFieldThatFailsItsCheckKeepsItsValue) {
    psa->configure(due());
    struct Case {
        const char* key;
        const char* value;
    };
    // The first two dates are well formed and real, so it is their value that is refused; the next
    // two lack a leading zero. "5x" shows that a number with trailing text is not read as 5.
    const QList<Case> rejected{
        {"psa_firstDate", "2019-12-31"},
        {"psa_firstDate", "2030-01-01"},
        {"psa_firstDate", "2026-3-1"},
        {"psa_lastDate", "2026-03-3"},
        {"psa_minLec", "-1"},
        {"psa_minLec", "5x"},
        {"psa_message", "Hey"},
        {"psa_cta", "Go"},
        {"psa_link", "http://glimra.example/x"},
        {"psa_link", "javascript:alert(1)"},
    };
    for (const Case& c : rejected) {
        Info info = due();
        info[c.key] = c.value;
        psa->configure(info);
        EXPECT_EQ(psa->firstDate().toStdString(), "2026-03-01") << c.key << "=" << c.value;
        EXPECT_EQ(psa->lastDate().toStdString(), "2026-03-03") << c.key << "=" << c.value;
        EXPECT_EQ(psa->minLec(), 50) << c.key << "=" << c.value;
        EXPECT_EQ(psa->message().toStdString(), "Glimra 2 is out") << c.key << "=" << c.value;
        EXPECT_EQ(psa->cta().toStdString(), "See what's new") << c.key << "=" << c.value;
        EXPECT_EQ(psa->link().toStdString(), "https://glimra.example/new") << c.key << "=" << c.value;
    }
    // A code of two characters or none clears the announcement.
    psa->configure({{"psa_code", "ab"}});
    EXPECT_EQ(psa->code().toStdString(), "");
    EXPECT_FALSE(psa->shouldShow());
}

TEST_F(AnnouncerTest, DueFromTheFirstMidnightThroughTheWholeLastDayAndPastTheThreshold) {
    psa->configure(due());
    const struct {
        double at;
        // Both ends count as inside. With a last date of 3 March the window runs up to and
        // including midnight on 4 March, and one second later it is over. The rows must stay in
        // ascending order because the clock cannot go back.
        bool inWindow;
    } edges[]{
        {localMidnight(2026, 3, 1) - 1, false},
        {localMidnight(2026, 3, 1), true},
        {localMidnight(2026, 3, 4), true},
        {localMidnight(2026, 3, 4) + 1, false},
    };
    for (const auto& e : edges) {
        at(e.at);
        EXPECT_EQ(psa->isInDateWindow(), e.inWindow)
            << QDateTime::fromSecsSinceEpoch(qint64(e.at)).toString().toStdString();
    }
    // A date that passes the check but is no calendar day.
    Info info = due();
    info["psa_lastDate"] = "2026-02-30";
    psa->configure(info);
    EXPECT_FALSE(psa->isInDateWindow());
}

// The count must exceed the minimum: with psa_minLec at 50, 50 events show nothing and 51 show the
// banner.
TEST_F(AnnouncerTest, ShowsOnlyPastTheEventThreshold) {
    at(localMidnight(2026, 3, 2));
    psa->configure(due());
    settings->setLocalEventCounter(50);
    activate();
    EXPECT_FALSE(bannerShown());
    settings->setLocalEventCounter(51);
    activate();
    EXPECT_TRUE(bannerShown());
    EXPECT_EQ(psa->labelMessage()->text(), "Glimra 2 is out");
    EXPECT_EQ(psa->btnCTA()->text(), "See what's new");
    // Covers both activations, so the one held back must not have reported a show.
    EXPECT_EQ(events("announcer:show"), 1);
}

// Closing stores 1 under "announcer:" plus the code. A repeated reply finds that mark and stays
// hidden, while "summer26" has a key of its own and shows.
TEST_F(AnnouncerTest, ClosedStaysClosedThroughLaterRepliesAndANewCodeShowsAgain) {
    at(localMidnight(2026, 3, 2));
    psa->configure(due());
    psa->show(&host);
    EXPECT_FALSE(bannerShown()) << "the banner waits 0.4 s";
    clock.advance(0.4);
    ASSERT_TRUE(bannerShown());
    QTest::mouseClick(psa->btnClose(), Qt::LeftButton);
    EXPECT_FALSE(bannerShown());
    EXPECT_EQ(defaults->integerForKey("announcer:spring26"), 1);
    EXPECT_EQ(events("announcer:close"), 1);

    psa->configure(due());
    activate();
    EXPECT_FALSE(bannerShown()) << "a later reply with the same code brought the banner back";
    psa->configure(due("summer26"));
    activate();
    EXPECT_TRUE(bannerShown());
    // A reply without an announcement hides it at the next activation.
    psa->configure({});
    // Only show() is called, without moving the clock: hiding takes effect at once, unlike
    // showing, which waits.
    psa->show(&host);
    EXPECT_FALSE(bannerShown());
}

// A changed code starts the fields afresh. Under the same code a refused field keeps its old
// value, but here the missing link and call to action must end up empty, or the new message would
// lead to the old page.
TEST_F(AnnouncerTest, ANewAnnouncementNeverOpensTheOldLink) {
    at(localMidnight(2026, 3, 2));
    psa->configure(due());
    Info next = due("summer26");
    next.remove("psa_link");
    next.remove("psa_cta");
    next["psa_message"] = "Tell us what you think";
    psa->configure(next);
    EXPECT_EQ(psa->link().toStdString(), "");
    EXPECT_EQ(psa->cta().toStdString(), "");
    activate();
    ASSERT_TRUE(bannerShown());
    QTest::mouseClick(psa->btnCTA(), Qt::LeftButton);
    EXPECT_EQ(events("announcer:action"), 1);
    EXPECT_TRUE(bannerShown()) << "without a link the call to action only reports";
    // Still 0, since a click that leads nowhere does not count as closing, and this announcement
    // may show again.
    EXPECT_EQ(defaults->integerForKey("announcer:summer26"), 0);

    psa->configure(due("autumn26"));
    activate();
    EXPECT_EQ(psa->link().toStdString(), "https://glimra.example/new");
    // Which link opens is checked under the X server, where links can be opened.
    QTest::mouseClick(psa->btnCTA(), Qt::LeftButton);
    EXPECT_FALSE(bannerShown());
    // Following a link leaves the same mark as the close button, so this code will not come back.
    EXPECT_EQ(defaults->integerForKey("announcer:autumn26"), 1);
}

} // namespace
