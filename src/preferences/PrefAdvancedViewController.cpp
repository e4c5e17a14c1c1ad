/*
 * Builds the form of advanced settings and keeps it in step with the stored values. A user's click
 * or choice writes to the shared settings at once, and some changes also act on the editor window,
 * the recogniser or the folder choice through the host. refresh() goes the other way and copies
 * stored values into the controls, at the end of construction and on each showing. The two
 * directions do not loop, because the signals used here, clicked and activated, come from user
 * actions and not from setChecked or setCurrentIndex.
 */
#include "preferences/PrefAdvancedViewController.h"

#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "preferences/OcrLanguages.h"
#include "preferences/PrefHost.h"
#include "preferences/PrefWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Puts a check box and its help button side by side in one widget, as the form takes one field a
// row. Both become children of the row; the stretch keeps them to the left.
QWidget* withHelp(QCheckBox* box, QToolButton* help, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    box->setParent(row);
    help->setParent(row);
    l->addWidget(box);
    l->addWidget(help);
    l->addStretch();
    return row;
}

} // namespace

PrefAdvancedViewController::PrefAdvancedViewController(PrefHost& host, const QStringList& installedData,
                                                       QWidget* parent)
    : QWidget(parent), host_(host) {
    auto* form = new QFormLayout(this);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setContentsMargins(20, 16, 20, 16);
    form->setVerticalSpacing(6);

    ddlPrimaryOCR = new QComboBox(this);
    ddlPrimaryOCR->setToolTip(tr("The language text recognition reads; more languages come with the "
                                 "system's tesseract-ocr language packages"));
    // Lists only languages with installed data. The items carry labels alone, so updatePrimaryOCR
    // has to turn the chosen label back into a code.
    for (const QString& c : OcrLanguages::supported(installedData))
        ddlPrimaryOCR->addItem(OcrLanguages::label(c));
    // When the stored language is not in the list, findText gives -1 and the box shows no
    // selection; the stored value is left alone.
    ddlPrimaryOCR->setCurrentIndex(
        ddlPrimaryOCR->findText(OcrLanguages::label(Settings::shared().primaryOCRLang())));
    connect(ddlPrimaryOCR, &QComboBox::activated, this, &PrefAdvancedViewController::updatePrimaryOCR);
    form->addRow(tr("Text recognition:"), ddlPrimaryOCR);

    // Makes a check box, puts it into the given member and runs the action with the new state on
    // each user click. The pointer is copied into self because the handler runs long after out is
    // gone.
    auto box = [&](QCheckBox*& out, const QString& text, const QString& tip, auto action) {
        out = new QCheckBox(text, this);
        out->setToolTip(tip);
        QCheckBox* self = out;
        connect(out, &QCheckBox::clicked, this, [self, action] { action(self->isChecked()); });
    };
    // Refers to the shared object and not to a local copy, so the actions below can still use it
    // after the constructor returns.
    Settings& s = Settings::shared();
    box(cbRemoveBreaksOCR, tr("Remove line breaks from recognised text"),
        tr("Recognised text is copied as one line"), [&s](bool on) { s.setOcrRemoveBreaks(on); });
    form->addRow(QString(), cbRemoveBreaksOCR);

    box(cbAlwaysOnTop, tr("Keep the editor above other windows"), tr("The editor window floats on top"),
        [this, &s](bool on) {
            // Stored first, because updateAlwaysOnTop reads the setting and not the box.
            s.setAlwaysOnTop(on);
            updateAlwaysOnTop();
        });
    form->addRow(tr("Editor:"), cbAlwaysOnTop);
    box(cbReverseScroll, tr("Reverse the zoom direction of the scroll wheel"),
        tr("Scrolling up zooms out instead of in"), [&s](bool on) { s.setAltZoomDirection(on); });
    form->addRow(QString(), cbReverseScroll);
    box(cbLargerWindow, tr("Open the editor larger"), tr("Open the editor at a higher zoom"),
        [&s](bool on) { s.setPreferLargeWindow(on); });
    btnHelpLargerWindow = PrefWidgets::helpButton(this, helpLargerWindowText, "LargerWindow");
    form->addRow(QString(), withHelp(cbLargerWindow, btnHelpLargerWindow, this));
    box(cbEscCopy, tr("Escape copies the screenshot"),
        tr("Closing the editor or the preview with Escape copies the screenshot first"),
        [&s](bool on) { s.setCopyOnEsc(on); });
    form->addRow(QString(), cbEscCopy);
    box(cbEscSave, tr("Escape saves the screenshot"),
        tr("Closing the editor or the preview with Escape saves the screenshot first"), [this, &s](bool on) {
            // Stored first here too: updateEscSave asks the settings whether saving is on.
            s.setSaveOnEsc(on);
            updateEscSave();
        });
    form->addRow(QString(), cbEscSave);

    box(cbReverseAutoscroll, tr("Reverse the direction of scrolling capture"),
        tr("Scrolling capture scrolls the other way"),
        [&s](bool on) { s.setScrollingReverseAutoscroll(on); });
    btnHelpReverseAutoscroll = PrefWidgets::helpButton(this, helpReverseAutoscrollText, "ReverseAutoscroll");
    form->addRow(tr("Scrolling capture:"), withHelp(cbReverseAutoscroll, btnHelpReverseAutoscroll, this));

    // The box says "hide" while the setting says "show", so the value is inverted on the way in
    // and again in refresh(). The same holds for the welcome screen below.
    box(cbHideMenubar, tr("Hide the tray icon"), tr("Glimra shows no icon in the system tray"),
        [&s](bool on) { s.setShowMenubarIcon(!on); });
    form->addRow(tr("Application:"), cbHideMenubar);
    box(cbHideSplash, tr("Hide the welcome screen"),
        tr("The editor does not show its welcome screen at launch"), [&s](bool on) { s.setShowIntro(!on); });
    form->addRow(QString(), cbHideSplash);
    box(cbTelemetry, tr("Send anonymous usage statistics"), tr("Helps to find what to improve"),
        [&s](bool on) { s.setAllowTelemetry(on); });
    form->addRow(QString(), cbTelemetry);
    // The state passed in is ignored, as updateDeeplinks reads the box itself and writes to the
    // secure settings instead of the ordinary ones.
    box(cbDeeplinks, tr("Allow glimra:// links to run commands"),
        tr("Links from other programs may start captures and change settings"),
        [this](bool) { updateDeeplinks(); });
    form->addRow(QString(), cbDeeplinks);

    ddlNotificationType = new QComboBox(this);
    // The order is fixed by refresh(), which selects 0 for Custom, 1 for System and 2 for the
    // rest.
    ddlNotificationType->addItems({tr("Custom notice"), tr("System notification"), tr("Don't show")});
    ddlNotificationType->setToolTip(tr("How Glimra tells you that something is done"));
    connect(ddlNotificationType, &QComboBox::activated, this,
            &PrefAdvancedViewController::updateNotificationType);
    form->addRow(tr("Notifications:"), ddlNotificationType);

    // Must stay last: refresh() uses the check boxes and the notification list without testing
    // them for null.
    refresh();
}

