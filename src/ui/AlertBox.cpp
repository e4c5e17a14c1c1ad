/*
 * Builds a modal question box and reports which button closed it. The constructor lays out the
 * title, message and buttons; the optional field and the Return and Escape buttons are set before
 * present, which shows the box and returns at once. Mouse clicks and both keys end in the same
 * click handler, whose code travels through QDialog's finished signal to the caller's closure.
 */
#include "ui/AlertBox.h"

#include "core/DisplayText.h"
#include "platform/ActivationPolicy.h"
#include "platform/WindowActivation.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AlertBox::AlertBox(const QString& title, const QString& message, const QStringList& buttons, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QApplication::applicationName());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(8);

    title_ = new QLabel(DisplayText::safe(title), this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setWordWrap(true);
    title_->setTextFormat(Qt::PlainText);
    layout->addWidget(title_);

    message_ = new QLabel(DisplayText::safe(message, 2000), this);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    // A hidden label takes no room, yet it keeps index 1 in the layout, so addTextField can insert
    // at 2 either way.
    message_->setVisible(!message.isEmpty());
    layout->addWidget(message_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The first button is the answer on the right, as desktop dialogs place it.
    for (int i = int(buttons.size()) - 1; i >= 0; --i) {
        auto* b = new QPushButton(buttons[i], this);
        // Push buttons in a dialog are auto-default unless told otherwise, and Return would then
        // press whichever has the focus.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    for (int i = 0; i < buttons.size(); ++i) {
        // Item 0 is the stretch and the buttons follow in reverse: of two buttons, button 0 is
        // item 2 and button 1 is item 1.
        auto* b = qobject_cast<QPushButton*>(row->itemAt(int(buttons.size()) - i)->widget());
        buttons_.append(b);
        connect(b, &QPushButton::clicked, this, [this, i] {
            response_ = firstButtonResponse + i;
            done(response_);
        });
    }
    layout->addSpacing(6);
    layout->addLayout(row);
}

QLineEdit* AlertBox::addTextField(const QString& initial) {
    // A second call returns the existing field and ignores the new text.
    if (field_) return field_;
    field_ = new QLineEdit(initial, this);
    field_->setFixedSize(200, 24);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(2, field_, 0, Qt::AlignLeft);
    return field_;
}

QPushButton* AlertBox::button(int index) const {
    return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

void AlertBox::present(QObject* context, std::function<void(int)> done) {
    // Coming to the front: a menu-bar accessory becomes a regular application first (for good).
    if (ActivationPolicy::current() != ActivationPolicy::Policy::Regular)
        ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    response_ = 0;
    setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<QObject> owner(context);
    const bool owned = context != nullptr;
    // owned tells a context that has died from one never given, as owner is null in both cases.
    connect(this, &QDialog::finished, this, [owner, owned, done = std::move(done)](int code) {
        if (owned && !owner) return;
        if (done) done(code >= firstButtonResponse ? code : 0);
    });
    setWindowModality(Qt::ApplicationModal);
    show();
}

void AlertBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (auto* b = button(returnButton_)) b->setDefault(true);
    if (field_) field_->setFocus();
    raise();
    activateWindow();
    // Window managers may hold a new window back behind the active one; ask as a pager would.
    if (!isActiveWindow()) WindowActivation::forceActivate(this);
}

void AlertBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Keypad Enter carries KeypadModifier and must still count as a plain key.
    if (event->modifiers() & ~(Qt::KeypadModifier)) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (auto* b = button(returnButton_)) b->click();
        event->accept();
        return;
    }
    // Accepted even when no button is set, because QDialog would close the box on Escape.
    if (key == Qt::Key_Escape) {
        if (auto* b = button(escapeButton_)) b->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
