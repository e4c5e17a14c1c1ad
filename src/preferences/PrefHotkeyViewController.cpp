/*
 * Builds the pane from a table in which each row ties a hotkey name to a holder member, a label
 * and a tip. The constructor walks the table once, puts a recorder into a new holder for each row
 * and keeps it in recorders_, which recorder() searches later. The pane holds no shortcut itself:
 * it hands the Hotkeys reference to the recorders. Showing the pane writes the visit mark to the
 * settings.
 */
#include "preferences/PrefHotkeyViewController.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/ShortcutRecorder.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PrefHotkeyViewController::PrefHotkeyViewController(Hotkeys& hotkeys, const QList<Hotkeys::Name>& names,
                                                   QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setVerticalSpacing(8);
    column->addLayout(form);

    // The holder column is the address of a member pointer, so the loop can fill vAreaHolder and
    // the others through the table.
    struct Row {
        const char* name;
        QWidget** holder;
        const char* label;
        const char* tip;
    };
    // The loop matches these names by exact text against the names list, so a new row must spell
    // its name as that list does. The table's order is the order on the pane.
    const Row rows[] = {
        {"fullscreen", &vFullscreenHolder, "Capture the screen:", "Captures the whole screen"},
        {"area", &vAreaHolder, "Capture an area:", "Lets you select an area to capture"},
        {"repeatArea", &vRepeatHolder, "Capture the last area again:", "Captures the area selected last"},
        {"window", &vWindowHolder, "Capture the active window:", "Captures the window in front"},
        {"anyWindow", &vAnyWindowHolder, "Capture any window:", "Lets you pick a window to capture"},
        {"scrolling", &vScrollingHolder, "Scrolling capture:", "Captures an area while it scrolls"},
        {"reopen", &vReopenHolder, "Open the last capture:", "Shows the editor with the last capture"},
        {"ocr", &vInstantOCRHolder, "Recognise text:", "Copies the text in a selected area"},
    };
    for (const Row& row : rows) {
        auto* holder = new QWidget(this);
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        *row.holder = holder;
        // Starts from a Name without a default and replaces it with the list's entry of the same
        // name. A row the list lacks still gets a recorder, only with no default.
        Hotkeys::Name name{QString::fromLatin1(row.name), std::nullopt};
        for (const Hotkeys::Name& n : names)
            if (n.name == name.name) name = n;
        auto* recorder = new ShortcutRecorder(hotkeys, name, holder);
        // recorder() finds a recorder by this object name, so it must stay equal to the hotkey's
        // name.
        recorder->setObjectName(name.name);
        recorder->setToolTip(tr(row.tip) +
                             tr(" — click, then press the keys; Backspace removes the shortcut"));
        l->addWidget(recorder);
        recorders_ << recorder;
        form->addRow(tr(row.label), holder);
    }

    // The desktop may hold some of these combinations for its own screenshot tool.
    vSectionReassignButton = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(vSectionReassignButton);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    btnReassignDefault =
        new QPushButton(tr("Use the screenshot keys of the desktop…"), vSectionReassignButton);
    btnReassignDefault->setToolTip(tr("Shows how to free the desktop's own screenshot shortcuts"));
    btnReassignDefault->setShortcut(QKeySequence(Qt::Key_Return));
    connect(btnReassignDefault, &QPushButton::clicked, this, &PrefHotkeyViewController::showReassignSteps);
    buttonRow->addWidget(btnReassignDefault);
    buttonRow->addStretch();
    column->addWidget(vSectionReassignButton);
    vSectionReassignButton->hide();

    vSectionReassignSteps = new QWidget(this);
    auto* steps = new QVBoxLayout(vSectionReassignSteps);
    steps->setContentsMargins(0, 12, 0, 0);
    auto* text = new QLabel(
        tr("A shortcut the desktop already uses (its own screenshot keys, such as Print or Shift+Print) "
           "cannot be taken here; Glimra tells you when that happens. To give such a key to Glimra, remove "
           "it from the desktop's keyboard settings first, then record it above."),
        vSectionReassignSteps);
    text->setWordWrap(true);
    // A wrapped label asks for the height of its width only when that width is fixed.
    text->setFixedWidth(520);
    // Reserves the wrapped text's full height; the width here must match the fixed width above.
    text->setMinimumHeight(text->heightForWidth(520));
    steps->addWidget(text);
    column->addWidget(vSectionReassignSteps);
    column->addStretch();
}

// Compares the whole name with case, so "repeatArea" is found and "repeatarea" gives null. Callers
// have to check the result.
ShortcutRecorder* PrefHotkeyViewController::recorder(const QString& name) const {
    for (ShortcutRecorder* r : recorders_)
        if (r->objectName() == name) return r;
    return nullptr;
}

void PrefHotkeyViewController::showReassignSteps() {
    vSectionReassignButton->hide();
    vSectionReassignSteps->show();
    Telemetry::shared().event("settings-reassignInitiated");
}

// Runs at each showing, not just the first; writing the same true again changes nothing.
void PrefHotkeyViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A first-use mark, not a choice: no report.
    Settings::shared().setEverVisitedHotkeys(true);
}
