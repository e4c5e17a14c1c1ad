// Every pane of the preferences window laid out as it shows: no control clipped or drawn over another,
// every control with its tooltip. With GLIMRA_SHOTS_DIR set, each pane is also saved there as a PNG to
// look at.
#include "PrefsFixture.h"

#include "core/Settings.h"
#include "preferences/PrefUploadViewController.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

using prefstest::PrefsTest;

// The shortcut recorder is matched by class name because its header is not included here;
// inherits() also accepts a subclass.
bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           w->inherits("ShortcutRecorder");
}

// The widgets a user reads or uses: controls and labels, not the containers that hold them.
QList<QWidget*> leaves(QWidget* root) {
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // isVisibleTo(root) asks about the widget's own hidden state and that of its parents below
        // root, so a section the pane has hidden drops out with its whole contents. A combo box's
        // popup frame is a child of the box and is passed over by its private class name.
        if (!w->isVisibleTo(root) || w->inherits("QComboBoxPrivateContainer")) continue;
        if (isControl(w) || (qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->text().isEmpty())) {
            bool insideControl = false;
            // A part of a control, such as the line edit within an editable combo box, is covered
            // by the control itself. Listed separately it would need a tooltip of its own.
            for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
                insideControl |= isControl(p);
            if (!insideControl) out << w;
        }
    }
    return out;
}

class PrefsLook : public PrefsTest {
protected:
    // Expects the wanted pane to be open already; name serves the messages and the picture's file
    // name. A failed ASSERT ends this method but not the test, so the remaining panes are still
    // checked.
    void check(const QString& name) {
        PrefWindowController& prefs = app->preferences();
        QWidget* pane = prefs.currentPane();
        // The window may still be growing to the pane's height; measured earlier, the controls
        // could look squeezed.
        ASSERT_TRUE(spinUntil([&] { return pane->height() >= pane->sizeHint().height(); }));
        const QList<QWidget*> items = leaves(pane);
        // An empty list would let the loop below pass without testing anything.
        ASSERT_FALSE(items.isEmpty());
        for (QWidget* w : items) {
            // Widgets with different parents have different coordinates, so all rectangles are
            // mapped into the window's before they are compared.
            const QRect r(w->mapTo(&prefs, QPoint(0, 0)), w->size());
            const std::string what =
                (name + ": " + w->metaObject()->className() + " " +
                 (qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text()
                  : qobject_cast<QLabel*>(w)        ? qobject_cast<QLabel*>(w)->text()
                                                    : w->objectName()))
                    .toStdString();
            // Inside every widget around it, up to the window.
            for (QWidget* p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
                EXPECT_TRUE(QRect(p->mapTo(&prefs, QPoint(0, 0)), p->size()).contains(r))
                    << what << " reaches out of " << p->metaObject()->className();
            const auto* label = qobject_cast<QLabel*>(w);
            // A wrapped label's height depends on its width, so it is measured at the width it
            // really got. Its minimum size hint would not tell whether the last line is cut off.
            if (label && label->wordWrap()) {
                EXPECT_GE(w->height(), label->heightForWidth(w->width())) << what;
            } else {
                EXPECT_TRUE(w->width() >= w->minimumSizeHint().width() &&
                            w->height() >= w->minimumSizeHint().height())
                    << what << " is clipped";
            }
            if (isControl(w)) {
                EXPECT_FALSE(w->toolTip().isEmpty()) << what << " has no tooltip";
            }
            for (QWidget* other : items) {
                // A widget and its ancestor overlap by nature. Other pairs are met from both
                // sides, so one overlap is reported twice. Rectangles that merely touch share no
                // pixel and pass.
                if (other == w || w->isAncestorOf(other) || other->isAncestorOf(w)) continue;
                const QRect o(other->mapTo(&prefs, QPoint(0, 0)), other->size());
                EXPECT_FALSE(r.intersects(o)) << what << " overlaps " << other->metaObject()->className();
            }
        }
        if (const QString dir = qEnvironmentVariable("GLIMRA_SHOTS_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            prefs.grab().save(dir + "/prefs-" + name + ".png");
        }
    }
};

TEST_F(PrefsLook, EveryPaneAndEveryUploadSectionFitsItsControls) {
    for (const char* tab : {"general", "hotkeys", "advanced"}) {
        open(tab);
        check(tab);
    }
    Settings& s = Settings::shared();
    // The endpoint row uses plain http and public sharing, so that the pane is also measured with
    // the fields and the warning these bring up.
    const struct {
        Choice::UploadMode mode;
        Choice::UploadS3SharingMode sharing;
        const char* endpoint;
        const char* name;
    } uploads[] = {
        {Choice::UploadMode::None, Choice::UploadS3SharingMode::None, "", "upload-none"},
        {Choice::UploadMode::Cloud, Choice::UploadS3SharingMode::None, "", "upload-cloud"},
        {Choice::UploadMode::S3, Choice::UploadS3SharingMode::Presign, "", "upload-s3-presign"},
        {Choice::UploadMode::S3, Choice::UploadS3SharingMode::Public, "http://s3.example.com",
         "upload-s3-endpoint"},
    };
    for (const auto& u : uploads) {
        s.setUploadMode(u.mode);
        s.setUploadS3SharingMode(u.sharing);
        s.setUploadS3Endpoint(u.endpoint);
        // The settings are written behind the pane's back, so the window is closed and opened
        // again to lay the pane out from them.
        app->preferences().close();
        open("upload");
        check(u.name);
    }
}

} // namespace
