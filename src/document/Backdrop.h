#pragma once
// The backdrop behind the screenshot: its configuration record, the two rings of padding around the
// screenshot (the canvas ring that holds annotations sticking out, the coloured frame around it), the
// layer tree the editor shows and the export renders, and the commands that act on it as a whole.
#include "core/Rect.h"
#include "document/BackdropBackground.h"
#include "render/GradientLayer.h"
#include "render/Layer.h"

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <array>
#include <mutex>
#include <optional>
#include <vector>

class Document;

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
        static qint64 randomSeed();
    };

    // A border colour of the screenshot, the key of the colour counts.
    struct RGBColor {
        quint8 red = 0, green = 0, blue = 0;
        bool operator==(const RGBColor&) const = default;
    };

    explicit Backdrop(Document& doc);
    Backdrop(const Backdrop&) = delete;
    Backdrop& operator=(const Backdrop&) = delete;

    Config c;

    // --- Layers: the root holds the background (the mesh or image as its contents, the gradient and
    // flat kinds in lgradient), the grain and the shadows.
    LayerPtr lbackdrop;
    std::shared_ptr<GradientLayer> lgradient;
    LayerPtr lnoise;
    // The soft shadow under the screenshot area: five graded shadows drawn as one blurred, grain-dithered
    // mask. Only the frame around the screenshot area shows it, so the group holds four strips of it
    // (bottom, top, left, right) rather than one picture the size of the frame.
    LayerPtr lshadowGroup;
    std::array<LayerPtr, 4> lshadowStrips;
    // The grain that dithers the shadows' edges, drawn once per backdrop like lnoise's: both when the
    // backdrop first shows (most documents never have one), from the seed the backdrop was made with.
    QImage shadowDither;
    // What the background draws and the colours it derives (the shadows' colour and strength).
    BackdropBackground background{*this};

    // --- Geometry, in image pixels: the backdrop ring (B) around the canvas ring (C) around the image.
    double padBT = 0, padBB = 0, padBL = 0, padBR = 0;
    double padCT = 0, padCB = 0, padCL = 0, padCR = 0;
    // The canvas never grows further than this per side, per unit of editor scale.
    static constexpr double canvasLimitH = 1920, canvasLimitV = 1280;

    // --- Configuration
    // Copies every known key present (with a value of the field's kind) into `c`. Coming from off, the
    // inset, ratio and minimum width start automatic, free and 0 whatever the preset says.
    void applyPreset(const QJsonObject& preset);
    // Stores `c` as the setting "bdrConfig".
    void saveConfig();

    // --- Geometry
    // The canvas paddings from the image and the annotations' bounds, for the current view.
    void updateCanvasPaddings();
    // Sets the canvas paddings so that the canvas holds `bounds` (the image and every annotation) with
    // a margin: c.inset × scale, or 20 × scale when c.inset is automatic (< 0) and something sticks out.
    // Not expandable: all four are 0.
    void updateCanvasPaddings(const Rect& image, const Rect& bounds, double scale, bool expandable);
    // The backdrop paddings: `padding` image pixels on every side, then one pair grown to meet `ratio`
    // (width / height, 0 free) and c.minWidth.
    void applyPaddings(double ratio, double padding);
    void applyPaddings(double ratio, double padding, double scale, double imageW, double imageH);
    struct Aspect {
        double ratio = 0, minWidth = 0;
    };
    // An entry of the aspect menu by its title: a keyword ("you", "twi", …) or "w:h".
    static Aspect aspectFor(const QString& title);
    void setAspect(const QString& preset);
    // Pixels of the canvas (image and canvas paddings, not the frame), and the same in megapixels with
    // one decimal.
    qint64 canvasPixelCount() const;
    double canvasMegapixels() const;
    double outerRadiusEffective() const;
    double innerRadiusEffective() const;

    // --- Layers
    void layoutLayers();
    void layoutShadows();
    // Smooths the mesh texture for an export (the editor shows it unsmoothed).
    void blurMeshLayer();
    // How one shadow layer is drawn. Lengths in image pixels, y up.
    struct ShadowSpec {
        bool hidden = true;
        QRectF frame;
        double cornerRadius = 0;
        QPointF offset;
        double radius = 0;
        double opacity = 0;
        bool operator==(const ShadowSpec&) const = default;
    };
    struct ShadowInput {
        double intensity = 0; // 0 when the canvas colour is clear
        double megapixels = 0;
        double imageHeight = 0;
        double padBB = 0, padBL = 0;
        double canvasW = 0, canvasH = 0;
        double innerRadius = 0;
        double targetOpacity = 0;
    };
    static std::array<ShadowSpec, 5> shadowSpecs(const ShadowInput& in);
    // The shadows as the last layout left them.
    std::array<ShadowSpec, 5> shadows;
    // The shadows' blurred coverage (an alpha image) over a frame of `size` (y up), drawn at 1 / factor of
    // its pixels: a box-blur approximation of a Gaussian of sigma radius / 2, as layer shadows have.
    static QImage shadowImage(const std::array<ShadowSpec, 5>& specs, const QSizeF& size, int factor);
    // The part `strip` (pixels, rows top down) of a mask made at 1 / factor, at full size in `color`, its
    // coverage dithered by the tile (laid from the frame's bottom-left, frameHeight pixels high).
    static QImage shadowStrip(const QImage& mask, int factor, const QRect& strip, int frameHeight,
                              const QImage& dither, const QColor& color);
    // The two tiled textures made once per run: the grain over the background and the dither of the
    // shadows.
    static QImage grainTile(qint32 seed);
    static QImage shadowGrainTile(qint32 seed);

    // --- Commands
    enum class SwitchOn { TooLarge, Shown, SwitchedOn };
    // Turns the backdrop on with the stored configuration, or shows it again when it is on. Canvases
    // above 15 megapixels are refused (the caller tells the user).
    SwitchOn switchOn(const QString& method);
    // Off: no paddings but those that hold annotations, no radii.
    void reset();
    void randomize(const QString& method);
    void reverseColors();
    // Crops the screenshot to its content and gives it a fixed margin.
    void smartAdjust();
    // The backdrop's own keys: ' a new texture, ] and [ a stronger and weaker shadow. Every key ends with
    // an undo entry (none when nothing changed).
    void handleKey(int code, quint32 modifiers, const std::optional<QString>& chars);
    // The dominant colour of the border of the crop: the fill of the canvas ring, clear when the border
    // is not opaque (which also drops the shadow). Any thread; cached per crop.
    QColor bestCanvasColor();
    QVariantMap telemetryProps() const;

    // 1 − s of each stop, in reverse order, in the shortest text that reads back to the same double.
    static QString reversedStops(const QString& stops);
    static QString reversedColors(const QString& colors);
    // The colour of the border pixels by the rule of bestCanvasColor() (bytes blue, green, red, alpha).
    static QColor dominantBorderColor(const uchar* pixels, qsizetype bytesPerRow, int x0, int y0, int w,
                                      int h);

    // Rebuilds from `c`: switches on, lays out, draws the background (unless light) and saves.
    void setup(bool light);

private:
    Document& doc_;
    qint32 grainSeed_ = 0;
    double scale() const;

    // What lshadow shows was made for these.
    struct ShadowKey {
        std::array<ShadowSpec, 5> specs;
        QSizeF size;
        QColor color;
        bool operator==(const ShadowKey&) const = default;
    };
    std::optional<ShadowKey> shadowKey_;

    QColor cachedCanvasColor = Qt::transparent;
    QString cachedCrop;
    std::mutex bestCanvasColorLock;
};

inline size_t qHash(const Backdrop::RGBColor& c, size_t seed = 0) {
    return ::qHash((uint(c.red) << 16) | (uint(c.green) << 8) | c.blue, seed);
}
