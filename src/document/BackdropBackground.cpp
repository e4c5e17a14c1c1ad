/*
 * Draws whatever lies behind the screenshot and derives the shadow's colour and opacity from the
 * configured colours. setup() picks a drawing method by mode, then computes the derived colours
 * from the lists that method leaves in the configuration. Pictures arrive through setImage(),
 * setImageMode() or takeWallpaper(), meet in backdropImage and are shown by drawImage(), which
 * rewrites the configuration to the image kind. File reads and blurs leave the main thread and
 * post their results back to it, where a QPointer and a generation counter decide whether they
 * still count. Loads and blurs have separate counters.
 */
#include "document/BackdropBackground.h"

#include "analysis/PixelMagic.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Backdrop.h"
#include "document/BgHelper.h"
#include "platform/Dispatch.h"
#include "platform/ImageFileLoader.h"

#include <QPointer>

#include <cmath>

namespace {

// The word serves both as a mode in the configuration and as the path that setImage() understands
// as the desktop picture.
const QString kWallpaper = QStringLiteral("wallpaper");
const QString kImage = QStringLiteral("image");

// Shared by all backdrops. Until it is set both function pointers are null, and takeWallpaper()
// answers None.
BackdropBackground::WallpaperSource wallpaperSource_; // main thread

// The mean of the picture's (premultiplied) pixels as an opaque colour: what redrawing it into a single
// pixel gives.
QColor averageColor(const QImage& image) {
    // The fixed 32-bit format lets each row be read as QRgb. Being premultiplied, a transparent
    // pixel adds to the count but not to the sums, so it pulls the mean towards black.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull() || pixels.width() == 0 || pixels.height() == 0) return QColor(Qt::black);
    quint64 r = 0, g = 0, b = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            r += quint64(qRed(row[x]));
            g += quint64(qGreen(row[x]));
            b += quint64(qBlue(row[x]));
        }
    }
    const quint64 n = quint64(pixels.width()) * quint64(pixels.height());
    // Adding n / 2 rounds to nearest instead of down: a sum of 7 over 2 pixels gives (7 + 1) / 2 =
    // 4, not 3.
    return QColor(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n));
}

// Hue, saturation and brightness, with an achromatic colour's undefined hue read as 0.
struct Hsb {
    double h, s, b;
};
std::optional<Hsb> hsb(const QColor& color) {
    if (!color.isValid()) return std::nullopt;
    const QColor c = color.toHsv();
    // Qt reports a hue of -1 for greys, which fromHsvF() would not accept when the callers build a
    // colour from it again.
    return Hsb{std::max(0.0, double(c.hsvHueF())), c.hsvSaturationF(), c.valueF()};
}

// An unreadable, infinite or NaN item stays in the list as 0, so later items keep their positions:
// "0.2,x,0.5" gives 0.2, 0, 0.5. Empty items vanish instead: "0.2,,0.5" gives two numbers.
QList<double> numbers(const QString& text) {
    QList<double> out;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = piece.trimmed().toDouble(&ok);
        out << (ok && std::isfinite(v) ? v : 0.0);
    }
    return out;
}

} // namespace

// Only stores the reference. The owner creates this object as one of its own members, while
// members declared after it do not exist yet.
BackdropBackground::BackdropBackground(Backdrop& owner)
    : owner_(owner), reader_([](const QString& path) { return ImageFileLoader::read(path).image; }) {}

void BackdropBackground::setWallpaperSource(const WallpaperSource& source) {
    wallpaperSource_ = source;
}

BackdropBackground::WallpaperSource BackdropBackground::wallpaperSource() {
    return wallpaperSource_;
}

void BackdropBackground::setFileReader(FileReader reader) {
    // An empty function is ignored, so reader_ can be called on the background thread without a
    // check.
    if (reader) reader_ = std::move(reader);
}

QList<QColor> BackdropBackground::parseColors(const QString& text) {
    QList<QColor> out;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << PixelMagic::colorFromHex(piece, 1);
    // The list is never empty, which setup() relies on when it takes colors.first() for the flat
    // kind.
    if (out.isEmpty()) out << PixelMagic::colorFromHex(QStringLiteral("#202020"), 1);
    return out;
}

QList<double> BackdropBackground::parseStops(const QString& text) {
    return numbers(text);
}

