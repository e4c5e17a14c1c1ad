/*
 * Turns short path texts into filled arrows and pins, and computes stroked chevron arrows directly
 * from their geometry. The texts are parsed into shared tables on first use; the builders then run
 * each coordinate pair of a template through their own placement function inside drawCommands.
 * Filled arrows anchor the head at the tip and the tail at the start, which lets the shaft stretch
 * without distorting either end. Bent stroked arrows get their arc from circumcenter, and the
 * chevrons are turned to follow it. Angles are in radians, counter-clockwise with y up.
 */
#include "document/ArrHelper.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Arrows lie along the x axis, with the tail near x = 0 and the tip near x = 100. The builders
// treat x above 50 as head and the rest as tail, so a new outline needs its points on the proper
// side. The order here is the style index.
const char* const kArrowTexts[] = {
    "M53.7652875,-22.0862065 L99.3160599,-1.02738847 C99.889116,-0.790629559 100.159829,-0.138721055 99.9207148,0.428689928 C99.8066677,0.699320215 99.5893827,0.914464797 99.3160599,1.02738847 L53.7652875,22.0862065 C53.0012127,22.401885 52.1233537,22.0444897 51.8045345,21.2879418 C51.717018,21.0802678 51.6783351,20.8556096 51.6914109,20.6309546 L52.2225383,10.5056801 C52.267371,9.7354128 51.7106733,9.06853969 50.9559232,8.95342719 L50.788311,8.93724569 L1.57924106,7.07345251 C0.479810951,7.02811733 0.00771303772,6.50969906 0.00771303772,5.42249362 L0.00771303772,-5.42249362 C0.00771303772,-6.39307591 0.479810951,-7.02811733 1.57924106,-7.07345251 L50.788311,-8.93724569 C51.5668575,-8.96934918 52.1819275,-9.58389119 52.2228741,-10.3389323 L52.2225383,-10.5056801 L51.6914109,-20.6309546 C51.6437763,-21.4493636 52.2752129,-22.1510503 53.1017641,-22.1982157 C53.3286541,-22.2111627 53.5555474,-22.1728609 53.7652875,-22.0862065",
    "M66.6199422,-20.4497473 C67.4098289,-20.1253199 76.0424066,-15.6504186 82.7171847,-11.8170792 C89.3919628,-7.98373971 94.2883667,-5.10382968 99.0168535,-1.72767884 C99.8472491,-1.13477443 100.317864,-0.0246084742 99.752824,0.9295622 C99.5762545,1.22773101 99.2831266,1.54423891 99.0168535,1.72789337 C94.7865041,4.64565982 90.1950052,7.50560371 83.7380537,11.1781619 C77.2811023,14.85072 69.6457673,19.0763064 66.4981664,20.4947551 C65.5617448,20.9167483 64.2849599,20.6377095 63.7199195,19.6835389 C63.5676139,19.4263439 63.4755399,19.138906 63.4504165,18.8422011 L62.600339,8.80287021 C62.5136665,7.77927675 61.6537362,6.98675348 60.6108754,6.96935395 L2.51153548,6 C-0.837178493,6 -0.837178493,-6 2.51153548,-6 L60.6108754,-6.96935395 C61.6537362,-6.98675348 62.5136665,-7.77927675 62.600339,-8.80287021 L63.4504165,-18.8422011 C63.5436221,-19.9429503 64.5252959,-20.760875 65.6430464,-20.669087 C65.944334,-20.6443458 66.3024024,-20.5801693 66.6199422,-20.4497473",
    "M99.6584753,-0.743776003 C100.069251,-0.374612889 100.102985,0.257652804 99.7338224,0.668428947 L99.6971532,0.707106781 L77.2600935,20.8731251 C76.6439293,21.4268697 75.6955308,21.3762687 75.1417861,20.7601045 C75.1028245,20.716751 75.066423,20.6711634 75.0327669,20.6235736 L71.6833728,15.8875304 C71.3089196,15.3580536 71.3171308,14.6478971 71.7037263,14.1272198 L77.1455208,6.79806599 C77.3101381,6.57635502 77.2638545,6.26317408 77.0421436,6.09855677 C76.9559459,6.03455622 76.8514373,6 76.7440776,6 L2,6 C0.8954305,6 2.84217094e-14,5.1045695 2.84217094e-14,4 L2.84217094e-14,-4 C2.84217094e-14,-5.1045695 0.8954305,-6 2,-6 L76.7440776,-6 C77.02022,-6 77.2440776,-6.22385763 77.2440776,-6.5 C77.2440776,-6.6073597 77.2095214,-6.71186834 77.1455208,-6.79806599 L71.7037263,-14.1272198 C71.3171308,-14.6478971 71.3089196,-15.3580536 71.6833728,-15.8875304 L75.0327669,-20.6235736 C75.5111077,-21.2999475 76.4471888,-21.460485 77.1235627,-20.9821443 C77.1552892,-20.9597068 84.6669268,-14.2135841 99.6584753,-0.743776003",
    "M78.3648697,-15 C79.5276274,-15 80.6597256,-14.6323217 81.594799,-13.9509966 L99.5590887,-0.861627898 C100.041792,-0.509914622 100.143882,0.160969272 99.7871141,0.63683322 C99.7228677,0.722526338 99.6460134,0.798291712 99.5590887,0.861627898 L81.594799,13.9509966 C80.6597256,14.6323217 79.5276274,15 78.3648697,15 L2.17424539,15 C0.973769132,15 0,14.0406102 0,12.8571429 C0,12.6238141 0.0392464699,12.3920517 0.115031274,12.1710074 L3.346886,2.74454163 C3.95723496,0.964315086 3.95723496,-0.964315086 3.346886,-2.74454163 L0.115031274,-12.1710074 C-0.26935705,-13.2921666 0.340976207,-14.5082389 1.47824876,-14.887181 C1.70246987,-14.9618921 1.93756323,-15 2.17424539,-15 L2.17424539,-15",
};

