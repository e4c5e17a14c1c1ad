/*
 * Builds the form, wires its controls to Settings setters or to the host, and fills them from the
 * stored values in refresh(). A user's action runs a handler that writes the setting; where other
 * controls depend on it, the handler updates them or calls refresh(). Apart from the slider's, the
 * signals used are ones that setChecked(), setText() and setCurrentIndex() don't send, so
 * refresh() can set controls without writing settings back. The three after-capture handlers work
 * together so that show, copy and save are not all left off. Choosing a save folder and launch at
 * login go through host_.
 */
#include "preferences/PrefViewController.h"

#include "core/Settings.h"
#include "core/Str.h"
#include "platform/LaunchAtLogin.h"
#include "preferences/PrefHost.h"
#include "preferences/PrefWidgets.h"
#include "ui/CtrlRadioImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Side of a swatch button in pixels. The pictures and the icon size are 8 less, so 48.
constexpr int kSwatch = 56;

// The cleaning of a typed colour: no "#", upper case, spaces and tabs trimmed at the ends (not line breaks).
QString cleanedHex(const QString& text) {
    QString t = text;
    t.remove('#');
    t = t.toUpper();
    // b and e close in on the text between the blanks. Comparing them in both loops stops the scan
    // on text that is all blanks, where the result is empty. " #a0b1c2" becomes " A0B1C2" above
    // and "A0B1C2" here.
    qsizetype b = 0, e = t.size();
    while (b < e && (t[b] == ' ' || t[b] == '\t'))
        ++b;
    while (e > b && (t[e - 1] == ' ' || t[e - 1] == '\t'))
        --e;
    return t.mid(b, e - b);
}

// Accepts upper case only: "a0b1c2" fails, so both callers convert the text first. The expression
// is static, so it is built once and not on each call.
bool isHex6(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^[A-F0-9]{6}$"));
    return re.match(t).hasMatch();
}

// The swatch colour of a stored text: opaque black for anything that is not six hexadecimal digits.
QColor swatchColor(const QString& stored) {
    QString t = stored;
    // Dropping the "#" here and adding it back below lets "404448" and "#404448" give the same
    // colour.
    t.remove('#');
    t = t.toUpper().trimmed();
    if (!isHex6(t)) return QColor(Qt::black);
    const QColor c(QStringLiteral("#") + t);
    return c.isValid() ? c : QColor::fromRgbF(0.96f, 0.28f, 0.14f, 1);
}

// Small pictures for the swatches that are no plain colour.
QIcon checkerIcon() {
    QPixmap pm(kSwatch - 8, kSwatch - 8);
    QPainter p(&pm);
    // Eight squares of 6 pixels each way cover all 48 pixels, which matters because a new pixmap
    // starts with undefined content. x and y are multiples of 6, so (x + y) / 6 counts squares:
    // 6,0 gives 1 and is grey, 6,6 gives 2 and is white.
    for (int y = 0; y < pm.height(); y += 6)
        for (int x = 0; x < pm.width(); x += 6)
            p.fillRect(x, y, 6, 6, ((x + y) / 6) % 2 ? QColor(0xcc, 0xcc, 0xcc) : Qt::white);
    p.fillRect(pm.rect().adjusted(10, 12, -10, -10), QColor(0x60, 0x68, 0x70));
    return QIcon(pm);
}

QIcon shotIcon(bool withShadow) {
    QPixmap pm(kSwatch - 8, kSwatch - 8);
    // A new pixmap's content is undefined, so it is cleared first; what is not painted below stays
    // see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (withShadow) p.fillRect(pm.rect().adjusted(9, 13, -7, -7), QColor(0, 0, 0, 60));
    p.fillRect(pm.rect().adjusted(8, 10, -10, -10), QColor(0x60, 0x68, 0x70));
    return QIcon(pm);
}

// Returns a new box holding the swatch above its label. Adding the swatch to the box's layout
// makes the box its parent, so the four swatches are not siblings and Qt's auto-exclusivity, which
// works among siblings, can't link them; refresh() sets each one's check mark instead.
QWidget* swatchWithLabel(CtrlRadioImage* swatch, const QString& label, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addWidget(swatch, 0, Qt::AlignHCenter);
    auto* text = new QLabel(label, box);
    text->setAlignment(Qt::AlignHCenter);
    l->addWidget(text);
    return box;
}

} // namespace

