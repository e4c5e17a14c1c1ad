// The tool-options bar as a user meets it in the hub's editor window on a real X server. A control found by
// its label and clicked with the real pointer does what its label says (the object's record, the drawn
// pixels). For every tool, at full width and in a narrow window, every control's text fits the control,
// no control lies over another, and a control that does not fit a row is still there to click.
#include "ToolX11Fixture.h"

#include "editor/OptionsBar.h"
#include "ui/CtrlHelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStyle>

namespace {

using tooltest::xdotool;

class OptionsBarX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        // New objects start from the first code of each option.
        Settings& s = Settings::shared();
        for (const char* key : {"Glimra.ObjArrow: arrowType", "Glimra.ObjText: style",
                                "Glimra.ObjRectangle: handdrawn", "Glimra.ObjOval: handdrawn"})
            s.setString(QString(key).endsWith("handdrawn") ? "false" : "0", key);
        font_ = QApplication::font();
    }
    void TearDown() override {
        QApplication::setFont(font_);
        ToolX11Test::TearDown();
    }

    OptionsBar* bar() const { return window->viewController->optionsBar; }
    CtrlHelper* panel() const { return window->viewController->svEditor; }

    bool resizeWindow(int width) {
        window->resize(width, 640);
        return spinUntil([&] { return window->viewController->width() == width; }, 3000);
    }

    // The shown segment with that label.
    std::pair<CtrlTooltippedSegments*, int> segment(const QString& label) const {
        for (QWidget* w : bar()->controls())
            if (auto* s = qobject_cast<CtrlTooltippedSegments*>(w); s && s->isVisible())
                for (int i = 0; i < s->segmentCount(); ++i)
                    if (s->label(i) == label) return {s, i};
        return {nullptr, -1};
    }
    // A real click on the bar's segment with that label.
    bool clickLabel(const QString& label) {
        const auto [s, i] = segment(label);
        if (!s) {
            const ProtoObject* o = doc().objects.activeObj();
            ADD_FAILURE() << "the bar shows no segment labelled " << label.toStdString() << " for "
                          << (o ? o->typeName().toStdString() : "no object") << " among "
                          << doc().objects.objects.size();
            return false;
        }
        return tooltest::moveTo(s->mapToGlobal(s->rectForSegment(i).center())) && xdotool({"click", "1"});
    }
    QJsonObject record() {
        const ProtoObject* o = doc().objects.activeObj();
        return o ? QJsonDocument::fromJson(o->dump().toUtf8()).object() : QJsonObject();
    }
    // The bar is up for the active object and done moving.
    bool barAtRest() {
        return spinUntil([&] { return panel()->isVisible() && panel()->state == "visible"; }, 3000);
    }

    // Arms the tool (its strip button, or its letter when the strip has no room for it) and makes one object.
    bool drawWith(const QString& title, const QString& letter) {
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->property("toolTitle").toString() == title && b->isVisible()) button = b;
        if (button) {
            if (!armTool(title)) return false;
        } else {
            xdotool({"key", letter});
            if (!spinUntil([&] { return !doc().objects.createOnClick.isEmpty(); }, 2000)) return false;
        }
        if (title.startsWith("Text") || title.startsWith("Counter")) {
            clickOnCanvas({140, 150});
            if (title.startsWith("Text")) {
                auto* live = window->findChild<QWidget*>("sharedTextEditor");
                if (!spinUntil([&] { return live && live->isVisible(); }, 3000)) return false;
                // A window the manager has just brought back may not have the keyboard yet: a click into the
                // text gives it, as it would for a user.
                if (!spinUntil([&] { return live->hasFocus(); }, 1000)) {
                    xdotool({"windowactivate", "--sync", QString::number(window->winId())});
                    if (!spinUntil([&] { return live->hasFocus(); }, 2000)) return false;
                }
                xdotool({"type", "--delay", "20", "Note"});
            }
        } else {
            dragOnCanvas({110, 90}, {280, 210});
        }
        return spinUntil([&] { return doc().objects.objects.size() == 1 && doc().objects.activeObj(); },
                         3000);
    }
    // A real click on the strip's Paste Image button, or Ctrl+V when the strip has no room for it.
    bool pasteImage() {
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->property("toolTitle").toString().startsWith("Paste Image") && b->isVisible()) button = b;
        if (button)
            tooltest::moveTo(button->mapToGlobal(button->rect().center())) && xdotool({"click", "1"});
        else
            xdotool({"key", "ctrl+v"});
        return spinUntil([&] {
            const ProtoObject* o = doc().objects.activeObj();
            return o && o->typeName() == "ObjImage";
        });
    }
    // Keeps a picture of the bar when GLIMRA_TEST_SHOTS names a folder, to look at.
    void keepPicture(const QString& folder, const QString& tool, int width) {
        if (folder.isEmpty()) return;
        const QString name = tool.section(' ', 0, 0).section('/', 0, 0);
        panel()->grab().save(QDir(folder).filePath(QString("%1-%2.png").arg(name).arg(width)));
    }
    // Leaves the object and takes it away, for the next tool.
    void clearObjects() {
        doc().objects.deselectAll();
        doc().objects.removeAllObjects();
        doc().objects.createOnClick.clear();
        session->painter.repaint(false);
        spinUntil([&] { return !panel()->isVisible(); }, 2000);
    }

    QFont font_;
};

