/*
 * Makes pins from the current screenshot, a bitmap or an image file and keeps them in pins_ until
 * they end. The three pinImage() overloads meet in the one taking a bitmap: it creates the
 * controller, registers it, shows it, hides the application and then activates the pin. The file
 * overload gets there later, from its loader's callback. A pin leaves the registry through
 * remove(), one at a time, or through closeAll().
 */
#include "export/PinCommands.h"

#include "core/Telemetry.h"
#include "document/Document.h"
#include "export/Exporter.h"
#include "export/PinHost.h"
#include "export/PinWindowController.h"
#include "platform/ImageFileLoader.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QWidget>

#include <algorithm>

PinCommands::PinCommands(PinHost* host, QObject* parent) : QObject(parent), host_(host) {}

PinCommands::~PinCommands() = default;

QPointF PinCommands::mainScreenCentre() {
    if (QScreen* s = QGuiApplication::primaryScreen()) return QRectF(s->geometry()).center();
    return {800, 500};
}

void PinCommands::pinImage() {
    if (!host_) {
        Telemetry::shared().oops("pinImage(midX:midY:)", "Can't precompile image to pin");
        return;
    }
    QPointF mid = mainScreenCentre();
    if (QWidget* anchor = host_->anchorWindow()) mid = QRectF(anchor->frameGeometry()).center();
    const std::optional<QImage> image = Exporter::compileImage(host_->document(), false);
    if (!image || image->isNull()) {
        Telemetry::shared().oops("pinImage(midX:midY:)", "Can't precompile image to pin");
        return;
    }
    pinImage(*image, mid);
}

PinWindowController* PinCommands::pinImage(const QImage& image, QPointF mid) {
    if (image.isNull()) {
        Telemetry::shared().oops("pinImage(img:midX:midY:)", "No image to pin");
        return nullptr;
    }
    // Without a host there is no document to ask, so the pin is shown at a ratio of 1.
    const double dpr = host_ ? host_->document().view().dpr() : 1.0;
    auto owned = std::make_unique<PinWindowController>(*this);
    // The plain pointer is taken before the move, which leaves owned empty.
    PinWindowController* pin = owned.get();
    // Registered before the event below, so count() includes this pin: the first one reports 1.
    pins_.push_back(std::move(owned));
    pin->show(image, mid, dpr);

    QSize precompiled(0, 0);
    if (host_ && host_->document().imgPrecompiled) precompiled = host_->document().imgPrecompiled->size();
    Telemetry::shared().event(
        "pin", {{"width", precompiled.width()}, {"height", precompiled.height()}, {"count", count()}});
    // The editor and the thumbnail go; the pin stays the key window.
    if (host_) host_->hideApp();
    // Raised and activated after hideApp(), so that the pin has the last word on stacking and
    // focus.
    pin->raise();
    pin->activateWindow();
    return pin;
}

bool PinCommands::pinImage(const QString& file) {
    const auto cannotPin = [] {
        Notifier::shared().show("Can't pin image", "Something went wrong. Is the image file okay?",
                                std::nullopt, QString(), true, 5.0);
        QApplication::beep();
    };
    if (!ImageFileLoader::canRead(file)) {
        cannotPin();
        return false;
    }
    // A loader for each file: pinning two files at once pins both.
    auto* loader = new ImageFileLoader(this);
    loader->load(file, [this, loader, cannotPin](const ImageFileLoader::Result& read) {
        // Deleted through the event loop, because this runs inside the loader's own callback.
        loader->deleteLater();
        if (!read) {
            cannotPin();
            return;
        }
        pinImage(read.image, mainScreenCentre());
    });
    return true;
}

QList<PinWindowController*> PinCommands::pins() const {
    QList<PinWindowController*> list;
    for (const auto& p : pins_)
        list.append(p.get());
    return list;
}

void PinCommands::closeAll() {
    pins_.clear();
}

void PinCommands::remove(PinWindowController* pin) {
    const auto it = std::find_if(pins_.begin(), pins_.end(), [pin](const auto& p) { return p.get() == pin; });
    // The pointer is only compared, so a pin that is not registered is ignored.
    if (it == pins_.end()) return;
    // The pin may be closing from inside one of its own event handlers: it goes once they return.
    PinWindowController* ending = it->release();
    // release() has emptied the entry, so erasing it destroys nothing.
    pins_.erase(it);
    ending->deleteLater();
}