// The host is kept by reference and used by later clicks, so it must outlive the pane.
PrefViewController::PrefViewController(PrefHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    auto* form = new QFormLayout(this);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setContentsMargins(20, 16, 20, 16);
    form->setVerticalSpacing(10);

    // Window background
    auto* bg = new QWidget(this);
    auto* bgRow = new QHBoxLayout(bg);
    bgRow->setContentsMargins(0, 0, 0, 0);
    auto swatch = [&](CtrlRadioImage*& out, int tag, const QString& label, const QString& tip) {
        out = new CtrlRadioImage(bg);
        out->setFixedSize(kSwatch, kSwatch);
        out->setIconSize(QSize(kSwatch - 8, kSwatch - 8));
        out->setProperty("tag", tag);
        out->setToolTip(tip);
        // out is a reference to one of the pointer members; the click handler needs the button
        // itself, so it captures this copy of the pointer.
        CtrlRadioImage* self = out;
        connect(out, &QAbstractButton::clicked, this, [this, self] { riWinBackground(self); });
        bgRow->addWidget(swatchWithLabel(out, label, bg));
    };
    // The tags must keep the order of the values table in riWinBackground(), which is indexed by
    // tag - 1.
    swatch(riWallpaper, 1, tr("Wallpaper"), tr("Put the desktop picture behind the window"));
    swatch(riTransparent, 2, tr("Transparent"), tr("Keep the window's shadow on a transparent background"));
    swatch(riSolid, 3, tr("Solid"), tr("Fill the background with a colour"));
    swatch(riTrimmed, 4, tr("Trimmed"), tr("Cut the shadow off"));
    riWallpaper->gradColors = {QColor(0x3a, 0x6e, 0xd8), QColor(0xe0, 0x7a, 0xb8)};
    riWallpaper->setIcon(shotIcon(false));
    riTransparent->setIcon(checkerIcon());
    riTrimmed->backgroundColor = QColor(Qt::white);
    riTrimmed->setIcon(shotIcon(false));
    btnHelpWindowBG = PrefWidgets::helpButton(bg, helpWindowBGText, "WindowBG");
    bgRow->addWidget(btnHelpWindowBG, 0, Qt::AlignTop);
    bgRow->addStretch();
    form->addRow(tr("Window background:"), bg);

    // The field and the label share this row, and refresh() hides one of them: the field shows
    // while Solid is chosen, the label otherwise.
    auto* colorRow = new QWidget(this);
    auto* colorLayout = new QHBoxLayout(colorRow);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    tfSolidColor = new QLineEdit(colorRow);
    tfSolidColor->setFixedWidth(fontMetrics().horizontalAdvance("#MMMMMM") + 20);
    tfSolidColor->setToolTip(tr("The colour as six hexadecimal digits, for example #404448"));
    connect(tfSolidColor, &QLineEdit::editingFinished, this, &PrefViewController::updateSolidColor);
    labelSolidColor = new QLabel(tr("Choose Solid to pick a colour"), colorRow);
    labelSolidColor->setEnabled(false);
    colorLayout->addWidget(tfSolidColor);
    colorLayout->addWidget(labelSolidColor);
    colorLayout->addStretch();
    form->addRow(tr("Solid colour:"), colorRow);

    // Saving
    auto* format = new QWidget(this);
    auto* formatRow = new QHBoxLayout(format);
    formatRow->setContentsMargins(0, 0, 0, 0);
    // The two buttons have format as their parent, and the area buttons further down have their
    // own, so each pair excludes only its own partner.
    rbSaveFormatAuto = new QRadioButton(tr("Auto (JPEG or PNG)"), format);
    rbSaveFormatPNG = new QRadioButton(tr("PNG"), format);
    rbSaveFormatAuto->setToolTip(tr("JPEG for photographs and gradients, PNG for text and flat colours"));
    rbSaveFormatPNG->setToolTip(tr("Always save PNG files"));
    for (QRadioButton* b : {rbSaveFormatAuto, rbSaveFormatPNG}) {
        formatRow->addWidget(b);
        // One handler serves both buttons. By the time clicked is sent the check marks have
        // changed, so looking at the Auto button alone tells which of the two was chosen.
        connect(b, &QRadioButton::clicked, this, [this] {
            Settings::shared().setSaveFormat(rbSaveFormatAuto->isChecked() ? Choice::SaveFormat::Auto
                                                                           : Choice::SaveFormat::Png);
        });
    }
    btnHelpSaveFormat = PrefWidgets::helpButton(format, helpSaveFormatText, "SaveFormat");
    formatRow->addWidget(btnHelpSaveFormat);
    formatRow->addStretch();
    form->addRow(tr("Save format:"), format);

    cbDownscale = new QCheckBox(tr("Save at half size"), this);
    cbDownscale->setToolTip(tr("Saved images are scaled down to half their width and height"));
    connect(cbDownscale, &QCheckBox::clicked, this,
            [this] { Settings::shared().setDownscaleOnSave(cbDownscale->isChecked()); });
    form->addRow(QString(), cbDownscale);

    btnSaveFolder = new QPushButton(tr("Choose…"), this);
    saveFolderTitle_ = btnSaveFolder->text();
    btnSaveFolder->setToolTip(tr("The folder screenshots are saved in"));
    btnSaveFolder->setMaximumWidth(420);
    connect(btnSaveFolder, &QPushButton::clicked, this, &PrefViewController::clickSaveFolder);
    form->addRow(tr("Save folder:"), btnSaveFolder);

    // Scrolling capture
    tfScrollingMax = new QLineEdit(this);
    tfScrollingMax->setFixedWidth(fontMetrics().horizontalAdvance("4000000") + 20);
    tfScrollingMax->setToolTip(tr("The largest height of a scrolling capture, 10 to 400000 pixels"));
    connect(tfScrollingMax, &QLineEdit::editingFinished, this, &PrefViewController::updateScrollingMax);
    auto* maxRow = new QWidget(this);
    auto* maxLayout = new QHBoxLayout(maxRow);
    maxLayout->setContentsMargins(0, 0, 0, 0);
    maxLayout->addWidget(tfScrollingMax);
    maxLayout->addWidget(new QLabel(tr("pixels"), maxRow));
    maxLayout->addStretch();
    form->addRow(tr("Scrolling height limit:"), maxRow);

    slScrollingSpeed = new QSlider(Qt::Horizontal, this);
    // Four steps, 0 to 3, stored as they are.
    slScrollingSpeed->setRange(0, 3);
    slScrollingSpeed->setPageStep(1);
    slScrollingSpeed->setTickPosition(QSlider::TicksBelow);
    slScrollingSpeed->setTickInterval(1);
    slScrollingSpeed->setFixedWidth(160);
    slScrollingSpeed->setToolTip(tr("How fast scrolling capture scrolls"));
    // valueChanged is also sent when code moves the slider, unlike clicked on the boxes, so
    // refresh() blocks the signals around its setValue(). The comparison skips a write when the
    // stored speed is already the slider's.
    connect(slScrollingSpeed, &QSlider::valueChanged, this, [this](int v) {
        if (Settings::shared().scrollingSpeed() != v) Settings::shared().setScrollingSpeed(v);
    });
    form->addRow(tr("Scrolling speed:"), slScrollingSpeed);

    cbLunchAtStartup = new QCheckBox(tr("Launch at login"), this);
    cbLunchAtStartup->setToolTip(tr("Start Glimra when you log in"));
    // No setting is written here and the box's state isn't passed on: the host carries out the
    // change, and refresh() reads the result from LaunchAtLogin.
    connect(cbLunchAtStartup, &QCheckBox::clicked, this, [this] { host_.launchAtStartup(); });
    form->addRow(tr("Startup:"), cbLunchAtStartup);

    // After a capture
    auto* after = new QWidget(this);
    auto* afterRow = new QHBoxLayout(after);
    afterRow->setContentsMargins(0, 0, 0, 0);
    cbAfterGrabShow = new QCheckBox(tr("Show"), after);
    cbAfterGrabCopy = new QCheckBox(tr("Copy"), after);
    cbAfterGrabSave = new QCheckBox(tr("Save"), after);
    cbAfterGrabShow->setToolTip(tr("Show the capture in the editor or the preview"));
    cbAfterGrabCopy->setToolTip(tr("Copy the capture to the clipboard"));
    cbAfterGrabSave->setToolTip(tr("Save the capture into the save folder"));
    // These are on clicked rather than toggled because the handlers may call refresh(), which sets
    // the same boxes; with toggled that would run the handlers again.
    connect(cbAfterGrabShow, &QCheckBox::clicked, this, &PrefViewController::updateAfterGrabShow);
    connect(cbAfterGrabCopy, &QCheckBox::clicked, this, &PrefViewController::updateAfterGrabCopy);
    connect(cbAfterGrabSave, &QCheckBox::clicked, this, &PrefViewController::updateAfterGrabSave);
    for (QCheckBox* b : {cbAfterGrabShow, cbAfterGrabCopy, cbAfterGrabSave})
        afterRow->addWidget(b);
    afterRow->addStretch();
    form->addRow(tr("After capture:"), after);

    auto* area = new QWidget(this);
    auto* areaRow = new QHBoxLayout(area);
    areaRow->setContentsMargins(0, 0, 0, 0);
    rbAreaEditor = new QRadioButton(tr("Open the editor"), area);
    rbAreaPreview = new QRadioButton(tr("Show a preview"), area);
    rbAreaEditor->setToolTip(tr("An area capture opens in the editor"));
    rbAreaPreview->setToolTip(tr("An area capture shows a small preview thumbnail"));
    connect(rbAreaEditor, &QRadioButton::clicked, this, &PrefViewController::changeAreaCropBehavior);
    connect(rbAreaPreview, &QRadioButton::clicked, this, &PrefViewController::changeAreaCropBehavior);
    areaRow->addWidget(rbAreaEditor);
    areaRow->addWidget(rbAreaPreview);
    areaRow->addStretch();
    form->addRow(tr("Area capture:"), area);

    ddlThumbnailClosing = new QComboBox(this);
    ddlThumbnailClosing->addItems({tr("Close by itself"), tr("Stay until dismissed")});
    ddlThumbnailClosing->setToolTip(tr("Whether the preview thumbnail closes by itself"));
    // activated is sent for a user's choice, not for the setCurrentIndex() in refresh(). Index 0
    // stands for Auto here and there, so the item order above must stay in step with both.
    connect(ddlThumbnailClosing, &QComboBox::activated, this, [](int index) {
        Settings::shared().setThumbnailClosing(index == 0 ? Choice::ThumbnailClosing::Auto
                                                          : Choice::ThumbnailClosing::Manual);
    });
    form->addRow(tr("Preview thumbnail:"), ddlThumbnailClosing);

    // Last, because refresh() touches the controls created above and would meet null pointers any
    // earlier.
    refresh();
}

