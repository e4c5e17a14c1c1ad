#pragma once
// The tool-options bar: the controls of the active annotation's kind (size, colour, and the segments and
// buttons of its other options). Every refresh reads the active object's values by property key, every
// change goes back through ObjectHandlers::setProperty as (key, code text); the bar keeps no state of
// its own. The size slider and the colour dialog send many values per drag and record one undo entry.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class ColorPicker;
class CtrlColorButton;
class CtrlHelper;
class CtrlTooltippedSegments;
class EditorSession;
class QCheckBox;
class QPushButton;
class QSlider;
class QTimer;

class OptionsBar : public QWidget {
    Q_OBJECT
public:
    // Lies in panel, which it shows while it has controls for the kind.
    OptionsBar(EditorSession& session, CtrlHelper* panel);
    ~OptionsBar() override;

    QSlider* sliderSize = nullptr;
    CtrlTooltippedSegments* scLineType = nullptr;
    CtrlTooltippedSegments* scArrowType = nullptr;
    QPushButton* btnArrowStyle = nullptr;
    CtrlTooltippedSegments* scConcealType = nullptr;
    CtrlColorButton* btnColor = nullptr;
    CtrlTooltippedSegments* scRulerPixels = nullptr;
    QCheckBox* btnTransparency = nullptr;
    QPushButton* btnGIF = nullptr;
    CtrlTooltippedSegments* scFill = nullptr;
    CtrlTooltippedSegments* scShape = nullptr;
    CtrlTooltippedSegments* scText = nullptr;
    CtrlTooltippedSegments* scShapeCorrection = nullptr;
    QPushButton* btnUnselect = nullptr;
    std::unique_ptr<ColorPicker> colorPicker;

    // The code texts of a segmented control, one per segment in order.
    struct SegCodes {
        const char* key;
        QStringList codes;
    };
    static const SegCodes lineType, arrowType, concealType, rulerPixels, fill, shape, text, correction;

    void updateToolOptions(const QString& type);
    // Sizes each shown control to its texts, wraps what does not fit the canvas onto further rows, and
    // places the panel at the canvas's top right corner. Called after every refresh and canvas resize.
    void relayout();
    // Every control of the bar, in bar order.
    const QList<QWidget*>& controls() const { return controls_; }
    void showSegValue(CtrlTooltippedSegments* view, const SegCodes& codes);
    void setSegValue(CtrlTooltippedSegments* view, const SegCodes& codes);

    void editorSetSize(bool dragging);
    void editorChangeArrowStyle();
    void editorSetTransparency();
    void editorGIF();
    void editorUnselect();
    // Opens the colour picker at the colour button; direct (Ctrl or Alt held) goes to the colour dialog.
    void editorPickColor(bool direct);
    void applyPickedColor(const QColor& color, bool continuous);

    // Dims the bar when a drag lasts longer than 0.3 s.
    void muteOptionsBarSoon();

private:
    std::optional<QString> activeValue(const QString& key) const;
    QString activeType() const;
    void flushRepaint();
    CtrlTooltippedSegments* segments(const QStringList& labels, const SegCodes& codes);
    static QSize controlSize(QWidget* w);
    static constexpr int kPanelInset = 4, kMarginX = 8, kMarginY = 4, kSpacing = 6;
    QList<QWidget*> controls_;
    EditorSession& session_;
    QPointer<CtrlHelper> panel_;
    QTimer* muteTimer_ = nullptr;
};
