#pragma once
// Alerts. Every function may be called from any thread and returns at once; the answer arrives on the main
// thread once the user gives it, through the closure, unless context was given and has gone by then. No
// alert runs a loop of its own. Every alert comes to the front first. Titles and messages pass through
// DisplayText::safe, so outside text can be shown as it is. One alert is on screen at a time: another one
// asked for meanwhile waits its turn, and the same one asked again (same kind, title and message) opens no
// second box: the open or waiting one comes forward, and the later caller's closure follows its answer.
#include <QObject>
#include <QString>

#include <functional>

// One "OK" button (Return and Escape answer it); then runs after the alert is dismissed.
void showAlert(const QString& title, const QString& message, std::function<void()> then = {},
               QObject* context = nullptr);
// "Ok" (Return) gives true, "Cancel" (Escape) false; a box closed otherwise calls nothing.
void showConfirm(const QString& title, const QString& message, std::function<void(bool)> then,
                 QObject* context = nullptr);
// "OK" (Return) gives the field's text, anything else the empty text.
void promptForText(const QString& title, const QString& message, const QString& initial,
                   std::function<void(QString)> then, QObject* context = nullptr);
// The closure gets 1 or 2; neither Return nor Escape picks an answer.
void showChoiceAlert(const QString& first, const QString& second, const QString& title,
                     const QString& message, std::function<void(int)> then, QObject* context = nullptr);
// Whether an alert is on screen or waiting for one to close.
bool alertPending();
