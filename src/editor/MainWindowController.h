#pragma once
// The editor window: its title-bar row (tool strip, selection and export segments, crop button,
// information boxes), key handling for the editor, hiding instead of closing, and the canvas kept centred
// on the same image point while the window is resized.
#include "document/KeyEvt.h"
#include "editor/EditorSession.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <optional>

class Document;

class CtrlButton;
class CtrlDragOut;
class CtrlLogoSnake;
class CtrlToolbar;
class CtrlTooltippedSegments;
class QLabel;
class QKeyEvent;
class QPushButton;
class ViewController;

class MainWindowController : public QWidget {
    Q_OBJECT

    // Built before the window's widgets, which hold on to it; the document's view while the window lives.
    EditorSession session_;

public:
    struct Instrument {
        QString id;
        QString name;
        QString img;
    };

    // How long a hidden window keeps its pixel buffer for a quick next show.
    static constexpr int releaseStoreAfterMs = 3000;

    // The export segments' commands.
    enum class ExportAction { Copy, Save, Pin, Upload };
    Q_ENUM(ExportAction)
    // Tool strip items that are commands of other rooms.
    enum class ToolCommand { AddCapture, Backdrop };
    Q_ENUM(ToolCommand)
    // Why the window asks to be hidden: its close button, or at start-up (the welcome screen skipped, or a
    // launch at login, which leaves a shown preferences window alone).
    enum class HideReason { Closed, StartHidden, StartAtLogin };
    Q_ENUM(HideReason)

    // canAutoupdate: a newer build can be installed (the update button shows, the window stays up at launch).
    explicit MainWindowController(Document& doc, QWidget* parent = nullptr, bool canAutoupdate = false);
    ~MainWindowController() override;

    EditorSession& session() { return session_; }
    // Shows a new image of the document: the panels close, the document takes the image, the canvas view
    // takes its place, sizeWindow (when given) sizes the window, and the session fits the image into the
    // canvas (soft keeps the zoom at most 100 %). False, with nothing changed, for an empty image.
    bool loadImage(const QImage& image, bool soft, const std::function<void()>& sizeWindow = {});

    static const QList<Instrument>& instruments();
    static const QList<QPair<QString, QString>>& exportTools();
    // The strip's items for a toolbarOrder text: the crop item first, then the ordered ids, then the rest.
    static QList<Instrument> orderedInstruments(const QString& order);
    // The editor's key event for a Qt key event; none for keys the editor does not take.
    static std::optional<KeyEvt> keyEvt(const QKeyEvent& event);
    // The same from a virtual key code: both Shift keys become 56, both Command keys 54, with the flag as it
    // is after the change; the other modifier keys give none.
    static std::optional<KeyEvt> keyEvt(int code, bool down, quint32 modifiers, const QString& text);

    QString exportToolbarStamp;
    CtrlToolbar* toolbarInstruments = nullptr;
    CtrlTooltippedSegments* scExportButtons = nullptr;
    CtrlTooltippedSegments* scSelectionButtons = nullptr;
    CtrlButton* btnCrop = nullptr;
    CtrlDragOut* btnDragOut = nullptr;
    CtrlLogoSnake* logoSnake = nullptr; // the toolbar's logo; takes every key-down while its game is on
    CtrlButton* btnUpdate = nullptr; // hidden until a newer build can be installed
    QPushButton* clickableZoomBox = nullptr;
    QPushButton* sizeBox = nullptr;
    QPushButton* clickableColorBox = nullptr;
    QLabel* labelZoom = nullptr;
    QLabel* labelSize = nullptr;
    QLabel* labelSizeDescription = nullptr;
    QLabel* labelColor = nullptr;
    QWidget* boxColor = nullptr;
    QWidget* svToolbar = nullptr;
    ViewController* viewController = nullptr;
    QList<QString> exportIcons; // icon names of the export segments as built

    void setupExportButtons();
    void setupToolbar();
    void selectTool(const QString& title);
    void applyEditorMode(const QString& mode);
    void fitWindow();
    void updateColorBoxWidth();
    void exportSegmentClicked(int segment);
    void selectionSegmentClicked(int tag);
    void colorBoxClicked();
    void sizeBoxClicked();
    void zoomBoxClicked();
    void handleKeyDown(const KeyEvt& key);
    void showLabels();
    void showLabels(const EditorStatus::Labels& labels);
    void clickBtnUpdate();

Q_SIGNALS:
    void exportRequested(MainWindowController::ExportAction action);
    void toolCommandRequested(MainWindowController::ToolCommand command);
    // A selection segment (0 to 5) or the crop button (-1).
    void selectionActionRequested(int tag);
    void hideRequested(MainWindowController::HideReason reason);
    // The update button was clicked.
    void updateRequested();
    // The window has left full screen (delivered after the state change has settled).
    void exitedFullScreen();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    // A window activation passed on to the widgets inside without repainting the canvas.
    void passActivation(QWidget* widget, QEvent* event);
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildToolbarRow();
    void takeCanvasArea();
    void connectStatus();
    void launchVisibility(bool canAutoupdate);
    void keyUpEvent(QKeyEvent* event);
    // Hands a key-down to the logo's game while it is on; false when the game is off.
    bool gameTakesKey(QKeyEvent* event);
    // Shows the toolbar's logo where it leaves the tool strip room for all of its tools.
    void placeLogo();
    // The pointer's place over the canvas as a move reports it.
    void readPointer();
    // Lets the window's pixel buffer go while the window is hidden.
    void releaseStore();
    int colorBoxWidth_ = 102;
    QTimer releaseStoreTimer_;
};
