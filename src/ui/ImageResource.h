#pragma once
// Named images of the application: a resource compiled into the program (":/images/NAME.png" or
// ":/NAME.png") when there is one, else the control kit's own drawing for the names it uses itself.
// A name that is neither gives a null pixmap.
#include <QPixmap>
#include <QString>

namespace ImageResource {

QPixmap named(const QString& name);
// Makes a drawn image available under a name (before any resource of that name).
void registerImage(const QString& name, const QPixmap& image);

} // namespace ImageResource
