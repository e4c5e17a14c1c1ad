#pragma once
// The backdrop panel's background swatches: the gradient and solid grids built from the preset tables,
// the mark on the swatch of the current configuration, what a click on a swatch does to the backdrop,
// the user's own gradient (a box with two colour wells) and own colour, both edited in the one shared
// colour panel and kept in three settings.
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

class BackdropViewController;
class CtrlRadioImage;
class CtrlWrappedStack;
class Document;
class QAbstractButton;
class QColorDialog;
class QPushButton;
class QWidget;

class BackdropSwatches : public QObject {
    Q_OBJECT
public:
    // Fills the panel's grids and custom-gradient box and answers its requests to mark the current
    // swatch and to close the colour panel.
    BackdropSwatches(Document& doc, BackdropViewController& panel);
    ~BackdropSwatches() override;

    static constexpr qint64 kMoreTag = 888;

    CtrlRadioImage* customColorSwatch = nullptr;
    CtrlRadioImage* customGradSwatch = nullptr;
    QList<QJsonObject> gradTemplates;
    QList<QJsonObject> solidTemplates;
    // The OK button this adds to the panel's custom-gradient box.
    QPushButton* btnCustomGradOk = nullptr;

    void buildSwatches();
    CtrlRadioImage* makeMoreButton(void (BackdropSwatches::*action)(QAbstractButton*));
    // The look of every grid's "more" button, tagged kMoreTag; the caller connects its click.
    static CtrlRadioImage* moreButton(QWidget* parent = nullptr);
    void fillSwatches();
    bool isCurrentTemplate(const QJsonObject& preset) const;
    // grid: "gradients", "solids" or "images".
    void selectSwatch(const QString& grid, qint64 tag, bool ignoreTag, QAbstractButton* swatch = nullptr);
    // Marks, in one grid, the swatches with the tag (unless ignoreTag) and `swatch`; unmarks the rest.
    static void markSwatches(CtrlWrappedStack* grid, qint64 tag, bool ignoreTag, QAbstractButton* swatch = nullptr);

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
    // Where the colour panel opens: 10 points right of the editor window and 73 below its top, moved
    // onto the screen where it would stick out.
    static QPoint colorPanelPosition(const QRect& window, const QSize& panel, const QRect& screen);
    // A colour text as a colour (a missing number sign is fine; unreadable text is black).
    static QColor colorOf(const QString& text);

private:
    static QString swatchTip(const QString& name);
    void paintWells();
    CtrlWrappedStack* grid(const QString& name) const;
    static void setSubHeight(CtrlWrappedStack* grid, double h);

    Document& doc_;
    BackdropViewController& panel_;
};