QPointF BackdropBackground::parsePoint(const QString& text, const QPointF& fallback) {
    const QList<double> v = numbers(text);
    // "0.5" alone gives the fallback, while "0.5,x" gives (0.5, 0) because the unreadable item
    // counts as 0. Numbers after the second are ignored.
    return v.size() < 2 ? fallback : QPointF(v[0], v[1]);
}

void BackdropBackground::setup(bool light) {
    Backdrop::Config& c = owner_.c;
    QList<QColor> colors = parseColors(c.colors);
    QList<double> stops = parseStops(c.stops);
    if (c.mode == kWallpaper)
        Telemetry::shared().oops(QStringLiteral("setup(light:)"),
                                 QStringLiteral("MODE SHOULD NEVER BE WALLPAPER NOW!"));

    // Images are not reloaded or blurred again by every setup, only on a change of kind.
    const bool pictured = c.mode == kImage || c.mode == kWallpaper;
    if (!light && (!pictured || c.mode != currentBgMode)) {
        bool showImage = c.mode == kImage;
        if (c.mode == QLatin1String("flat")) {
            drawFlat(colors.first());
        } else if (c.mode == QLatin1String("mesh")) {
            drawMesh(colors, stops);
        } else if (c.mode == QLatin1String("gradient")) {
            drawGradient(colors, stops, c.gradType, c.gradStart, c.gradEnd);
        } else if (c.mode == kWallpaper) {
            timerStart(QStringLiteral("setupWallpaper"));
            // Only a picture available now is drawn here. One that is still coming draws itself on
            // arrival and then asks for another setup.
            showImage = takeWallpaper(Then::Setup) == Wallpaper::Taken;
            timerEnd(QStringLiteral("setupWallpaper"));
        }
        if (showImage) {
            drawImage();
            // drawImage() has replaced the configured colours with the picture's average, so the
            // lists parsed at the top are stale and the derived colours below would not match the
            // picture.
            colors = parseColors(c.colors);
            stops = parseStops(c.stops);
        }
    }
    // Read again from the configuration because drawImage() may have turned "wallpaper" into
    // "image".
    currentBgMode = c.mode;

    baseColor = BgHelper::middleColor(colors, stops);
    darkestColor = BgHelper::darkestColor(colors);
    const double lightness = BgHelper::oklab(baseColor)[0];
    // Runs from 0.36 for lightness 0 down to 0.072 for lightness 1; a lightness of 0.5 gives (0.4
    // + 0.2) * 0.36 = 0.216.
    shadowTargetOpacity = ((1 - lightness) * 0.8 + 0.2) * 0.36;
    const Hsb d = hsb(darkestColor).value_or(Hsb{0, 0, 0});
    // Lifts weak saturation strongly: 0.5 becomes 1 - 0.5 * 0.0625, about 0.97. Zero is kept apart
    // because the formula would give 0.5 there and tint the shadow of a grey with hue 0, which is
    // red.
    const double saturation = d.s == 0 ? 0 : 1 - 0.5 * std::pow(1 - d.s, 4);
    shadowColor = QColor::fromHsvF(float(d.h), float(saturation), float(0.25 * d.b), 1.0f);
}

void BackdropBackground::drawFlat(const QColor& color) {
    GradientLayer& g = *owner_.lgradient;
    g.setHidden(false);
    g.setFrame(owner_.lbackdrop->bounds());
    g.setType(GradientLayer::Type::Radial);
    g.setStartPoint({0.5, 0.5});
    g.setEndPoint({-0.19, -0.19});
    // Holds when this is called on its own; within setup() the value is computed again after the
    // drawing.
    baseColor = color;

    // Darker and a little more saturated towards the edge, on an exponential ease; white stays plain.
    const double lightness = BgHelper::oklab(color)[0];
    // The shift shrinks as the colour gets lighter: 0.2 at lightness 0, about 0.077 at 0.5.
    const double offset = lightness > 0.99 ? 0 : 0.2 * std::exp(-1.9 * lightness);
    const Hsb from = hsb(color).value_or(Hsb{0.5, 0.5, 0.5});
    const double endB = std::max(from.b - offset, 0.0);
    // A grey has no real hue, so its saturation stays 0 and the edge only darkens.
    const double endS = from.s == 0 ? 0 : std::min(from.s + offset, 1.0);
    QList<qreal> locations;
    QList<QColor> colors;
    for (int i = 0; i < 10; ++i) {
        // Runs from 0 at i = 0 to (15 - 1) / 14 = 1 at i = 9, slowly at first: at i = 3, a third
        // of the way out, it is only about 0.1, so most of the shading sits near the edge.
        const double f = (std::pow(15.0, i / 9.0) - 1) / 14;
        locations << i / 9.0;
        colors << QColor::fromHsvF(float(from.h), float(from.s + (endS - from.s) * f),
                                   float(from.b + (endB - from.b) * f), 1.0f);
    }
    g.setLocations(locations);
    g.setColors(colors);
}