// Pins have their round part centred on (50, 50) with radius 25 and point towards greater y;
// pinPath relies on all three.
const char* const kPinTexts[] = {
    "M25,50 C25,36.1928813 36.1928813,25 50,25 C63.8071187,25 75,36.1928813 75,50 C75,69.9607329 55,73.75 52.5,85 C52.0565531,86.9955109 51.0150513,87.5 50,87.5 C48.9849487,87.5 47.9371276,86.9670742 47.5,85 C45,73.75 25,69.998403 25,50",
    "M49.9987059,88.7457631 C49.9987059,88.7457631 75.2211928,68.1295281 74.9970444,49.9983385 C74.9970444,36.1921374 63.804907,25 49.9987059,25 C36.1925048,25 25.0003675,36.1921374 25.0003675,49.9983385 C24.7508105,68.2337185 49.9987059,88.7457631 49.9987059,88.7457631",
};

struct Tables {
    std::vector<ArrHelper::Template> arrows, pins;
};

// Parsed on first use; a function-local static is filled exactly once.
const Tables& tables() {
    static const Tables t = [] {
        Tables r;
        for (const char* text : kArrowTexts) r.arrows.push_back(ArrHelper::parsePath(QString::fromLatin1(text)));
        for (const char* text : kPinTexts) r.pins.push_back(ArrHelper::parsePath(QString::fromLatin1(text)));
        return r;
    }();
    return t;
}

QPointF rotated(QPointF v, double phi) {
    const double c = std::cos(phi), s = std::sin(phi);
    return {v.x() * c - v.y() * s, v.x() * s + v.y() * c};
}

// Draws the commands with each coordinate pair placed by place(x, y); include(command) leaves commands out.
template <typename Place, typename Include>
void drawCommands(QPainterPath& path, const ArrHelper::Template& tmpl, Place place, Include include) {
    for (const ArrHelper::Command& c : tmpl) {
        if (!include(c)) continue;
        std::vector<QPointF> pts;
        // A leftover odd number is dropped. Each command draws one segment at most: commands with
        // too few points draw nothing, and surplus points are ignored.
        for (size_t i = 0; i + 1 < c.coords.size(); i += 2) pts.push_back(place(c.coords[i], c.coords[i + 1]));
        if (c.letter == 'M' && !pts.empty()) {
            path.moveTo(pts[0]);
        } else if (c.letter == 'C' && pts.size() >= 3) {
            path.cubicTo(pts[0], pts[1], pts[2]);
        } else if (c.letter == 'L' && !pts.empty()) {
            path.lineTo(pts[0]);
        }
    }
}

double roundHalfAway(double v) {
    return std::round(v); // std::round rounds halves away from zero
}

// Wraps an angle into (-pi, pi] with the constants the stroked arrows are tuned to.
double wrapCoarse(double a) {
    // Corrects by one turn at most, so the input must be less than three half turns from zero. For
    // example, 4 becomes -2.2831852.
    if (a <= -3.1415926) a += 6.2831852;
    else if (a > 3.1415926) a -= 6.2831852;
    return a;
}

// An arc around c from angle a0 turning by sweep (radians, positive counter-clockwise, y up).
void addArc(QPainterPath& path, QPointF c, double r, double a0, double sweep) {
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // Qt measures arc angles in degrees with y down; in this y-up space that mirrors them.
    path.arcMoveTo(box, -a0 * 180 / M_PI);
    path.arcTo(box, -a0 * 180 / M_PI, -sweep * 180 / M_PI);
}

} // namespace

