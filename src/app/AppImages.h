#pragma once
// The application's own pictures, drawn in code: the pointer shapes and the logo.
#include <QImage>
#include <QString>

class AppImages {
public:
    // The named picture ("cursor-move", "cursor-l-resize", "cursor-t-resize", "cursor-tl-resize",
    // "cursor-bl-resize", "cursor-point", "cursor-zoom", "cursor-pen", "glimra-logo"); a null image for
    // any other name.
    static QImage image(const QString& name);
};