// What is wrong with the bar as laid out: a text longer than its control, controls over each other, a
// control outside the bar or the bar outside the canvas. Empty when nothing is.
QStringList layoutFaults(OptionsBar* bar, CtrlHelper* panel, QWidget* canvas) {
    QStringList faults;
    const auto name = [](QWidget* w) { return QString(w->metaObject()->className()); };
    QList<QWidget*> shown;
    for (QWidget* w : bar->controls())
        if (w->isVisible()) shown << w;
    const QRect panelOnCanvas(panel->mapTo(canvas, QPoint(0, 0)), panel->size());
    if (!canvas->rect().contains(panelOnCanvas)) faults << "the bar reaches out of the canvas";
    if (!panel->rect().contains(QRect(bar->mapTo(panel, QPoint(0, 0)), bar->size())))
        faults << "the controls reach out of the panel";
    for (QWidget* w : shown) {
        const QFontMetrics fm(w->font());
        if (!bar->rect().contains(w->geometry())) faults << name(w) + " lies outside the bar";
        if (auto* s = qobject_cast<CtrlTooltippedSegments*>(w)) {
            for (int i = 0; i < s->segmentCount(); ++i)
                if (fm.horizontalAdvance(s->label(i)) + 4 > s->rectForSegment(i).width())
                    faults << "\"" + s->label(i) + "\" is cut";
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            const int need = c->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, c) +
                             c->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, c) +
                             fm.horizontalAdvance(c->text());
            if (need > c->width()) faults << "\"" + c->text() + "\" is cut";
        } else if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty()) {
            const int need = fm.horizontalAdvance(b->text()) +
                             b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
            if (need > b->width()) faults << "\"" + b->text() + "\" is cut";
        }
    }
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                faults << name(shown[i]) + " lies over " + name(shown[j]);
    return faults;
}

struct LabelledOption {
    const char* label;
    const char* key;
    QJsonValue want;
};

// Numbers by value (a record may write 4 as 4.0).
bool same(const QJsonValue& a, const QJsonValue& b) {
    if (a.isDouble() && b.isDouble()) return std::abs(a.toDouble() - b.toDouble()) < 1e-9;
    return a == b;
}

} // namespace

TEST_F(OptionsBarX11, EachLabelledOptionSetsTheCodeItNames) {
    struct Case {
        const char* tool;
        const char* letter;
        std::vector<LabelledOption> choices;
    };
    const Case cases[] = {
        {"Arrow (A)",
         "a",
         {{"Hand-drawn", "type", 4}, {"Double", "type", 2}, {"Open", "type", 1}, {"Filled", "type", 0}}},
        {"Freehand Drawing (D)",
         "d",
         {{"Rectangle", "shapeCorrection", "s"},
          {"Oval", "shapeCorrection", "c"},
          {"Off", "shapeCorrection", "x"}}},
        {"Rectangle (R)",
         "r",
         {{"Solid", "backgroundAlpha", 1.0},
          {"40%", "backgroundAlpha", 0.4},
          {"Outline", "showBackground", false}}},
        {"Line (L)", "l", {{"Dotted", "dotted", true}, {"Solid", "dotted", false}}},
        {"Spotlight (S)", "s", {{"Oval", "shape", "oval"}, {"Rectangle", "shape", "rect"}}},
        {"Blur/Erase (B)",
         "b",
         {{"Erase text", "fillMode", "erase-text"}, {"Pixelate", "fillMode", "pixelate"}}},
    };
    ASSERT_TRUE(showShot(whiteShot()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        ASSERT_TRUE(drawWith(c.tool, c.letter));
        ASSERT_TRUE(barAtRest());
        for (const LabelledOption& choice : c.choices) {
            SCOPED_TRACE(choice.label);
            ASSERT_TRUE(clickLabel(choice.label));
            EXPECT_TRUE(spinUntil([&] { return same(record().value(choice.key), choice.want); }, 2000))
                << choice.key << " is "
                << QJsonDocument(record()).toJson(QJsonDocument::Compact).toStdString();
        }
        clearObjects();
    }
}

TEST_F(OptionsBarX11, BoxDrawsTheCalloutAndHandwrittenTheTextWithoutABox) {
    ASSERT_TRUE(showShot(whiteShot()));
    ASSERT_TRUE(drawWith("Text (T)", "t"));
    ASSERT_TRUE(barAtRest());
    const QColor ink(Settings::shared().defaultColor());
    // The share of the text's box on the screen that shows the text's colour.
    const auto inked = [&] {
        spinFor(300);
        const Rect r = doc().objects.activeObj()->rect;
        const QRect box =
            QRect(screenAt({r.x1, r.maxY()}), screenAt({r.maxX(), r.y1})).normalized().adjusted(3, 3, -3, -3);
        const QImage img = window->screen()->grabWindow(0).toImage().copy(box);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                         std::abs(c.blue() - ink.blue()) <
                     40;
            }
        return img.isNull() ? 0.0 : double(n) / (img.width() * img.height());
    };
    ASSERT_TRUE(clickLabel("Handwritten"));
    ASSERT_TRUE(spinUntil([&] { return same(record().value("style"), 1); }, 2000));
    EXPECT_EQ(record().value("nobg"), true);
    const double letters = inked();
    ASSERT_TRUE(clickLabel("Box"));
    ASSERT_TRUE(spinUntil([&] { return same(record().value("style"), 0); }, 2000));
    EXPECT_EQ(record().value("nobg"), false);
    const double box = inked();
    // The callout is a box filled with the colour; the handwriting colours its strokes only.
    EXPECT_GT(box, 0.6);
    EXPECT_GT(letters, 0.02);
    EXPECT_LT(letters, 0.4);
}

