#pragma once
// The General pane: the background of window captures, how and where captures are saved, the limits of
// scrolling capture, launch at login and what a capture does by default. Every control writes its setting
// at once through the typed setter; the pane keeps no copy and shows the stored values each time it is
// shown.
#include <QWidget>

class CtrlRadioImage;
class PrefHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;

class PrefViewController : public QWidget {
    Q_OBJECT
public:
    explicit PrefViewController(PrefHost& host, QWidget* parent = nullptr);

    void refresh();

    // Tags 1 to 4 tell the background swatches apart.
    CtrlRadioImage* riWallpaper = nullptr;
    CtrlRadioImage* riTransparent = nullptr;
    CtrlRadioImage* riSolid = nullptr;
    CtrlRadioImage* riTrimmed = nullptr;
    QLineEdit* tfSolidColor = nullptr;
    QLabel* labelSolidColor = nullptr;
    QRadioButton* rbSaveFormatPNG = nullptr;
    QRadioButton* rbSaveFormatAuto = nullptr;
    QCheckBox* cbDownscale = nullptr;
    QLineEdit* tfScrollingMax = nullptr;
    QSlider* slScrollingSpeed = nullptr;
    QCheckBox* cbLunchAtStartup = nullptr;
    QPushButton* btnSaveFolder = nullptr;
    QRadioButton* rbAreaEditor = nullptr;
    QRadioButton* rbAreaPreview = nullptr;
    QComboBox* ddlThumbnailClosing = nullptr;
    QCheckBox* cbAfterGrabShow = nullptr;
    QCheckBox* cbAfterGrabCopy = nullptr;
    QCheckBox* cbAfterGrabSave = nullptr;
    QToolButton* btnHelpSaveFormat = nullptr;
    QToolButton* btnHelpWindowBG = nullptr;

    static constexpr const char* helpSaveFormatText =
        "Automatic mode optimizes size and quality based on the image content. If the screenshot has "
        "gradients, noise or photographs, it'll be saved as Jpeg. If the screenshot contains text and flat "
        "colors, it will be saved as PNG.";
    static constexpr const char* helpWindowBGText =
        "Setting applies to the shadow of the window captured via Active Window Capture or Any Window "
        "Capture. It does not affect Area Capture or Fullscreen screenshots.";

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void riWinBackground(CtrlRadioImage* sender);
    void updateSolidColor();
    void clickSaveFolder();
    void updateScrollingMax();
    void updateAfterGrabShow();
    void updateAfterGrabCopy();
    void updateAfterGrabSave();
    void changeAreaCropBehavior();

    PrefHost& host_;
    QString saveFolderTitle_;
};
