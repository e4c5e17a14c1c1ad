#pragma once
// The Advanced pane: the recognition language, eleven switches and the notification style. Each control
// writes its setting at once; a few also act at once (the editor's window level, the tray icon, the
// recogniser warm-up, asking for a save folder). The switches are read again each time the pane is shown.
#include <QWidget>

class PrefHost;
class QCheckBox;
class QComboBox;
class QToolButton;

class PrefAdvancedViewController : public QWidget {
    Q_OBJECT
public:
    // installedData: the recogniser's installed language data ("eng", "deu", …).
    PrefAdvancedViewController(PrefHost& host, const QStringList& installedData, QWidget* parent = nullptr);

    void refresh();

    QComboBox* ddlPrimaryOCR = nullptr;
    QCheckBox* cbRemoveBreaksOCR = nullptr;
    QCheckBox* cbAlwaysOnTop = nullptr;
    QCheckBox* cbReverseScroll = nullptr;
    QCheckBox* cbReverseAutoscroll = nullptr;
    QCheckBox* cbLargerWindow = nullptr;
    QCheckBox* cbEscCopy = nullptr;
    QCheckBox* cbEscSave = nullptr;
    QCheckBox* cbTelemetry = nullptr;
    QCheckBox* cbHideMenubar = nullptr;
    QCheckBox* cbHideSplash = nullptr;
    QComboBox* ddlNotificationType = nullptr;
    QCheckBox* cbDeeplinks = nullptr;
    QToolButton* btnHelpReverseAutoscroll = nullptr;
    QToolButton* btnHelpLargerWindow = nullptr;

    static constexpr const char* helpReverseAutoscrollText =
        "If you have a third-party app that reverses macOS scroll direction, this setting may help to make "
        "Scrolling Capture work.";
    static constexpr const char* helpLargerWindowText =
        "When selected, Area Capture will open the editor at 100% zoom when possible, and Fullscreen Capture "
        "will open the editor at 80% zoom.";

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updatePrimaryOCR();
    void updateAlwaysOnTop();
    void updateEscSave();
    void updateNotificationType();
    void updateDeeplinks();

    PrefHost& host_;
};
