#pragma once
// The grey of hover, pressed and selected backgrounds: white in a dark appearance, black in a light
// one, with the given alpha.
#include <QColor>

class QWidget;

// The appearance is the widget's (none: the application's).
QColor appearanceGrey(const QWidget* appearance, double alpha);
