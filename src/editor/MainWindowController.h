#pragma once
// The editor window: its title-bar row (tool strip, selection and export segments, crop button,
// information boxes), key handling for the editor, hiding instead of closing, and the canvas kept centred
// on the same image point while the window is resized.
#include "document/KeyEvt.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class CtrlButton;
class CtrlToolbar;
class CtrlTooltippedSegments;
class QLabel;
class QKeyEvent;
class QPushButton;
class ViewController;

class MainWindowController : public QWidget {
    Q_OBJECT
public:
    struct Instrument {
        QString id;
        QString name;
        QString img;
    };

    explicit MainWindowController(QWidget* parent = nullptr);
    ~MainWindowController() override;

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

    // Export and selection actions of the command hub, by word ("copy", "save", "pin", "upload") and by
    // selection tag; installed by whoever owns those commands.
    std::function<void(const QString& word)> exportAction;
    std::function<void(int tag)> selectionAction;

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

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildToolbarRow();
    void installStatusReceivers();
    void launchVisibility();
    void keyUpEvent(QKeyEvent* event);
    int colorBoxWidth_ = 102;
};