// The stack shows a page when its tab is selected, so this runs on a change of tab as well as when
// the window opens.
void PrefViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// Must happen before the next showEvent(), whose refresh() puts the stored limit back into the
// field and would drop the typed one.
void PrefViewController::hideEvent(QHideEvent* event) {
    // A typed but unconfirmed limit is kept.
    updateScrollingMax();
    QWidget::hideEvent(event);
}

// Copies the stored values into the controls. The swatches come first because the visibility of
// the colour field and its label is taken from riSolid's new state.
void PrefViewController::refresh() {
    Settings& s = Settings::shared();
    // At most one of the four comparisons holds, so a stored value that matches none of them
    // leaves the swatches all unchecked.
    const QString shadow = s.windowShadow();
    riWallpaper->setChecked(shadow == "wallpaper");
    riTransparent->setChecked(shadow == "transparent");
    riSolid->setChecked(shadow == "solid");
    riTrimmed->setChecked(shadow == "trimmed");
    tfSolidColor->setHidden(!riSolid->isChecked());
    labelSolidColor->setHidden(riSolid->isChecked());
    const QString solid = s.windowSolidColor();
    tfSolidColor->setText(solid);
    riSolid->backgroundColor = swatchColor(solid);
    riSolid->updateLayers();
    riSolid->update();

    const QString folder = s.defaultFolder();
    if (!folder.isEmpty()) btnSaveFolder->setText(folder);
    // The button is at most 420 pixels wide and may not fit a long path, so the tooltip carries
    // the folder in full.
    btnSaveFolder->setToolTip(folder.isEmpty() ? tr("The folder screenshots are saved in") : folder);

    const Choice::SaveFormat format = s.saveFormat();
    PrefWidgets::setRadio(rbSaveFormatPNG, format == Choice::SaveFormat::Png);
    PrefWidgets::setRadio(rbSaveFormatAuto, format == Choice::SaveFormat::Auto);

    cbDownscale->setChecked(s.downscaleOnSave());
    tfScrollingMax->setText(QString::number(s.scrollingMax()));
    {
        // The slider limits a value to its range, 0 to 3. With its signals on, a stored 7 would be
        // shown as 3 and then written back as 3; blocked, the stored value stays as it is.
        const QSignalBlocker block(slScrollingSpeed);
        slScrollingSpeed->setValue(int(s.scrollingSpeed()));
    }
    cbLunchAtStartup->setChecked(LaunchAtLogin::isEnabled());

    const bool preview = s.areaCaptureMode() == Choice::AreaCaptureMode::Preview;
    PrefWidgets::setRadio(rbAreaPreview, preview);
    PrefWidgets::setRadio(rbAreaEditor, !preview);
    // How a thumbnail closes matters only when an area capture shows one, so the list is usable
    // only in preview mode.
    ddlThumbnailClosing->setEnabled(preview);
    ddlThumbnailClosing->setCurrentIndex(s.thumbnailClosing() == Choice::ThumbnailClosing::Auto ? 0 : 1);

    const bool show = s.afterGrabShow();
    cbAfterGrabShow->setChecked(show);
    // The choice between editor and preview has no effect to offer while captures aren't shown, so
    // both buttons follow Show.
    rbAreaEditor->setEnabled(show);
    rbAreaPreview->setEnabled(show);
    cbAfterGrabCopy->setChecked(s.afterGrabCopy());
    cbAfterGrabSave->setChecked(s.afterGrabSave());
}

