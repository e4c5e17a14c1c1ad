#pragma once
// What pins need of the application around them: the current screenshot's document, the window a pin of
// it is centred on, hiding the application once a pin is up, and the editor for a pin's Edit. The command
// hub implements it (export stands below the editor and the hub); a test may implement it too.
#include <QImage>

class Document;
class QWidget;

class PinHost {
public:
    virtual ~PinHost() = default;

    // The document of the current screenshot: pinning it pins its compiled image.
    virtual Document& document() = 0;
    // The window a pin of the current screenshot is centred on: the editor's window when it is visible,
    // else the thumbnail when it is visible; null when neither is.
    virtual QWidget* anchorWindow() const = 0;
    // The editor and the thumbnail go away once a pin is up.
    virtual void hideApp() = 0;
    // Opens the image in the editor as a new screenshot made by a pin (its canvas at the device-pixel ratio
    // of the latest capture's screen) and brings the editor up. False, with the editor unchanged, when the
    // editor cannot take it.
    virtual bool editImage(const QImage& image) = 0;
};
