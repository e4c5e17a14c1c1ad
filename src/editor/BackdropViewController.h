#pragma once
// The backdrop panel: the floating panel of the editor in which the user shapes the backdrop (the kind of
// background, the gradient's geometry, the aspect, padding, shadow, inset, both corner radii and the
// image blur; auto-crop, randomize, reverse, OK and reset). It keeps no backdrop state of its own: each
// control writes the document's backdrop record, rebuilds, reports and records undo; refreshControls()
// puts the record back into the controls.
#include "document/Backdrop.h"
#include "ui/CtrlHelper.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class CtrlFineSlider;
class CtrlTooltippedSegments;
class CtrlWrappedStack;
class EditorSession;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

class BackdropImages;

class BackdropViewController : public CtrlHelper {
    Q_OBJECT
public:
    explicit BackdropViewController(EditorSession& session, QWidget* parent = nullptr);

    // Kept for the swatches of the presets and the custom images.
    qint64 customImagesLimit = 6;
    QStringList imageLib;
    QString macPickerType = QStringLiteral("solid");

    CtrlFineSlider* sliderPadding = nullptr;
    CtrlFineSlider* sliderShadow = nullptr;
    CtrlFineSlider* sliderInset = nullptr;
    CtrlFineSlider* sliderOuterRadius = nullptr;
    CtrlFineSlider* sliderInnerRadius = nullptr;
    CtrlFineSlider* sliderBlur = nullptr;
    // Segments in this order: solid, gradient (and mesh), image.
    CtrlTooltippedSegments* tabMode = nullptr;
    // Items in this order: mesh, vertical, diagonal, radial; each item's data is its id.
    QComboBox* ddlGradientType = nullptr;
    QPushButton* btnRandomize = nullptr;
    QPushButton* btnReverse = nullptr;
    QPushButton* btnAutocrop = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnReset = nullptr;
    // A pull-down: its own text shows the current choice; each action's data is the preset's id.
    QPushButton* ddlAspect = nullptr;
    QMenu* aspectMenu = nullptr;
    // Where the swatches go: the gradient, solid and image grids inside their groups.
    CtrlWrappedStack* wsGradients = nullptr;
    QWidget* groupColormix = nullptr;
    QWidget* groupSolid = nullptr;
    CtrlWrappedStack* wsSolids = nullptr;
    QWidget* groupImage = nullptr;
    CtrlWrappedStack* wsImages = nullptr;
    // The user's own pictures in wsImages, listed in imageLib.
    BackdropImages* images = nullptr;
    // The custom gradient's editor and its two colour wells.
    QGroupBox* boxCustomGrad = nullptr;
    QPushButton* btnGradFrom = nullptr;
    QPushButton* btnGradTo = nullptr;

    // The entries of the aspect menu: id (what the backdrop's aspect takes), title, tooltip.
    struct AspectPreset {
        QString id, title, tip;
    };
    static const QList<AspectPreset>& aspectPresets();
    // The short text the closed aspect menu shows for a preset id ("youtube" → "Yt").
    static QString aspectLabel(const QString& id);

    // The slider positions for a record's values, and back.
    static double paddingToSlider(double padding);
    static double sliderToPadding(double v);
    static double insetToSlider(double inset);
    static double sliderToInset(double v);
    static double shadowToSlider(double intensity) { return 20 * intensity; }
    static double sliderToShadow(double v) { return v / 20; }
    static double radiusToSlider(double radius) { return radius / 2; }
    static double sliderToRadius(double v) { return 2 * v; }
    static double blurToSlider(double blur);
    static double sliderToBlur(double v) { return v > 0 ? v + 2 : v; }

    void refreshControls();

    // A dropped or chosen image file ("drop", "dialog") becomes the backdrop and a swatch.
    bool loadNewFile(const QString& file, const QString& method);

    void slidePadding(double v);
    void slideShadow(double v);
    void slideInset(double v);
    void slideOuterRadius(double v);
    void slideInnerRadius(double v);
    void slideBlur(double v);
    void tabPickMode(int segment);
    void pickGradientType(int index);
    void pickAspect(const QString& id);
    void clickAutocrop();
    void clickRandomize();
    void clickReverse();
    void clickOk();
    void clickReset();

Q_SIGNALS:
    // The swatches are to mark the record's preset again (after a refresh or a change of kind).
    void swatchesNeedFilling();
    // The panel was dismissed: the colour dialog the swatches opened goes too.
    void colorPanelCloseRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void enableInnerRadius();
    // Fits the zoom to the canvas with its frame and repaints at once.
    void refitNow();
    // While the panel is shown, the canvas fits the room left beside it whenever that room changes.
    void refitSoon();
    bool refitPending_ = false;
    void sliderEvent(const QString& name, double value);
    // A slider's move: the field takes the value, the light rebuild (refitted where the frame's size
    // follows the field), the event and a debounced undo snapshot.
    enum class Refit { No, Yes };
    void slide(double Backdrop::Config::*field, double value, const QString& event, Refit refit,
               const std::function<void()>& beforeRebuild = {});
    // The shared ending of the sliders: a debounced undo snapshot.
    void recordDebounced();

    EditorSession& session_;
    QLabel* labelBlur_ = nullptr;
};
