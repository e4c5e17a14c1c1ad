#pragma once
#include <QImage>

// The desktop picture of the screen (index into the screen list): the window server's root picture at the
// screen's size, else the desktop's picture file at the file's own size; null when there is none.
QImage getWallpaper(int screen);
// Its two halves. The root picture comes through the program's own connection to the window server, so
// it is read on the GUI thread; screenKnown says whether the screen exists at all.
QImage rootWallpaper(int screen, bool* screenKnown = nullptr);
// The picture file may wait for the desktop's settings tool and takes a decode: any thread but the GUI's.
QImage wallpaperFile(int screen);
