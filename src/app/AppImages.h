#pragma once
// The application's own pictures, drawn in code: the logo. The editor draws its pointer shapes itself.
#include <QImage>
#include <QString>

class AppImages {
public:
    // The named picture ("glimra-logo"); a null image for any other name.
    static QImage image(const QString& name);
};