// The click reaches the swatch's look only by way of the setting: the choice is stored, then
// refresh() checks the swatch that matches it and unchecks the rest.
void PrefViewController::riWinBackground(CtrlRadioImage* sender) {
    static const char* const values[] = {"wallpaper", "transparent", "solid", "trimmed"};
    const int tag = sender->property("tag").toInt();
    // A button without the tag property reads as 0 and writes nothing. Tag 3 picks values[2],
    // "solid".
    if (tag >= 1 && tag <= 4) Settings::shared().setWindowShadow(QString::fromLatin1(values[tag - 1]));
    refresh();
}

void PrefViewController::updateSolidColor() {
    const QString digits = cleanedHex(tfSolidColor->text());
    // "#fff" becomes "FFF", which is too short, so the setting is left alone and the user can go
    // on typing. "404448" passes and is stored as "#404448".
    if (!isHex6(digits)) return; // the field keeps what was typed
    const QString value = QStringLiteral("#") + digits;
    Settings::shared().setWindowSolidColor(value);
    tfSolidColor->setText(value);
    // Repaints the Solid swatch in the new colour.
    refresh();
}

void PrefViewController::clickSaveFolder() {
    // The host may call back after the pane has been destroyed, so the callback holds a QPointer,
    // which is then null, and not a bare this. It ignores its argument and shows the folder that
    // is now stored.
    host_.selectDefaultFolder([self = QPointer(this)](const QString&) {
        if (self) self->btnSaveFolder->setText(Settings::shared().defaultFolder());
    });
}