void BackdropBackground::drawMesh(const QList<QColor>& colors, const QList<double>& stops) {
    owner_.lgradient->setHidden(true);
    const Backdrop::Config& c = owner_.c;
    // An absent meshType, or one other than "grad", takes the noise texture.
    const std::optional<QImage> texture = c.meshType == QStringLiteral("grad")
                                              ? BgHelper::noiseGradient(80, colors, stops, c.seed)
                                              : BgHelper::noiseTexture(80, colors, stops, c.seed);
    if (!texture) return;
    ++blurGeneration_; // a blurred picture still on its way is no longer wanted
    owner_.lbackdrop->setContents(*texture);
    owner_.lbackdrop->setContentsGravity(Layer::Gravity::ResizeAspectFill);
    owner_.lbackdrop->setMagnificationFilter(Layer::Filter::Linear);
}

void BackdropBackground::drawGradient(const QList<QColor>& colors, const QList<double>& stops,
                                      const QString& type, const QString& start, const QString& end) {
    GradientLayer& g = *owner_.lgradient;
    g.setHidden(false);
    g.setFrame(owner_.lbackdrop->bounds());
    g.setType(type == QLatin1String("radial") ? GradientLayer::Type::Radial : GradientLayer::Type::Axial);
    g.setStartPoint(parsePoint(start, {0, 1}));
    g.setEndPoint(parsePoint(end, {1, 0}));
    QList<qreal> locations(stops.begin(), stops.end());
    // The stops hold only the inner positions, so the ends are added here: "0.15,0.3,0.6,0.8"
    // becomes six locations for six colours. An empty list becomes 0 and 1. The start must be
    // added first, since last() needs a non-empty list.
    if (locations.isEmpty() || locations.first() != 0) locations.prepend(0);
    if (locations.last() != 1) locations.append(1);
    g.setLocations(locations); // the layer spreads the colours evenly when the counts differ
    g.setColors(colors);
}

// Taken only fills backdropImage and leaves the drawing to the caller; Coming draws and emits its
// signals by itself when the file has been read. None changes nothing.
BackdropBackground::Wallpaper BackdropBackground::takeWallpaper(Then then) {
    if (wallpaperSource_.screenPicture) {
        const QImage picture = wallpaperSource_.screenPicture(0);
        if (!picture.isNull()) {
            backdropImage = picture;
            return Wallpaper::Taken;
        }
    }
    // Copied here so that the background thread does not read the static source, which belongs to
    // the main thread.
    QImage (*const pictureFile)(int) = wallpaperSource_.pictureFile;
    if (!pictureFile) return Wallpaper::None;
    // The file may take a while to find and decode: read it off the main thread, like any image file,
    // and show it only if nothing newer was chosen meanwhile.
    const quint64 generation = ++loadGeneration_;
    ++pendingLoads_;
    QPointer<BackdropBackground> self(this);
    Dispatch::background(
        [self, pictureFile, generation, then] {
            const QImage picture = pictureFile(0);
            Dispatch::main([self, picture, generation, then] {
                if (!self) return;
                // Counted down before the generation check, so that a dropped result also ends
                // busy().
                --self->pendingLoads_;
                if (generation != self->loadGeneration_ || picture.isNull()) return;
                self->backdropImage = picture;
                self->drawImage();
                if (then == Then::Setup) {
                    emit self->setupRequested();
                } else {
                    emit self->saveRequested();
                    emit self->undoRecordRequested();
                }
            });
        },
        Dispatch::Priority::UserInitiated);
    return Wallpaper::Coming;
}

