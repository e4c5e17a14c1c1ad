#pragma once
// Image loading used program-wide: files and foreign images become Format_ARGB32_Premultiplied, the layout
// of every screenshot.
#include <QImage>
#include <QString>

// Null when no file exists at the path or it cannot be read as an image.
QImage loadCGImage(const QString& path);
// The image in the screenshot layout (that of the current precompiled image, else premultiplied ARGB32).
QImage imgNS2CG(const QImage& nsi);