// Runs when editing finishes and again whenever the pane is hidden.
void PrefViewController::updateScrollingMax() {
    const qint64 typed = Str::digitsOnly(tfScrollingMax->text());
    // Without a change there is nothing to write, which is the usual case when the pane is hidden.
    if (typed == Settings::shared().scrollingMax()) return;
    // Typing 5 stores 10 and typing 500000 stores 400000; the field is rewritten so that it shows
    // the number in force.
    const qint64 clamped = std::clamp<qint64>(typed, 10, 400000);
    tfScrollingMax->setText(QString::number(clamped));
    Settings::shared().setScrollingMax(clamped);
}

void PrefViewController::updateAfterGrabShow() {
    Settings& s = Settings::shared();
    s.setAfterGrabShow(cbAfterGrabShow->isChecked());
    rbAreaEditor->setEnabled(s.afterGrabShow());
    rbAreaPreview->setEnabled(s.afterGrabShow());
    // A capture that is neither shown, copied nor saved would be lost, so turning off the last of
    // the three turns Copy on. refresh() then checks the Copy box.
    if (!s.afterGrabShow() && !s.afterGrabCopy() && !s.afterGrabSave()) {
        s.setAfterGrabCopy(true);
        refresh();
    }
}

void PrefViewController::updateAfterGrabCopy() {
    Settings& s = Settings::shared();
    s.setAfterGrabCopy(cbAfterGrabCopy->isChecked());
    // With Copy and Save both off, Show is the only outcome left and is turned on, whatever it was
    // before. refresh() checks its box and enables the area buttons. updateAfterGrabSave() keeps
    // the same rule.
    if (!s.afterGrabCopy() && !s.afterGrabSave()) {
        s.setAfterGrabShow(true);
        refresh();
    }
}

void PrefViewController::updateAfterGrabSave() {
    Settings& s = Settings::shared();
    s.setAfterGrabSave(cbAfterGrabSave->isChecked());
    // Saving needs a folder, so one is asked for when Save is turned on with none stored. Turning
    // Save off doesn't ask.
    if (s.afterGrabSave() && !s.defaultFolderURL()) host_.selectDefaultFolder({});
    if (!s.afterGrabCopy() && !s.afterGrabSave()) {
        s.setAfterGrabShow(true);
        refresh();
    }
}

void PrefViewController::changeAreaCropBehavior() {
    Settings& s = Settings::shared();
    // Either button's click lands here. Reading the Preview button is enough, since the two
    // exclude each other.
    s.setAreaCaptureMode(rbAreaPreview->isChecked() ? Choice::AreaCaptureMode::Preview
                                                    : Choice::AreaCaptureMode::Editor);
    ddlThumbnailClosing->setEnabled(s.areaCaptureMode() == Choice::AreaCaptureMode::Preview);
}