void BackdropBackground::drawImage() {
    if (!backdropImage) {
        if (awaitingFile_) return; // the chosen file shows when it is read
        timerStart(QStringLiteral("setupWallpaper"));
        const Wallpaper found = takeWallpaper(Then::Setup);
        timerEnd(QStringLiteral("setupWallpaper"));
        if (found != Wallpaper::Taken) return;
    }
    Backdrop::Config& c = owner_.c;
    // The copy keeps the picture alive for the worker even if backdropImage is replaced meanwhile.
    const QImage image = *backdropImage;
    // Raised even without a blur, so that an unfinished blur of an earlier picture cannot
    // overwrite this one.
    const quint64 generation = ++blurGeneration_;
    if (c.blur > 0) {
        const double blur = c.blur;
        ++pendingBlurs_;
        QPointer<BackdropBackground> self(this);
        Dispatch::background(
            [self, image, blur, generation] {
                timerStart(QStringLiteral("Setup Blur"));
                const double w = image.width(), h = image.height();
                // Fits the picture into 480 by 480 with its proportions kept: 1920 × 1080 becomes
                // 480 × 270, and 1080 × 1920 first gives a height of 853 and is then refitted to
                // 270 × 480.
                double fitW = 480, fitH = h * 480 / w;
                if (fitH > 480) {
                    fitH = 480;
                    fitW = w * 480 / h;
                }
                const QImage small = BgHelper::resize(image, fitW, fitH).value_or(image);
                const QImage blurred = BgHelper::blurCrop(small, 2 * blur).value_or(small);
                timerEnd(QStringLiteral("Setup Blur"));
                Dispatch::main([self, blurred, generation] {
                    if (!self) return;
                    --self->pendingBlurs_;
                    if (generation != self->blurGeneration_) return; // a newer picture or blur took over
                    self->owner_.lbackdrop->setContents(blurred);
                    emit self->contentsChanged();
                });
            },
            Dispatch::Priority::UserInitiated);
    } else {
        owner_.lbackdrop->setContents(image);
    }
    owner_.lbackdrop->setContentsGravity(Layer::Gravity::ResizeAspectFill);
    owner_.lbackdrop->setMagnificationFilter(Layer::Filter::Linear);

    const QString average = PixelMagic::hexString(averageColor(image));
    owner_.lgradient->setHidden(true);
    c.mode = kImage;
    // The same colour twice makes the derived base and shadow colours follow the picture.
    c.colors = average + QLatin1Char(',') + average;
    c.stops = QString();
    c.noise = 0.03;
}

void BackdropBackground::setImage(const QString& path) {
    const quint64 generation = ++loadGeneration_;
    // While this is set, drawImage() without a picture waits for the file instead of fetching the
    // desktop picture.
    awaitingFile_ = path != kWallpaper;
    if (path == kWallpaper) {
        timerStart(QStringLiteral("setupWallpaper"));
        const Wallpaper found = takeWallpaper(Then::SaveAndUndo);
        timerEnd(QStringLiteral("setupWallpaper"));
        // The arriving picture emits the save and undo signals itself, so emitting them here too
        // would record the step before the picture shows.
        if (found == Wallpaper::Coming) return;
        if (found == Wallpaper::Taken) drawImage();
        emit saveRequested();
        emit undoRecordRequested();
        return;
    }
    ++pendingLoads_;
    QPointer<BackdropBackground> self(this);
    // A copy, so that a later setFileReader() does not disturb a load under way.
    const FileReader reader = reader_;
    Dispatch::background([self, reader, path, generation] { loadFile(self, reader, path, generation); },
                         Dispatch::Priority::UserInitiated);
}

// Static because it runs on a background thread, where the object may already be gone; self is
// only followed back on the main thread.
void BackdropBackground::loadFile(QPointer<BackdropBackground> self, const FileReader& reader,
                                  const QString& path, quint64 generation) {
    timerStart(QStringLiteral("Load Backdrop File"));
    const QImage image = reader(path);
    timerEnd(QStringLiteral("Load Backdrop File"));
    Dispatch::main([self, image, generation] {
        if (!self) return;
        --self->pendingLoads_;
        // Only the newest choice shows: an older file that took longer to read is dropped.
        if (generation != self->loadGeneration_) return;
        self->awaitingFile_ = false;
        if (!image.isNull()) {
            self->setImageMode(image);
            emit self->undoRecordRequested();
        } else {
            self->setImage(kWallpaper);
            Telemetry::shared().oops(QStringLiteral("loadFile(path:)"),
                                     QStringLiteral("Failed to open image file"));
        }
    });
}

void BackdropBackground::setImageMode(const QImage& image) {
    ++loadGeneration_; // a file still loading was chosen before this picture
    awaitingFile_ = false;
    backdropImage = image;
    Backdrop::Config& c = owner_.c;
    c.mode = kImage;
    c.colors = QStringLiteral("#000000,#000000");
    c.stops = QString();
    c.noise = 0.03;
    drawImage();
    emit setupRequested();
}
