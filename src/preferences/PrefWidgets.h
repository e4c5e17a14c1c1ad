#pragma once
// Small pieces the preference panes share.
#include <QString>

class QAbstractButton;
class QToolButton;
class QWidget;

namespace PrefWidgets {

// A round "?" button that shows text in the help popover and reports "inlinehelp" with the method.
QToolButton* helpButton(QWidget* parent, const QString& text, const QString& method);
// Checks or unchecks a radio button without its group's exclusivity, so that a stored value that none of
// the buttons stands for can show all of them off.
void setRadio(QAbstractButton* button, bool on);

} // namespace PrefWidgets
