#pragma once
// Modal alerts. showAlert and showConfirm may be called from any thread and return at once; the other
// two run modally on the calling (main) thread. Every alert comes to the front first. Titles and
// messages pass through DisplayText::safe, so outside text can be shown as it is. While an alert or
// confirmation is open, the same one asked again (same title and message) opens no second box: it comes
// forward, and the later caller's closure follows the open one's answer.
#include <QString>

#include <functional>

// One "OK" button (Return and Escape answer it); then runs after the alert is dismissed.
void showAlert(const QString& title, const QString& message, std::function<void()> then = {});
// "Ok" (Return) gives true, "Cancel" (Escape) false; a box closed otherwise calls nothing.
void showConfirm(const QString& title, const QString& message, std::function<void(bool)> then);
// "OK" (Return) gives the field's text, anything else the empty text.
QString promptForText(const QString& title, const QString& message, const QString& initial = {});
// The closure gets 1 or 2; neither Return nor Escape picks an answer.
void showChoiceAlert(const QString& first, const QString& second, const QString& title,
                     const QString& message, std::function<void(int)> then);
