#pragma once
// The backdrop panel's background swatches: the gradient and solid grids built from the preset tables,
// the mark on the swatch of the current configuration, what a click on a swatch does to the backdrop,
// the user's own gradient (a box with two colour wells) and own colour, both edited in the one shared
// colour panel and kept in three settings.
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class CtrlRadioImage;
class Document;
class QAbstractButton;
class QColorDialog;
class QPushButton;
class QWidget;
class SwatchRows;

class BackdropSwatches : public QObject {
    Q_OBJECT
public:
    // The grids and the box are made as children of `panel`; the panel places them.
    BackdropSwatches(Document& doc, QWidget* panel);
    ~BackdropSwatches() override;

    static constexpr qint64 kMoreTag = 888;

    CtrlRadioImage* customColorSwatch = nullptr;
    CtrlRadioImage* customGradSwatch = nullptr;
    // What the colour panel edits: "solid", "gradFrom" or "gradTo".
    QString macPickerType = QStringLiteral("solid");
    QList<QJsonObject> gradTemplates;
    QList<QJsonObject> solidTemplates;
    // The image swatches' entries by tag; the image grid fills it.
    QStringList imageLib;

    SwatchRows* wsGradients = nullptr;
    SwatchRows* wsSolids = nullptr;
    SwatchRows* wsImages = nullptr;
    QWidget* boxCustomGrad = nullptr;
    QPushButton* btnGradFrom = nullptr;
    QPushButton* btnGradTo = nullptr;
    QPushButton* btnCustomGradOk = nullptr;

    // The panel's controls that fillSwatches shows, hides and enables; any may be absent.
    QWidget* groupColormix = nullptr;
    QWidget* groupSolid = nullptr;
    QWidget* groupImage = nullptr;
    QAbstractButton* btnRandomize = nullptr;
    // The label of the selected background tab and the title of the selected gradient type. Without
    // them the tab follows the configuration's mode and the type is the mesh.
    std::function<QString()> tabLabel;
    std::function<QString()> gradientTypeTitle;
    // The editor window the colour panel opens beside.
    std::function<QWidget*()> editorWindow;

    void buildSwatches();
    CtrlRadioImage* makeMoreButton(void (BackdropSwatches::*action)(QAbstractButton*));
    void fillSwatches();
    bool isCurrentTemplate(const QJsonObject& preset) const;
    // grid: "gradients", "solids" or "images".
    void selectSwatch(const QString& grid, qint64 tag, bool ignoreTag, QAbstractButton* swatch = nullptr);

    void onGradientClick(QAbstractButton* sender);
    void onSolidClick(QAbstractButton* sender);
    void clickGradFrom();
    void clickGradTo();
    void clickCustomGradOk();
    void closeCustomGradBox();

    void openColorPanel(const QString& color);
    void macColorPicked(QObject* sender);
    void applyCustomColor(const QString& hex);
    void applyCustomGradient();
    // After undo and redo: a restored custom configuration goes back into the settings and the swatches.
    void updateCustomGradSwatch();

    // The one colour panel of the program, made on first use; closing it is the panel's OK and reset.
    static QColorDialog* colorPanel();
    static void closeColorPanel();
    // A colour text as a colour (a missing number sign is fine; unreadable text is black).
    static QColor colorOf(const QString& text);

private:
    static QString swatchTip(const QString& name);
    void paintWells();
    SwatchRows* grid(const QString& name) const;

    Document& doc_;
    QWidget* panel_;
};
