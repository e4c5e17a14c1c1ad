/*
 * Builds the states that carry an edge or a point number and converts states to and from text. The
 * two tables serve both directions, so name() and fromName() agree on the plain and resize names;
 * the special points are spelled out in each and must be changed together.
 */
#include "document/ObjectState.h"

#include <array>
#include <utility>

namespace {

const std::array<std::pair<ObjectState::Edge, const char*>, 8> kEdges = {{
    {ObjectState::Edge::TL, "tl"},
    {ObjectState::Edge::T, "t"},
    {ObjectState::Edge::TR, "tr"},
    {ObjectState::Edge::L, "l"},
    {ObjectState::Edge::R, "r"},
    {ObjectState::Edge::BL, "bl"},
    {ObjectState::Edge::B, "b"},
    {ObjectState::Edge::BR, "br"},
}};

const std::array<std::pair<ObjectState::Kind, const char*>, 6> kPlain = {{
    {ObjectState::Creating, "creating"},
    {ObjectState::Unselected, "unselected"},
    {ObjectState::Selected, "selected"},
    {ObjectState::Highlighted, "highlighted"},
    {ObjectState::Editing, "editing"},
    {ObjectState::Move, "move"},
}};

} // namespace

ObjectState ObjectState::resize(Edge edge) {
    ObjectState s(Resize);
    s.edge_ = edge;
    return s;
}

ObjectState ObjectState::point(int number) {
    ObjectState s(Point);
    s.point_ = number;
    return s;
}

// The kind is tested first because the edge means something only for a resize. An empty list gives
// false.
bool ObjectState::isResizeOf(std::initializer_list<Edge> edges) const {
    if (kind_ != Resize) return false;
    for (Edge e : edges)
        if (e == edge_) return true;
    return false;
}

QString ObjectState::name() const {
    if (kind_ == Resize)
        for (const auto& [e, text] : kEdges)
            if (e == edge_) return QString::fromLatin1(text) + QStringLiteral("-resize");
    // The named points are ordinary numbers inside, so they must be caught before the general
    // "point-" form prints them as digits.
    if (kind_ == Point && point_ == kRotatePoint) return QStringLiteral("point-rotate");
    if (kind_ == Point && point_ == kMoveLens) return QStringLiteral("move-lens");
    if (kind_ == Point && point_ == kLensFactor) return QStringLiteral("lens-h-resize");
    if (kind_ == Point) return QStringLiteral("point-") + QString::number(point_);
    for (const auto& [k, text] : kPlain)
        if (k == kind_) return QString::fromLatin1(text);
    return QString();
}

// Reads what name() writes and gives none for any other text, so callers must handle an unknown
// name.
std::optional<ObjectState> ObjectState::fromName(const QString& name) {
    for (const auto& [k, text] : kPlain)
        if (name == QLatin1String(text)) return ObjectState(k);
    if (name.endsWith(QLatin1String("-resize"))) {
        // Cuts the 7 characters of "-resize": "tl-resize" leaves "tl". "lens-h-resize" leaves
        // "lens-h", which is no edge, and falls through to its own test below.
        const QString at = name.chopped(7);
        for (const auto& [e, text] : kEdges)
            if (at == QLatin1String(text)) return resize(e);
    }
    if (name == QLatin1String("point-rotate")) return rotatePoint();
    if (name == QLatin1String("move-lens")) return moveLens();
    if (name == QLatin1String("lens-h-resize")) return lensFactor();
    if (name.startsWith(QLatin1String("point-"))) {
        bool ok = false;
        const int n = name.mid(6).toInt(&ok);
        // "point-3" gives point 3; "point-0", "point--1" and "point-x" are refused.
        if (ok && n >= 1) return point(n);
    }
    return std::nullopt;
}
