// The keys of the library window come with their own file; until then the window has none.
#include "library/LibViewController.h"

#include <QKeyEvent>

bool LibViewController::keyDown(QKeyEvent*) {
    return false;
}