// Settings can change elsewhere while the page is hidden, so the controls are read again each time
// it appears.
void PrefAdvancedViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void PrefAdvancedViewController::refresh() {
    Settings& s = Settings::shared();
    cbAlwaysOnTop->setChecked(s.alwaysOnTop());
    cbReverseScroll->setChecked(s.altZoomDirection());
    cbReverseAutoscroll->setChecked(s.scrollingReverseAutoscroll());
    cbLargerWindow->setChecked(s.preferLargeWindow());
    cbEscCopy->setChecked(s.copyOnEsc());
    cbEscSave->setChecked(s.saveOnEsc());
    cbTelemetry->setChecked(s.allowTelemetry());
    // The secure settings answer without waiting once loaded; until then the box keeps what it shows.
    Secrets::shared().getBool(QString::fromLatin1(Secrets::keyAllowDeeplinks), false, this,
                              [this](bool on) { cbDeeplinks->setChecked(on); });
    cbRemoveBreaksOCR->setChecked(s.ocrRemoveBreaks());
    // A stored 1 leaves the box clear; any other value ticks it.
    cbHideMenubar->setChecked(s.showMenubarIcon() != 1);
    cbHideSplash->setChecked(s.showIntro() != 1);
    const Choice::NotificationType type = s.notificationType();
    ddlNotificationType->setCurrentIndex(type == Choice::NotificationType::Custom   ? 0
                                         : type == Choice::NotificationType::System ? 1
                                                                                    : 2);
}

// Turns the label into its code, "French" into "fr-FR" for example, and falls back to "en-US" when
// nothing is selected. The code is stored before the host is told to warm up recognition.
void PrefAdvancedViewController::updatePrimaryOCR() {
    const QString title =
        ddlPrimaryOCR->currentIndex() < 0 ? QStringLiteral("en-US") : ddlPrimaryOCR->currentText();
    Settings::shared().setPrimaryOCRLang(OcrLanguages::code(title));
    host_.warmupOCR();
}

// Brings an existing editor window in line with the setting; without one there is nothing to
// change here.
void PrefAdvancedViewController::updateAlwaysOnTop() {
    QWidget* editor = host_.editorWindow();
    if (!editor) return;
    const bool on = Settings::shared().alwaysOnTop();
    // Leaves early when the flag already matches, which spares the window a needless hide and
    // show.
    if (editor->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    // Changing a shown window's flags hides it: show it again where it was.
    const bool shown = editor->isVisible();
    // The visibility had to be read before this call, since afterwards it would be false. An
    // editor that was hidden stays hidden.
    editor->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) editor->show();
}

// Saving on Escape needs a folder to save to, so the user is asked for one when the option is on
// and none is set. Switching it off asks nothing.
void PrefAdvancedViewController::updateEscSave() {
    if (Settings::shared().saveOnEsc() && !Settings::shared().defaultFolderURL())
        host_.selectDefaultFolder({});
}

void PrefAdvancedViewController::updateNotificationType() {
    // The title decides and not the index: "System notification" contains "system" and stores
    // System, while a title with neither word stores None.
    const QString title = ddlNotificationType->currentText().toLower();
    Settings::shared().setNotificationType(title.contains("custom")   ? Choice::NotificationType::Custom
                                           : title.contains("system") ? Choice::NotificationType::System
                                                                      : Choice::NotificationType::None);
}

void PrefAdvancedViewController::updateDeeplinks() {
    const bool on = cbDeeplinks->isChecked();
    // Stored as the text "true" or "false" under the same key that refresh() reads back with
    // getBool.
    Secrets::shared().set(QString::fromLatin1(on ? "true" : "false"),
                          QString::fromLatin1(Secrets::keyAllowDeeplinks), this, {});
    Telemetry::shared().event("setting-allowDeeplinks", {{"setting", on}});
}
