#pragma once
#include <QImage>

// The desktop picture of the screen (index into the screen list): the window server's root picture at the
// screen's size, else the desktop's picture file at the file's own size; null when there is none.
QImage getWallpaper(int screen);
