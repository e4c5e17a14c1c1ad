// Printing to PDF through the print path the menu uses, the print dialog answered as a user would: the page's orientation and size read back with
// pdfinfo, the image's pixels with pdfimages, and where it lands on the page from the page rendered by
// pdftoppm.
#include "ExportFixture.h"

#include "core/Settings.h"
#include "export/Exporter.h"
#include "support/FullDisk.h"

#include <QApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <QPointer>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

using namespace exportfixture;

namespace {

// The user at the print dialog: prints to a PDF file (an empty name cancels), counting the dialogs.
class PrintDialogAnswer {
public:
    QString pdf;
    int dialogs = 0;
    PrintDialogAnswer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            ++dialogs;
            if (pdf.isEmpty()) {
                dialog->reject();
                return;
            }
            for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
                if (field->objectName() == "filename") field->setText(pdf);
            dialog->printer()->setOutputFileName(pdf);
            dialog->accept();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

QString run(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(20000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page size in points from pdfinfo.
QSizeF pageSize(const QString& pdf) {
    const auto m = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// The pixel size of the one image on the page, from pdfimages -list.
QSize imagePixels(const QString& pdf) {
    const QStringList lines = run("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    if (lines.size() != 3) return {}; // two header lines and one image
    const QStringList f = lines[2].simplified().split(' ');
    return f.size() > 4 ? QSize(f[3].toInt(), f[4].toInt()) : QSize();
}

// The box of the red pixels on the page rendered at 72 dpi: one pixel per point.
QRect redBox(const QString& pdf, const QString& dir) {
    run("pdftoppm", {"-r", "72", "-png", "-singlefile", pdf, dir + "/page"});
    const QImage page(dir + "/page.png");
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Prints through the dialog as the menu does and waits for its outcome: none when no dialog opened.
std::optional<bool> printAndWait(const QImage& image) {
    QObject owner;
    std::optional<bool> printed;
    if (!Exporter::printImage(image, &owner, [&printed](bool p) { printed = p; })) return std::nullopt;
    EXPECT_TRUE(spinUntil([&] { return printed.has_value(); }, 20000))
        << "the print dialog was never answered";
    return printed.value_or(false);
}

class Print : public ::testing::Test {
protected:
    void SetUp() override { orientation_ = Settings::shared().printOrientation(); }
    void TearDown() override { Settings::shared().setString(orientation_, "printOrientation"); }
    QString orientation_;
};

} // namespace

TEST_F(Print, OrientationByTheImageAndTheSettingThenCentredAndScaledToTheImageableArea) {
    struct Case {
        QSize image;
        QString setting;
        bool landscape;
        bool fillsHeight; // else it fills the width
    };
    const Case cases[] = {
        {{1000, 3000}, "auto", false, true},
        {{1000, 3000}, "l", true, true},
        {{1000, 3000}, "Landscape", true, true},
        {{3000, 1000}, "portrait", false, false},
        {{100, 50}, "auto", true, false}, // enlarged to the imageable width
        {{400, 400}, "auto", true, true}, // a square prints landscape
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2 %3").arg(c.image.width()).arg(c.image.height()).arg(c.setting).toStdString());
        QTemporaryDir dir;
        PrintDialogAnswer user;
        user.pdf = dir.filePath("out.pdf");
        Settings::shared().setString(c.setting, "printOrientation");
        QImage image(c.image, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);

        ASSERT_EQ(printAndWait(image), true);
        EXPECT_EQ(user.dialogs, 1);
        const QSizeF page = pageSize(user.pdf);
        ASSERT_FALSE(page.isEmpty()) << "no PDF, or no pdfinfo (poppler-utils, scripts/deps)";
        EXPECT_EQ(page.width() > page.height(), c.landscape);
        EXPECT_EQ(imagePixels(user.pdf), c.image) << "the image is printed at its own pixels";

        const QRect box = redBox(user.pdf, dir.path());
        ASSERT_FALSE(box.isEmpty());
        // No margins: the image reaches both edges of the side it fills, and is centred on the other.
        if (c.fillsHeight) {
            EXPECT_NEAR(box.height(), page.height(), 2);
            EXPECT_NEAR(box.width(), page.height() * c.image.width() / c.image.height(), 2);
        } else {
            EXPECT_NEAR(box.width(), page.width(), 2);
            EXPECT_NEAR(box.height(), page.width() * c.image.height() / c.image.width(), 2);
        }
        EXPECT_NEAR(box.center().x(), page.width() / 2, 2);
        EXPECT_NEAR(box.center().y(), page.height() / 2, 2);
    }
}

TEST_F(Print, ACancelledDialogPrintsNothing) {
    PrintDialogAnswer user; // cancels
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    EXPECT_EQ(printAndWait(image), false);
    EXPECT_EQ(user.dialogs, 1);
    EXPECT_FALSE(Exporter::printImage(QImage()));
    EXPECT_EQ(user.dialogs, 1) << "no image, no dialog";
}

TEST_F(Print, APdfThatDoesNotFitOnTheDiskLeavesNoFileAndSaysWhy) {
    FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    ASSERT_TRUE(disk.fill());
    PrintDialogAnswer user;
    user.pdf = disk.filePath("print.pdf");
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    EXPECT_EQ(printAndWait(image), false);
    EXPECT_EQ(user.dialogs, 1);
    EXPECT_FALSE(QFileInfo::exists(user.pdf)) << QFileInfo(user.pdf).size() << " bytes under the chosen name";
    EXPECT_EQ(noticeTitle(), "Can't save file");
    EXPECT_TRUE(noticeMessage().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << noticeMessage().toStdString();
}

TEST_F(Print, TheDialogLeavesTheEventLoopRunningAndGoesUnansweredWithItsOwner) {
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    auto owner = std::make_unique<QObject>();
    bool answered = false;
    ASSERT_TRUE(Exporter::printImage(image, owner.get(), [&](bool) { answered = true; }));
    // The call has returned with the dialog up, and the timer runs on.
    QPointer<QPrintDialog> dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog && dialog->isVisible()) << "no print dialog up after the call returned";
    const int before = ticks;
    ASSERT_TRUE(spinUntil([&] { return ticks >= before + 5; }))
        << "the event loop stood still under the dialog";
    // Asked again while it is open: refused, the open one stays the only one.
    EXPECT_FALSE(Exporter::printImage(image, owner.get(), [&](bool) { answered = true; }));
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QPrintDialog*>(w) && w->isVisible()) ++shown;
    EXPECT_EQ(shown, 1);

    owner.reset();
    EXPECT_FALSE(dialog && dialog->isVisible()) << "the dialog outlived the one it answers";
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_FALSE(answered);
}
