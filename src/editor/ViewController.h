#pragma once
// The editor window's content: the welcome screen until the first screenshot, the canvas view, the
// tool-options bar and the floating helper panels (zoom, pixel size and resize, colour format, ruler help,
// tooltip).
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <optional>

class BackdropViewController;
class CtrlHelper;
class EditorSession;
class CtrlTooltippedSegments;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class OptionsBar;
class ShotView;

class ViewController : public QWidget {
    Q_OBJECT
public:
    ViewController(EditorSession& session, QWidget* parent);
    ~ViewController() override;

    QWidget* introView = nullptr;
    ShotView* shotView = nullptr;
    QPushButton* btnStartup = nullptr;
    QPushButton* btnSetupHotkeys = nullptr;
    CtrlHelper* svEditor = nullptr;
    // The tool-options bar inside svEditor.
    OptionsBar* optionsBar = nullptr;
    QLabel* labelZoom = nullptr;
    CtrlHelper* ctrlHelperZoom = nullptr;
    CtrlHelper* ctrlHelperPixels = nullptr;
    CtrlHelper* ctrlHelperColor = nullptr;
    CtrlHelper* ctrlHelperTooltip = nullptr;
    CtrlHelper* ctrlHelperHelp = nullptr;
    // The backdrop panel; backdropView is the same widget as the panel it shows.
    BackdropViewController* backdropViewController = nullptr;
    CtrlHelper* backdropView = nullptr;
    QLabel* labelTooltip = nullptr;
    QLabel* labelTooltipKey = nullptr;
    QComboBox* ddlColorFormat = nullptr;
    QCheckBox* swPixelsPoints = nullptr;
    QLineEdit* txtWidth = nullptr;
    QLineEdit* txtHeight = nullptr;
    CtrlTooltippedSegments* scSizes = nullptr;
    QPushButton* btnResize = nullptr;

    // The loader calls this once it installed a new screenshot: the canvas view becomes the parent of the
    // layer stack, the welcome screen goes and the canvas area is the view's size as it is now.
    void imgLoaded(const QImage& image);

    void showTooltip(const QString& text, int x);
    bool isAnyHelperVisible() const;
    bool hideHelpers();
    void ensureMinimumWindowSize();
    // After an undo or redo: a visible panel shows the restored record; a backdrop gone off takes the
    // panel with it.
    void refreshBackdropPanel();

    // Zoom panel.
    void clickZoomIn();
    void clickZoomOut();
    void clickZoomPercentage();

    // Resize panel.
    void fillResizeFields();
    void syncResizeFields(QLineEdit* sender);
    void selectSize(int segment);
    void syncSizePresets(qint64 width);
    void clickResize();
    void changeRealPixels();
    void changeColorFormat(int index);

    void muteOptionsBarSoon();

    // Fill factors of the six size presets, and the factors that recognise the current width.
    static constexpr double kSizeFill[6] = {0.25, 0.33333333333, 0.5, 1, 2, 4};
    static constexpr double kSizeRecognise[6] = {0.25, 0.333333333333333, 0.5, 1, 2, 4};
    // Largest side and pixel count a resize may produce (1 GiB of 32-bit pixels).
    static constexpr qint64 kMaxSide = 22000;
    static constexpr qint64 kMaxPixels = qint64(1) << 28;
    // Why a resize to w × h is refused (the notice's message), or nothing when it may go ahead.
    static std::optional<QString> resizeRefusal(qint64 w, qint64 h);

    // Each appearance reports the time from the full-screen hotkey to the editor, once per press.
    void viewDidAppear();

Q_SIGNALS:
    // The resize panel asks for the composed image scaled to this size (pixels) to become the screenshot,
    // keeping the opened file and the metadata. Sizes are checked first (resizeRefusal); an unchanged
    // width asks nothing.
    void resizeRequested(QSize size);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The ruler's help goes with the first key of this window that is not a ruler key.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildIntro();
    void buildHelpers();
    void embedBackdropController();
    void placeHelpers();
    EditorSession& session_;
    bool syncing_ = false;
};
