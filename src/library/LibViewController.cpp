#include "library/LibViewController.h"

#include "library/LibraryShell.h"

LibViewController::LibViewController(LibraryShell& shell, LibraryHost* host, QWidget* parent)
    : QWidget(parent), shell_(shell), host_(host) {}

LibViewController::~LibViewController() = default;
