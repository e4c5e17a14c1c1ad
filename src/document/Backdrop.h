#pragma once
// The backdrop behind the screenshot: its configuration record and the paddings that the canvas
// geometry reads.
#include "core/Rect.h"
#include "document/BackdropBackground.h"
#include "render/GradientLayer.h"
#include "render/Layer.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class Backdrop {
public:
    struct Config {
        QString name = "default";
        QString mode = "mesh";
        QString colors = "091022,0D2162,144CA0,2B91E2,56C3FF,9AEBFF";
        QString stops = "0.15,0.3,0.6,0.8";
        QString gradStart = "0.5,1.1";
        QString gradEnd = "-0.33,-0.15";
        QString gradType = "radial";
        std::optional<QString> meshType = QString("mesh");
        double noise = 0.03;
        double padding = 68;
        double inset = -1;
        double innerRadius = 10;
        double outerRadius = 0;
        double ratio = 0;
        double minWidth = 0;
        qint64 seed = 0; // drawn anew for every record
        double shadowIntensity = 0.5;
        qint64 isOn = 0;
        QString filepath;
        double blur = 0;

        Config();
        QJsonObject toJson() const;
        // Strict decoding: every key but "meshType" must be present with the right kind.
        static std::optional<Config> fromJson(const QJsonObject& o);
    };

    Backdrop() = default;
    Backdrop(const Backdrop&) = delete;
    Backdrop& operator=(const Backdrop&) = delete;

    Config c;
    LayerPtr lbackdrop = Layer::create(); // stacked second on the canvas
    // Backgrounds: the gradient and flat kinds fill lgradient (a sublayer of lbackdrop); the mesh and
    // image kinds set lbackdrop's contents.
    std::shared_ptr<GradientLayer> lgradient = GradientLayer::create();
    BackdropBackground background{*this};

    // Paddings in image pixels. The backdrop's layout is not built yet, so the backdrop ones stay zero
    // (no backdrop shown) until it is; the canvas ones grow around annotations beyond the image.
    double padBT = 0, padBB = 0, padBL = 0, padBR = 0;
    double padCT = 0, padCB = 0, padCL = 0, padCR = 0;
    // The canvas never grows further than this per side, per unit of editor scale.
    static constexpr double canvasLimitH = 1920, canvasLimitV = 1280;

    // Sets the canvas paddings so that the canvas holds `bounds` (the image and every annotation) with
    // a margin: c.inset × scale, or 20 × scale when c.inset is automatic (< 0) and something sticks out.
    // Not expandable: all four are 0.
    void updateCanvasPaddings(const Rect& image, const Rect& bounds, double scale, bool expandable);

    double innerRadiusEffective() const { return 0; }

    // Copies every known key present (with a value of the field's kind) into `c`.
    void applyPreset(const QJsonObject& preset);
};
