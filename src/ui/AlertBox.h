#pragma once
// The modal alert behind the alert functions: a title, a message, buttons in order (the first one is
// the affirmative answer, placed rightmost), an optional text field, and explicit keys: which button
// Return and Escape press, if any. Answers are 1000 for the first button, 1001 for the second;
// a box closed without a button answers 0.
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class AlertBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int firstButtonResponse = 1000;

    AlertBox(const QString& title, const QString& message, const QStringList& buttons,
             QWidget* parent = nullptr);

    // A 200 x 24 text field under the message.
    QLineEdit* addTextField(const QString& initial);
    void setReturnButton(int index) { returnButton_ = index; }
    void setEscapeButton(int index) { escapeButton_ = index; }

    // Brings the box forward and shows it application-modal without a loop of its own: done gets the
    // answer once the box closes, unless context was given and has gone since. The box deletes itself
    // after answering.
    void present(QObject* context, std::function<void(int)> done);

    QPushButton* button(int index) const;
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QLineEdit* textField() const { return field_; }
    int response() const { return response_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QLineEdit* field_ = nullptr;
    QList<QPushButton*> buttons_;
    int returnButton_ = -1;
    int escapeButton_ = -1;
    int response_ = 0;
};