double ArrHelper::sizeFactor(int size) {
    // Clamping comes before the cast, since a negative index would turn into a huge size_t: -1
    // gives 0.33 and 12 gives 6.4.
    return arrowSizeFactors[size_t(std::clamp(size, 0, int(arrowSizeFactors.size()) - 1))];
}

// Marks each space before a letter with '>' and splits there, so "M0,0 L10,5" gives M with {0, 0}
// and L with {10, 5}. A command after the first therefore needs a space before it. Exponents such
// as e-14 survive because they follow a digit and only capital L, M and C are removed.
ArrHelper::Template ArrHelper::parsePath(const QString& text) {
    static const QRegularExpression commandStart(" ([A-Z])", QRegularExpression::CaseInsensitiveOption);
    QString marked = text;
    marked.replace(commandStart, ">\\1");
    Template out;
    for (const QString& piece : marked.split('>', Qt::SkipEmptyParts)) {
        Command c{piece.at(0), {}};
        QString nums = piece;
        nums.remove('L').remove('M').remove('C').replace(',', ' ');
        for (const QString& n : nums.split(' ', Qt::SkipEmptyParts)) c.coords.push_back(n.toDouble()); // 0 if not a number
        out.push_back(std::move(c));
    }
    return out;
}

const std::vector<ArrHelper::Template>& ArrHelper::arrowTemplates() {
    return tables().arrows;
}

const std::vector<ArrHelper::Template>& ArrHelper::pinTemplates() {
    return tables().pins;
}

// Template x = 100 lands exactly on the tip and x = 0 on the start. With size 2 (factor 0.7),
// headScale 1 and dpr 1, a point at x = 90 sits 7 units behind the tip however long the arrow is.
// Only the template is multiplied by dpr; start and offset are used as given.
QPainterPath ArrHelper::arrowPath(int size, const Template& tmpl, QPointF start, QPointF offset, double headScale,
                                  double tailScale, double dpr) {
    const QPointF tip = start + offset;
    const double phi = std::atan2(offset.y(), offset.x());
    const double f = sizeFactor(size);
    const double kh = headScale * f * dpr, kt = tailScale * f * dpr;
    QPainterPath path;
    drawCommands(
        path, tmpl,
        [&](double x, double y) {
            return x > 50 ? tip + kh * rotated({x - 100, y}, phi) : start + kt * rotated({x, y}, phi);
        },
        [](const Command&) { return true; });
    return path;
}

QPainterPath ArrHelper::headPath(int size, const Template& tmpl, QPointF start, QPointF offset, double angle,
                                 double scale, double dpr) {
    const QPointF tip = start + offset;
    const double k = scale * sizeFactor(size) * dpr;
    QPainterPath path;
    drawCommands(
        path, tmpl,
        [&](double x, double y) {
            return x > 50 ? tip + k * rotated({x - 100, y}, angle) : start + k * rotated({x, y}, angle);
        },
        [](const Command& c) {
            if (c.letter == 'M') return true;
            // One coordinate in the tail half drops the whole command. In the first template this
            // leaves a straight line from (50.79, 8.94) to (50.79, -8.94), which cuts the shaft
            // off. M always stays because the path needs its starting point.
            for (size_t i = 0; i < c.coords.size(); i += 2)
                if (c.coords[i] <= 50) return false;
            return true;
        });
    path.closeSubpath();
    return path;
}

// The quarter turn is subtracted because the template points along +y. With direction (0, 1) and
// radius 10 the scale is 0.4, so the first pin's tip at (50, 87.5) lands 15 above the centre. A
// zero direction points the pin along +x.
QPainterPath ArrHelper::pinPath(const Template& tmpl, QPointF center, QPointF direction, double radius) {
    const double phi = std::atan2(direction.y(), direction.x()) - 1.5707963267948966;
    const double k = radius / 25;
    QPainterPath path;
    drawCommands(
        path, tmpl, [&](double x, double y) { return center + k * rotated({x - 50, y - 50}, phi); },
        [](const Command&) { return true; });
    return path;
}

