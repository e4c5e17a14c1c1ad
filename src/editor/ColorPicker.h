#pragma once
// The colour popover of the options bar: eight swatches over a "Custom" button that opens the colour
// dialog. The fourth swatch is the custom colour of its consumer (one for highlighters, one for every
// other kind), which the dialog updates as the user drags in it. The picked colour goes to the callback;
// continuous is true for the dialog's values, which arrive many per drag.
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class CtrlColorButton;
class QColorDialog;
class QPushButton;

class ColorPicker : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QColor& color, bool continuous)>;

    explicit ColorPicker(QWidget* window);
    ~ColorPicker() override;

    static const QStringList& presets();

    // The popover and its controls, built once.
    QWidget* popover = nullptr;
    QPushButton* btnCustom = nullptr;
    QList<CtrlColorButton*> swatches;
    QString colorConsumer;

    void setPalette(const QStringList& palette, const QString& consumer);
    // Shows the popover under the launcher, or goes straight to the colour dialog when direct is set.
    void show(CtrlColorButton* launcher, const QString& consumer, bool direct, Callback callback);
    void pick(CtrlColorButton* swatch);
    void openCustomColor();
    QColorDialog* colorDialog();
    // A colour of the dialog: the launcher shows it, the consumer's custom colour keeps it, the callback gets
    // it.
    void colorPanelChanged(const QColor& color);

    // The custom colour setting of a consumer and its default.
    static QString customColor(const QString& consumer);
    static void setCustomColor(const QString& consumer, const QString& hex);

private:
    void buildSwatches();
    QPointer<QWidget> window_;
    QPointer<CtrlColorButton> launcher_;
    QPointer<QColorDialog> dialog_;
    Callback callback_;
};
