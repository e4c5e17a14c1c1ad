#pragma once
// The hub's editor window on the test X server with pointer events sent through Qt to the canvas view, for
// the tool tests that need exact image points; the default colour is green for the test and put back after.
#include "HubFixture.h"

#include "app/CaptureCommands.h"
#include "editor/Framer.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "ui/CtrlToolbar.h"
#include "ui/CtrlTooltippedSegments.h"

#include "support/SpinUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>

#include "support/XClip.h"

namespace senttest {

// The PNG another process reads from the clipboard.
inline QByteArray readClipboardPng() {
    return xclip::read("image/png");
}

class SentEventsTest : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        color_ = Settings::shared().getString("defaultColor", "#FF0C01");
        Settings::shared().setString("#00A000", "defaultColor");
    }
    void TearDown() override {
        Settings::shared().setString(color_, "defaultColor");
        HubTest::TearDown();
    }
    void loadShown(const QImage& img) {
        ASSERT_TRUE(app->capture().loadImage(img, false));
        appl->activate(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        spinFor(60);
    }
    QPointF viewAt(QPointF image) const {
        const Framer& f = session->framer;
        const QPointF c = f.imageToView(image);
        const double d = f.dpr.get();
        return {(c.x() + 1) / d, window->viewController->shotView->height() - c.y() / d};
    }
    void mouse(QEvent::Type type, QPointF image, Qt::MouseButtons buttons) {
        QWidget* view = window->viewController->shotView;
        const QPointF p = viewAt(image);
        QMouseEvent e(type, p, view->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    void clickTool(const QString& title) {
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->accessibleName() == title) {
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                return;
            }
        FAIL() << "no tool " << title.toStdString();
    }
    // Clicks the Copy segment of the export bar and returns the image another process then reads from the
    // clipboard; a null image when the copy never arrived.
    QImage copyWithButton() {
        QGuiApplication::clipboard()->clear();
        CtrlTooltippedSegments* bar = window->scExportButtons;
        int copy = -1;
        for (int i = 0; i < window->exportIcons.size(); ++i)
            if (window->exportIcons[i].toLower().contains("copy")) copy = i;
        if (copy < 0) return {};
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rectForSegment(copy).center());
        if (!spinUntil([] {
                const QMimeData* m = QGuiApplication::clipboard()->mimeData();
                return m && m->hasFormat("image/png");
            }))
            return {};
        return QImage::fromData(readClipboardPng());
    }

private:
    QString color_;
};

} // namespace senttest