// Every tool's bar at full width and in a narrow editor (a window capture), reached as a user does:
// one tool after the other, each object drawn with the pointer.
TEST_F(OptionsBarX11, EveryToolsBarFitsItsTextsAtFullWidthAndNarrow) {
    const std::pair<const char*, const char*> tools[] = {
        {"Arrow (A)", "a"},       {"Text (T)", "t"},
        {"Rectangle (R)", "r"},   {"Freehand Drawing (D)", "d"},
        {"Magnifier (M)", "m"},   {"Blur/Erase (B)", "b"},
        {"Highlighter (H)", "h"}, {"Spotlight (S)", "s"},
        {"Counter (C)", "c"},     {"Oval (O)", "o"},
        {"Line (L)", "l"}};
    QImage shot(760, 420, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    ASSERT_TRUE(showShot(shot));
    const QString shots = qEnvironmentVariable("GLIMRA_TEST_SHOTS"); // where to keep pictures of the bars
    for (const int width : {1280, 836}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(resizeWindow(width));
        for (const auto& [tool, letter] : tools) {
            SCOPED_TRACE(tool);
            ASSERT_TRUE(drawWith(tool, letter));
            ASSERT_TRUE(barAtRest());
            spinFor(100);
            EXPECT_EQ(layoutFaults(bar(), panel(), window->viewController).join("; ").toStdString(), "");
            keepPicture(shots, tool, width);
            clearObjects();
        }
        // A pasted image through the strip's button (or Ctrl+V where the strip has no room for it).
        QImage picture(120, 80, QImage::Format_ARGB32);
        picture.fill(Qt::darkGreen);
        QGuiApplication::clipboard()->setImage(picture);
        ASSERT_TRUE(pasteImage());
        ASSERT_TRUE(barAtRest());
        EXPECT_EQ(layoutFaults(bar(), panel(), window->viewController).join("; ").toStdString(), "");
        keepPicture(shots, "Image", width);
        clearObjects();
        // A ruler, as the live ruler imprints it.
        doc().objects.addObject("ObjRuler", Rect(100, 100, 200, 0));
        ASSERT_TRUE(barAtRest());
        EXPECT_EQ(layoutFaults(bar(), panel(), window->viewController).join("; ").toStdString(), "");
        keepPicture(shots, "Ruler", width);
        clearObjects();
    }
}

// With a large desktop font the blur modes do not fit one row in a narrow editor: they wrap, and each is
// still there to click.
TEST_F(OptionsBarX11, WhatDoesNotFitARowWrapsAndStaysClickable) {
    QFont big = font_;
    big.setPixelSize(24);
    QApplication::setFont(big);
    QImage shot(760, 420, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    ASSERT_TRUE(showShot(shot));
    ASSERT_TRUE(resizeWindow(836));
    ASSERT_TRUE(drawWith("Blur/Erase (B)", "b"));
    ASSERT_TRUE(barAtRest());
    EXPECT_EQ(layoutFaults(bar(), panel(), window->viewController).join("; ").toStdString(), "");
    int rows = 0, lastTop = -1;
    for (QWidget* w : bar()->controls())
        if (w->isVisible() && w->y() > lastTop + 8) {
            ++rows;
            lastTop = w->y();
        }
    EXPECT_GT(rows, 1) << "the bar is " << panel()->width() << " wide";
    for (const LabelledOption& choice :
         {LabelledOption{"Erase text", "fillMode", "erase-text"}, LabelledOption{"Erase", "fillMode", "erase"},
          LabelledOption{"Pixelate text", "fillMode", "pixelate-text"}}) {
        SCOPED_TRACE(choice.label);
        ASSERT_TRUE(clickLabel(choice.label));
        EXPECT_TRUE(spinUntil([&] { return same(record().value(choice.key), choice.want); }, 2000));
    }
    // The Done button on its row still ends the editing of the object.
    QPushButton* done = bar()->btnUnselect;
    ASSERT_TRUE(done->isVisible());
    ASSERT_TRUE(tooltest::moveTo(done->mapToGlobal(done->rect().center())) && xdotool({"click", "1"}));
    EXPECT_TRUE(spinUntil([&] { return !doc().objects.activeObj(); }, 2000));
}
