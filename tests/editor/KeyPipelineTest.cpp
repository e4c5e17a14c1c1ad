// The editor's key pipeline driven through the real window: Qt key events in, then what the editor did
// (requests to the hub, armed tools, zoom, selection, objects, telemetry presets).
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "platform/Defaults.h"
#include "ui/AlertBox.h"
#include "ui/CtrlHelper.h"

#include "support/AlertWatch.h"
#include "support/SpinUntil.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

namespace {

// Everything the keys asked of the hub, in order, as short texts.
class RequestLog {
public:
    // Each request the hub would get becomes one line of text. A bool goes through arg() as 1 or
    // 0, so a copy with both flags false reads "copyImage 0 0", and the expected lists are written
    // in that form. The lambdas hold this object's address, so the log has to stay where it was
    // built.
    explicit RequestLog(HandlerRequests& r) {
        QObject::connect(&r, &HandlerRequests::copyImage, &ctx,
                         [this](bool s, bool d) { log << QString("copyImage %1 %2").arg(s).arg(d); });
        QObject::connect(&r, &HandlerRequests::saveImage, &ctx,
                         [this](bool q, bool d) { log << QString("saveImage %1 %2").arg(q).arg(d); });
        QObject::connect(&r, &HandlerRequests::hideApp, &ctx, [this] { log << "hideApp"; });
        QObject::connect(&r, &HandlerRequests::confirmQuit, &ctx,
                         [this](const QString& m) { log << "quit " + m; });
        QObject::connect(&r, &HandlerRequests::uploadImage, &ctx, [this] { log << "upload"; });
        QObject::connect(&r, &HandlerRequests::pinImage, &ctx, [this] { log << "pin"; });
        QObject::connect(&r, &HandlerRequests::addCapture, &ctx, [this] { log << "addCapture"; });
        QObject::connect(&r, &HandlerRequests::recognizeText, &ctx, [this] { log << "ocr"; });
        QObject::connect(&r, &HandlerRequests::toggleBackdrop, &ctx,
                         [this](const QString& m) { log << "backdrop " + m; });
        // The colour argument is dropped; the three texts are joined with " | " so that one string
        // comparison covers them all.
        QObject::connect(
            &r, &HandlerRequests::copyTextWithNotice, &ctx,
            [this](const QString& text, const QString& title, const QString& message, const QColor&) {
                log << "copyText " + text + " | " + title + " | " + message;
            });
    }
    QStringList log;

private:
    // Context object of the connections: Qt cuts them when it is destroyed. Being declared after
    // log, it goes first, so no signal can write to a dead list. The tests build a new RequestLog
    // in each round on the same sender and depend on this.
    QObject ctx;
};

// The using lines make fixture members public because the table's lambdas reach them through a
// KeyPipelineTest reference. A test body is a class derived from this one, and C++ does not let it
// touch protected members through a reference to the base type. A member needed by a new table
// step has to be public here too.
class KeyPipelineTest : public EditorWindowTest {
public:
    // The table's steps act on the fixture.
    using EditorWindowTest::at;
    using EditorWindowTest::doc;
    using EditorWindowTest::framer;
    using EditorWindowTest::key;
    using EditorWindowTest::objects;
    using EditorWindowTest::sendAt;
    using EditorWindowTest::session;
    using EditorWindowTest::win;

protected:
    // Fixing the colour format to HEX lets tests compare copied colours with texts such as
    // #0000FF. The two Escape settings are read here, before a test can change them, for TearDown
    // to put back.
    void SetUp() override {
        EditorWindowTest::SetUp();
        Settings::shared().setString("HEX", "colorFormat");
        load(400, 300);
        Settings& s = Settings::shared();
        savedCopy = s.copyOnEsc();
        savedSave = s.saveOnEsc();
    }
    // The settings object is shared by all tests in the process, so values changed by a test would
    // leak into the next one. Real pixels is simply forced off, not restored to an earlier value.
    void TearDown() override {
        Settings& s = Settings::shared();
        s.setCopyOnEsc(savedCopy);
        s.setSaveOnEsc(savedSave);
        s.setRealPixels(false);
        EditorWindowTest::TearDown();
    }

public:
    // Selects by dragging with the mouse from one corner to the opposite one: select(50, 50, 100,
    // 80) drags from (50, 50) to (150, 130). With a tool armed the drag would go to that tool, so
    // call it with none armed.
    void select(double x1, double y1, double w, double h) { drag({x1, y1}, {x1 + w, y1 + h}); }
    // Press and check are separate lambdas with no common locals, so a value measured in one step
    // and compared in another is kept on the fixture.
    double zoomBefore = 0;
    std::unique_ptr<QSignalSpy> ocrSpy;

protected:
    bool savedCopy = true, savedSave = false;
};

} // namespace

