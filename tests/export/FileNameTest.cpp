/*
 * Checks how Exporter turns a name template into a file name: the date and time codes, the app
 * name in %n, and the clean-up of slashes, leading dots and outer blanks. A table drives
 * expandTemplate directly with fixed times. The last tests go through fileName, which takes the
 * time and app from a Document, and the template from its argument or else from the setting.
 */
#include "ExportFixture.h"

#include "core/Settings.h"
#include "document/Document.h"
#include "export/Exporter.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone("Europe/Stockholm"));
}

} // namespace

TEST(FileName, ExpandsTheWorkedExamples) {
    struct Case {
        const char* templ;
        QDateTime when;
        const char* app;
        const char* expected;
    };
    // %t counts quarter seconds since midnight in base 26 with a as 0, plus 17576 so that it has
    // four letters: 14:05:09.6 is 202838, and 220414 reads mobm. %T counts two-second steps in
    // base 36, plus 1296 for three digits, and an odd second goes up: 50709.6 / 2 gives 25355, and
    // 26651 reads kkb. An app's own %S stays as text because %S is replaced before %n.
    const Case cases[] = {
        {"SCR-%Y%m%d-%t", at(2026, 12, 15, 14, 5, 9, 600), "", "SCR-20261215-mobm"},
        {"SCR-%Y%m%d-%T", at(2026, 12, 15, 14, 5, 9, 600), "", "SCR-20261215-kkb"},
        {"%t %T", at(2026, 3, 1, 0, 0, 0), "", "baaa 100"},
        {"%t %T", at(2026, 3, 1, 12, 0, 0), "", "kvqe ho0"},
        {"%t %T", at(2026, 3, 1, 23, 59, 59, 900), "", "urgh yc0"},
        {"%T", at(2026, 3, 1, 0, 0, 1), "", "101"},
        {"%T", at(2026, 3, 1, 0, 0, 2), "", "101"},
        {"%T", at(2026, 3, 1, 0, 0, 3), "", "102"},
        {"%H:%M", at(2026, 3, 1, 9, 30, 0), "", "09-30"},
        {"a//b", at(2026, 3, 1, 9, 30, 0), "", "a-b"},
        {"  x\t", at(2026, 3, 1, 9, 30, 0), "", "x"},
        {"%p %P", at(2026, 3, 1, 15, 0, 0), "", "PM pm"},
        {"%I%p", at(2026, 3, 1, 0, 10, 0), "", "12AM"},
        {"%n", at(2026, 3, 1, 9, 30, 0), "", "SCR"}, // empty: the fallback name
        {"x%n", at(2026, 3, 1, 9, 30, 0), "", "x"},
        {"%x-%%", at(2026, 3, 1, 9, 30, 0), "", "%x-%%"},
        {"%y %b %B %a %A %j %Q", at(2026, 2, 3, 9, 0, 0), "", "26 Feb February Tue Tuesday 034 1"},
        {"%W", at(2026, 1, 1, 9, 0, 0), "", "01"},
        {"%W", at(2026, 1, 4, 9, 0, 0), "", "02"},   // Sunday starts week 2
        {"%W", at(2026, 12, 31, 9, 0, 0), "", "01"}, // the week of 1 January 2027
        {"%W", at(2026, 12, 26, 9, 0, 0), "", "52"},
        {"%n-%S", at(2026, 3, 1, 9, 30, 7), "Term %t %S", "Term iukq %S-07"}, // later codes expand inside
        {"%n", at(2026, 3, 1, 9, 30, 7), "../../etc/passwd", "-..-etc-passwd"},
        {"%n", at(2026, 3, 1, 9, 30, 7), ".hidden", "hidden"},
        {"--//--", at(2026, 3, 1, 9, 30, 7), "", "SCR"},
        {"%n", at(2026, 3, 1, 9, 30, 7), "..", "SCR"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Exporter::expandTemplate(c.templ, c.when, c.app), QString(c.expected)) << c.templ << " / " << c.app;
}

TEST(FileName, QuarterSecondsGetTheirOwnLetterCode) {
    const QTime t(10, 0, 0, 0);
    // 10:00:00 is quarter second 144000; 249 ms later it is still that one, and 250 ms later it is
    // 144001.
    EXPECT_NE(Exporter::letterTimeCode(t), Exporter::letterTimeCode(t.addMSecs(250)));
    EXPECT_EQ(Exporter::letterTimeCode(t), Exporter::letterTimeCode(t.addMSecs(249)));
}

TEST(FileName, ReportsTheTemplateCodes) {
    EXPECT_EQ(Exporter::templateCodes("SCR-%Y%m%d-%t"), "Ymdt");
    // %x is listed although expandTemplate leaves it as it is; %% and a digit are not.
    EXPECT_EQ(Exporter::templateCodes("%x and %% and %9"), "x");
    EXPECT_EQ(Exporter::templateCodes(), "Ymdt"); // the default setting
}

TEST(FileName, UsesTheGivenTemplateOverTheSetting) {
    exportfixture::SettingsRestore restore;
    Settings::shared().setString("%Y", "fileNameTemplate");
    Document doc; // no capture time: now
    EXPECT_EQ(Exporter::fileName(doc, QString("fixed")), "fixed");
    EXPECT_EQ(Exporter::fileName(doc), QString::number(QDate::currentDate().year()));
}

TEST(FileName, NamesTheDocumentByItsCaptureTimeAndApp) {
    Document doc;
    doc.screenshotDate = at(2026, 12, 15, 14, 5, 9, 600);
    doc.metadata.insert("app", "Term");
    // The name is expected in the machine's local time, so the Stockholm time is converted before
    // comparing.
    const QDateTime local = doc.screenshotDate->toLocalTime();
    EXPECT_EQ(Exporter::fileName(doc, QString("%n %Y%m%d %H%M")), "Term " + local.toString("yyyyMMdd HHmm"));
}
