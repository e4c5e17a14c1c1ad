// The keys, the capture tools and the file actions of the library window come with their own files;
// until then the window has none and these do nothing.
#include "library/LibViewController.h"

#include <QKeyEvent>

void LibViewController::setupActionsToolbar() {}

bool LibViewController::keyDown(QKeyEvent*) {
    return false;
}

void LibViewController::perform(const QString&, const QUrl&, const QString&, QWidget*) {}

void LibViewController::revealInFinder(const QList<QUrl>&) {}

void LibViewController::copyFiles(const QList<QUrl>&) {}

void LibViewController::setPreviewCaller(QWidget*) {}

bool LibViewController::previewShown() const {
    return false;
}

void LibViewController::hidePreview() {}