QPointF ArrHelper::circumcenter(QPointF a, QPointF b, QPointF c) {
    const double ax = a.x(), ay = a.y(), bx = b.x(), by = b.y(), cx = c.x(), cy = c.y();
    // Four times the signed area of the triangle, so it vanishes for points on one line. For
    // (0,0), (2,0), (0,2) it is 8 and the centre is (1,1).
    const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    if (!std::isfinite(d) || std::fabs(d) < 1e-9) return (a + b + c) / 3;
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    return {(a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / d,
            (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d};
}

void ArrHelper::strokedArrow(ShapeLayer& layer, const QColor& color, int type, QPointF start, QPointF offset,
                             double w, QPointF middle, double bend, double dpr, double zoom) {
    const double x1 = start.x(), y1 = start.y(), dx = offset.x(), dy = offset.y();
    double a = 0;
    if (dpr == 1) {
        // Shifts an odd-width line by half a pixel so its edges meet pixel borders, plus half the
        // width's fraction: 3 gives 0.5 and 2.4 gives 0.2. Only the straight shaft uses the shift.
        const double odd = std::fmod(std::fabs(roundHalfAway(w)), 2) == 1 ? 0.5 : 0;
        a = odd + std::fmod(roundHalfAway(100 * w), 100) / 100 * 0.5;
    }
    const double theta = std::atan2(dy, dx);
    const QPointF tip(x1 + dx, y1 + dy);
    QPainterPath path;
    double d = 0;
    QPointF s;
    if (std::fabs(bend) < 0.01) {
        // Square caps add half the width beyond each end, so the line is shortened by that much to
        // finish at the start and the tip.
        const QPointF half(w / 2 * std::cos(theta), w / 2 * std::sin(theta));
        path.moveTo(QPointF(x1 + a, y1 + a) + half);
        path.lineTo(tip + QPointF(a, a) - half);
        s = QPointF(x1 + a, y1 + a);
    } else {
        const double m = wrapCoarse(bend);
        const QPointF z = circumcenter(start, middle, tip);
        double r = std::hypot(x1 - z.x(), y1 - z.y());
        if (!std::isfinite(r)) r = 0;
        // The same shortening as an angle: width 10 on radius 100 gives 0.05. A zero radius makes
        // it infinite, and the check before addArc then leaves the arc out.
        const double e = (m > 0 ? 1 : -1) * (w / 2) / r;
        const double from = std::atan2(y1 - z.y(), x1 - z.x()) - e;
        const double to = std::atan2(tip.y() - z.y(), tip.x() - z.x()) + e;
        // Clockwise (angles falling) for a positive bend.
        double sweep = m > 0 ? from - to : to - from;
        // fmod keeps the sign, so a negative result gets a full turn added. With a positive bend,
        // from -3 to 3 gives -6 and then about 0.283, the short way across the half turn.
        sweep = std::fmod(sweep, 2 * M_PI);
        if (sweep < 0) sweep += 2 * M_PI;
        if (r > 0 && std::isfinite(sweep)) addArc(path, z, r, from, m > 0 ? -sweep : sweep);
        // The chord's direction minus the arc's travel direction at the tip. That tangent is a
        // quarter turn from the radius, on the other side when the arc runs clockwise, hence the
        // half turn added for a positive bend.
        double h = theta - std::atan2(tip.y() - z.y(), tip.x() - z.x()) - 1.57079645;
        if (m > 0) h += 3.1415926;
        const double hw = wrapCoarse(h);
        // Turns the chevrons from the chord most of the way to the tangent: 85 percent for slight
        // bends, 92.5 percent at a quarter turn, all of it at a half turn.
        d = hw * (1 - 0.15 * (3.1415926 - std::fabs(hw)) / 3.1415926);
        s = start;
    }
    // Rounds to an even number when zoomed out: 7 becomes 8.
    const double dxh = zoom < 1 ? 2 * roundHalfAway(dx / 2) : dx;
    const double len = std::hypot(dxh, dy);
    const double open = len < 20 ? 0.78539815 : 0.8726646111111112;
    // The quarter-length cap keeps the arms short on small arrows. Width 4 at dpr 1 asks for 17,
    // but a length of 40 allows 10.
    const double q = std::min(0.25 * len, 0.7 * w + 7 * std::sqrt(w) + 0.2 * dpr);
    // The arms point backwards, each open radians off the reverse of u: for u = 0 and 50 degrees
    // they lie at 130 and 230 degrees. Drawing through the point in one stroke gives it a mitred
    // join.
    auto chevron = [&](QPointF at, double u) {
        const double t = u + 3.1415926 - open;
        path.moveTo(at + q * QPointF(std::cos(t), std::sin(t)));
        path.lineTo(at);
        path.lineTo(at + q * QPointF(std::cos(t + 2 * open), std::sin(t + 2 * open)));
    };
    if (type == 2) chevron(s, std::atan2(-dy, -dxh) + d);
    chevron(QPointF(s.x() + dxh, s.y() + dy), std::atan2(dy, dxh) - d);
    layer.setPath(path);
    layer.setLineCap(ShapeLayer::LineCap::Square);
    layer.setLineJoin(ShapeLayer::LineJoin::Miter);
    layer.setStrokeColor(color);
    layer.setFillColor(Qt::transparent);
    layer.setLineWidth(w);
}