// The cases run one after another in the same window. Each Escape has to undo exactly what its
// arrange step set up, otherwise the next case starts from a wrong state. No case sets the copy
// and save settings; the first row expects what copy on and save off give in the next test.
TEST_F(KeyPipelineTest, EscapeCopiesAndHidesOnlyWhenNothingElseTakesIt) {
    struct Case {
        const char* what;
        std::function<void(KeyPipelineTest&)> arrange;
        QStringList requests;
    };
    const QList<Case> cases{
        {"nothing selected: copy, which hides", [](KeyPipelineTest&) {}, {"copyImage 0 0"}},
        {"a tool armed: only the tool disarms", [](KeyPipelineTest& t) { t.key(Qt::Key_A); }, {}},
        {"a helper panel shown: only the panel goes",
         [](KeyPipelineTest& t) { t.win->viewController->ctrlHelperZoom->show(); },
         {}},
        {"a selection: only the selection goes", [](KeyPipelineTest& t) { t.select(50, 50, 100, 80); }, {}},
        {"an active object: only the object lets go",
         [](KeyPipelineTest& t) {
             // Escape only deselects this box and leaves it in the list. That does no harm in the
             // last row, but a row added after it would start with an object present.
             addShape(t.doc, "ObjTestBox", Rect(300, 200, 40, 30));
             t.objects().select(0);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        // Made after the arrange step, so only what Escape itself asks for is logged.
        RequestLog requests(session().handlers.requests);
        key(Qt::Key_Escape);
        EXPECT_EQ(requests.log, c.requests);
        // These checks hold for every row, whichever state it arranged: no armed tool, selection,
        // helper panel or active object may be left over.
        EXPECT_TRUE(objects().createOnClick.isEmpty());
        EXPECT_FALSE(doc.selection.on);
        EXPECT_FALSE(win->viewController->isAnyHelperVisible());
        EXPECT_FALSE(objects().active);
    }
    EXPECT_EQ(lastEvent("hide"), std::nullopt); // presets wait for the command's event
}

// Covers all four combinations. The log keeps order, so the third row also demands that the copy
// is asked for before the save. Hiding is requested directly only when both settings are off.
TEST_F(KeyPipelineTest, EscapeFollowsTheCopyAndSaveSettings) {
    struct Case {
        bool copy, save;
        QStringList requests;
    };
    for (const Case& c :
         {Case{true, false, {"copyImage 0 0"}}, Case{false, true, {"saveImage 1 0"}},
          Case{true, true, {"copyImage 0 0", "saveImage 1 0"}}, Case{false, false, {"hideApp"}}}) {
        SCOPED_TRACE(QString("copy %1 save %2").arg(c.copy).arg(c.save).toStdString());
        Settings::shared().setCopyOnEsc(c.copy);
        Settings::shared().setSaveOnEsc(c.save);
        RequestLog requests(session().handlers.requests);
        key(Qt::Key_Escape);
        EXPECT_EQ(requests.log, c.requests);
    }
}

// Each row arranges a state, presses keys, then checks the editor and the logged requests. The
// rows share one window, and the loop at the end resets only the armed tool and real pixels, so a
// row that leaves a selection, an object or a panel behind must clear it in its own check.
TEST_F(KeyPipelineTest, KeysReachTheirStagesInTheRealWindow) {
    struct Case {
        const char* what;
        std::function<void(KeyPipelineTest&)> arrange;
        std::function<void(KeyPipelineTest&)> press;
        std::function<void(KeyPipelineTest&, const QStringList&)> check;
    };
    const QList<Case> cases{
        {"Tab copies the colour under the pointer", [](KeyPipelineTest&) {},
         [](KeyPipelineTest& t) { t.key(Qt::Key_Tab); },
         [](KeyPipelineTest& t, const QStringList& log) {
             // The expected text is read from the status because this row does not place the
             // pointer. The notice carries the copy string as both text and title, while the event
             // carries the display string.
             const QString c = t.session().status.colorCopyString;
             EXPECT_EQ(log, QStringList{"copyText " + c + " | " + c + " | Copied to the clipboard"});
             EXPECT_EQ(lastEvent("copyColor")->value("color"), t.session().status.colorDisplayString);
         }},
        {"Tab with a helper panel does nothing",
         [](KeyPipelineTest& t) { t.win->viewController->ctrlHelperColor->show(); },
         [](KeyPipelineTest& t) { t.key(Qt::Key_Tab); },
         [](KeyPipelineTest& t, const QStringList& log) {
             EXPECT_TRUE(log.isEmpty());
             EXPECT_TRUE(t.win->viewController->ctrlHelperColor->isVisible());
             // The panel is still open, as the check above demands, and the loop does not close
             // panels; left open, it would keep taking keys from the following rows.
             t.win->viewController->ctrlHelperColor->hideNow();
         }},
        {"I copies the colour under the pointer", [](KeyPipelineTest&) {},
         [](KeyPipelineTest& t) { t.key(Qt::Key_I, Qt::NoModifier, "i"); },
         [](KeyPipelineTest& t, const QStringList& log) {
             const QString c = t.session().status.colorCopyString;
             EXPECT_EQ(log, QStringList{"copyText " + c + " | " + c + " | Copied to the clipboard"});
         }},
        {"Shift+I copies the darkest colour around the pointer",
         [](KeyPipelineTest& t) {
             t.doc.ensurePixelData(); // as the hub's loader does after a new screenshot
             // Moves the pointer with no button down, so nothing is dragged. At x = 300 of 400 it
             // is well inside the right half, which starts at 200, so the colours around it are
             // all blue.
             t.sendAt(QEvent::MouseMove, t.at({300, 150}), Qt::NoButton, Qt::NoButton);
         },
         [](KeyPipelineTest& t) { t.key(Qt::Key_I, Qt::ShiftModifier, "I"); },
         [](KeyPipelineTest&, const QStringList& log) {
             // The right half of the fixture is blue.
             EXPECT_EQ(log,
                       QStringList{"copyText #0000FF | Darkest color: #0000FF | Copied to the clipboard"});
             EXPECT_EQ(lastEvent("copyColorDark")->value("color"), "#0000FF");
         }},
        {"A arms the arrow", [](KeyPipelineTest&) {},
         [](KeyPipelineTest& t) { t.key(Qt::Key_A, Qt::NoModifier, "a"); },
         [](KeyPipelineTest& t, const QStringList&) { EXPECT_EQ(t.objects().createOnClick, "ObjArrow"); }},
        {"O arms the oval", [](KeyPipelineTest&) {},
         [](KeyPipelineTest& t) { t.key(Qt::Key_O, Qt::NoModifier, "o"); },
         [](KeyPipelineTest& t, const QStringList&) { EXPECT_EQ(t.objects().createOnClick, "ObjOval"); }},
        {"V goes back to the pointer", [](KeyPipelineTest& t) { t.key(Qt::Key_R, Qt::NoModifier, "r"); },
         [](KeyPipelineTest& t) { t.key(Qt::Key_V, Qt::NoModifier, "v"); },
         [](KeyPipelineTest& t, const QStringList&) {
             // The arrange step pressed R with nothing selected, which arms a tool; this shows
             // that V disarmed it. With a selection the same R key takes another path, as the next
             // row shows.
             EXPECT_EQ(t.objects().createOnClick, "");
             EXPECT_EQ(lastEvent("DefaultTool")->value("method"), "V");
         }},
        {"R with a selection imprints a rectangle and arms nothing",
         [](KeyPipelineTest& t) { t.select(40, 40, 100, 100); },
         [](KeyPipelineTest& t) { t.key(Qt::Key_R, Qt::NoModifier, "r"); },
         [](KeyPipelineTest& t, const QStringList&) {
             EXPECT_EQ(t.objects().createOnClick, "");
             EXPECT_FALSE(t.doc.selection.on);
             ASSERT_EQ(t.objects().objects.size(), 1u);
             EXPECT_EQ(t.objects().objects[0]->typeName(), "ObjRectangle");
             // Later rows expect exactly one object in the list, so this one must not stay.
             t.objects().removeAllObjects();
         }},
        {"Delete with a selection erases it", [](KeyPipelineTest& t) { t.select(120, 40, 60, 50); },
         [](KeyPipelineTest& t) { t.key(Qt::Key_Backspace); },
         [](KeyPipelineTest& t, const QStringList&) {
             // Erasing is done by adding an ObjConceal object where the selection was, hence a
             // list size of one and not zero.
             EXPECT_FALSE(t.doc.selection.on);
             ASSERT_EQ(t.objects().objects.size(), 1u);
             EXPECT_EQ(t.objects().objects[0]->typeName(), "ObjConceal");
             EXPECT_EQ(lastEvent("erase")->value("object"), "ObjConceal");
             t.objects().removeAllObjects();
         }},
        {"Escape with a selection clears only the selection", [](KeyPipelineTest& t) { t.select(200, 60, 90, 70); },
         [](KeyPipelineTest& t) { t.key(Qt::Key_Escape); },
         [](KeyPipelineTest& t, const QStringList& log) {
             // An empty log proves that Escape stopped at the selection and did not go on to its
             // copy request.
             EXPECT_TRUE(log.isEmpty());
             EXPECT_FALSE(t.doc.selection.on);
         }},
        {"K toggles the backdrop", [](KeyPipelineTest&) {},
         [](KeyPipelineTest& t) { t.key(Qt::Key_K, Qt::NoModifier, "k"); },
         [](KeyPipelineTest&, const QStringList& log) { EXPECT_EQ(log, QStringList{"backdrop hotkey:K"}); }},
        {"Shift+plus zooms in", [](KeyPipelineTest&) {},
         [](KeyPipelineTest& t) {
             // The zoom is taken just before the key press and only compared as greater, so the
             // size of a zoom step may change without breaking this row. The loop does not reset
             // the zoom afterwards.
             t.zoomBefore = t.framer().zoom.get();
             t.key(Qt::Key_Plus, Qt::ShiftModifier, "+");
         },
         [](KeyPipelineTest& t, const QStringList&) { EXPECT_GT(t.framer().zoom.get(), t.zoomBefore); }},
        {"P switches real pixels", [](KeyPipelineTest&) {},
         [](KeyPipelineTest& t) { t.key(Qt::Key_P, Qt::NoModifier, "p"); },
         [](KeyPipelineTest&, const QStringList&) {
             EXPECT_TRUE(Settings::shared().getBool("realPixels", false));
         }},
        {"Ctrl+P pins, Ctrl+A adds a capture, F2 uploads, Ctrl+Q asks to quit", [](KeyPipelineTest&) {},
         [](KeyPipelineTest& t) {
             t.key(Qt::Key_P, Qt::ControlModifier);
             t.key(Qt::Key_A, Qt::ControlModifier);
             t.key(Qt::Key_F2);
             t.key(Qt::Key_Q, Qt::ControlModifier);
         },
         [](KeyPipelineTest&, const QStringList& log) {
             // The extra parentheses keep the commas of the braced list from being read by the
             // macro as separate arguments. One ordered log lets a single row cover four keys.
             EXPECT_EQ(log, (QStringList{"pin", "addCapture", "upload", "quit hotkey:Cmd+Q"}));
         }},
        {"Ctrl+C with nothing selected copies the image", [](KeyPipelineTest&) {},
         [](KeyPipelineTest& t) { t.key(Qt::Key_C, Qt::ControlModifier); },
         [](KeyPipelineTest&, const QStringList& log) { EXPECT_EQ(log, QStringList{"copyImage 0 0"}); }},
        {"Ctrl+O on a small image asks for text recognition", [](KeyPipelineTest&) {},
         [](KeyPipelineTest& t) { t.key(Qt::Key_O, Qt::ControlModifier); },
         [](KeyPipelineTest&, const QStringList& log) { EXPECT_EQ(log, QStringList{"ocr"}); }},
        {"Ctrl+O on a selection asks the text recogniser for the selection",
         [](KeyPipelineTest& t) {
             t.select(60, 150, 120, 80);
             // A request for the selection is a signal of the selection itself and not of the hub,
             // so RequestLog cannot see it. The spy is kept on the fixture because the check step
             // reads its count.
             t.ocrSpy = std::make_unique<QSignalSpy>(&t.doc.selection, &CropTool::ocrRequested);
         },
         [](KeyPipelineTest& t) { t.key(Qt::Key_O, Qt::ControlModifier); },
         [](KeyPipelineTest& t, const QStringList& log) {
             EXPECT_TRUE(log.isEmpty()) << "not the whole image";
             EXPECT_EQ(t.ocrSpy->count(), 1);
             EXPECT_TRUE(t.doc.selection.on);
             // Text recognition leaves the selection on, so it is removed by hand before the next
             // row.
             t.doc.selection.reset();
         }},
        {"Tab with an active object goes to the next object",
         [](KeyPipelineTest& t) {
             addShape(t.doc, "ObjTestBox", Rect(10, 10, 30, 30));
             addShape(t.doc, "ObjTestBox", Rect(60, 10, 30, 30));
             t.objects().select(0);
         },
         [](KeyPipelineTest& t) { t.key(Qt::Key_Tab); },
         [](KeyPipelineTest& t, const QStringList& log) {
             // Without an active object Tab copies a colour; the empty log shows that moving from
             // object 0 to object 1 replaced that action.
             EXPECT_TRUE(log.isEmpty());
             EXPECT_EQ(t.objects().active, 1);
             t.objects().removeAllObjects();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        // Created between arrange and press, so requests caused by the preparation are not
        // counted.
        RequestLog requests(session().handlers.requests);
        c.press(*this);
        c.check(*this, requests.log);
        // Rows such as A and O leave their tool armed. Without this, the next drag meant to select
        // would go to the tool instead.
        objects().createOnClick.clear();
        Settings::shared().setRealPixels(false);
    }
}

// Cancel runs first and must keep the planted drawing colour; Ok runs second and must remove it.
// The colour is written anew in each round, so neither result depends on the other.
TEST_F(KeyPipelineTest, ResettingEverySettingAsksFirst) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "Ok" : "Cancel");
        Settings::shared().storage().setString("#123456", "customDrawingColor");
        QString title;
        // Registered before the key press, so the answer is ready even if the box blocks inside
        // the key handler. It writes to the local title by reference and therefore has to run
        // before this round ends.
        whenAlertShows([&](AlertBox* box) {
            title = box->titleLabel()->text();
            QTest::keyClick(box->windowHandle(), answer ? Qt::Key_Return : Qt::Key_Escape);
        });
        key(Qt::Key_L, Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier);
        // Both conditions are needed: a filled title shows that the box did appear, and no modal
        // widget shows that it has closed. The second alone would already hold before the box
        // opened.
        ASSERT_TRUE(spinUntil([&] { return !title.isEmpty() && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(title, "Reset all settings?");
        EXPECT_EQ(Settings::shared().storage().hasEntry("customDrawingColor"), !answer);
    }
}

TEST_F(KeyPipelineTest, KeyCodesStayOffTheOutputUnlessAsked) {
    // Static because Qt takes a plain function pointer as message handler, so the lambda cannot
    // capture anything. Cleared on entry, since the list would otherwise keep its lines if the
    // test ran again in the same process.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
            // The category pointer may be null, hence the fallback to an empty text. Messages of
            // other categories are dropped while this handler is installed.
            if (QByteArray(ctx.category ? ctx.category : "") == "glimra.editor.keys") lines << msg;
        });
    key(Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_TRUE(lines.isEmpty());
    QLoggingCategory::setFilterRules("glimra.editor.keys.debug=true");
    key(Qt::Key_X, Qt::NoModifier, "x");
    // The filter rules and the handler are global to the process. Both are put back before the
    // ASSERT below, which leaves the test at once on failure and would skip any clean-up after it.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("7")) << lines[0].toStdString();
}
