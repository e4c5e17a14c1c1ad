#pragma once
// A text annotation: one or more lines in a rounded box of its colour with a callout pointer, or, without
// a background, glyphs of its colour with a halo where the image beneath would swallow them. It is edited
// in place in the window's live text view (TextEditorView) and otherwise shown as one bitmap, laid out
// with QTextLayout at a fixed line height and rendered only when something about it changes.
#include "document/ProtoObject.h"
#include "render/ShapeLayer.h"

#include <QFont>
#include <QLoggingCategory>
#include <QTimer>

#include <array>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcObjText)

class TextEditorView;

class ObjText : public ProtoObject {
public:
    enum class Style { Pointy = 0, Goofy = 1 };
    enum class TextMode { Editor, Layer };

    ObjText(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);
    ~ObjText() override;

    // Font size in points for each size index.
    static constexpr std::array<double, 10> fontsizes = {12, 14, 17, 20, 28, 40, 55, 77, 110, 150};
    // The most characters a text holds: each is laid out and drawn into one bitmap, so a pasted book
    // would cost the editor seconds and gigabytes. The live view keeps pastes within it and says so.
    static constexpr qsizetype maxLength = 10000;
    // The typeface of the hand-lettered style.
    static constexpr const char* goofyFamily = "Comic Neue";

    QString text;
    LayerPtr lbox;
    std::shared_ptr<ShapeLayer> lpointer;
    LayerPtr ltshot;
    TextMode textMode = TextMode::Editor;
    double maxWidth = 300; // points, inset included
    double mouseDownTime = 0;
    bool nobg = false;
    bool sharpTip = false;
    Style style = Style::Pointy;
    double pPerc = 0.38;
    double pDist = 30;
    QString pSide = "b";
    bool initialized = false;
    // Bitmaps rendered so far (the halo follows moves of a text without box).
    int renderCount = 0;

    void redraw() override;
    void unselect() override;
    void select() override;
    void escEvent() override;
    QString getCursor(double x, double y) const override;
    void mouseDown(const CanvasEvent& event, double x, double y, int button) override;
    void mouseDrag(const CanvasEvent& event, double x, double y, int button) override;
    void mouseUp() override;
    void keyDown(const KeyEvt& key) override;
    void keyUp(const KeyEvt& key) override;
    bool isEmpty() const override;
    Rect getRect() const override;
    void remove() override;
    void changeSize(double by) override;
    std::optional<QString> getProperty(const QString& name) const override;
    void setProperty(const QString& name, const QString& value) override;
    QString dump() const override;
    bool load(const QString& json) override;
    QString textContent() const override { return text; }

    // Tab while editing: appends a blank and the given text to what is typed.
    void appendText(const QString& more);
    void beginEditing();
    void requestEndEditing();
    void endEditing();
    // Renders text into the bitmap; the box takes the rendered size with its left and top edges kept.
    void preRender();
    // After a move: a text without box is rendered again for the image now beneath it, at most every
    // 0.2 s (throttled, short texts) or 0.2 s after the last move (debounced, longer ones).
    void scheduleRerenderThrottled();
    void scheduleRerenderDebounced();
    void rerenderIfTransparent();
    bool rerenderPending() const { return tmrRender_.isActive(); }

    // (horizontal, vertical) inset of the text inside its box, points.
    QPointF textInsets() const;
    double fontSize() const;
    double lineHeight() const;
    QFont font() const;
    QColor textColor() const;
    // The text being typed (the live view's, or the text's own draft without a window).
    QString editorText() const;

    // The box of a text laid out at the current style: width and height in points (inset included).
    QSizeF boxSize(const QString& content) const;
    // The bitmap of box, halo and glyphs at scale pixels per point; bg is the colour beneath (transparent
    // for none). Null for a text without size.
    QImage renderImage(const QString& content, double scale, const QColor& bg) const;

    static void registerType();

private:
    void restyle();
    void showEditor();
    void placeEditor();
    void setEditorText(const QString& t);
    TextEditorView* editorView() const;
    QColor backgroundBeneath() const;
    QString draft_;
    bool unselecting_ = false;
    QTimer tmrRender_;
};
