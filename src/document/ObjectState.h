#pragma once
// What an annotation is doing: being drawn, resting, chosen, under the pointer, edited in place, or
// dragged by its body, an edge or corner, or one of its points. A handle of an object is the state a
// press on it starts. The names ("tl-resize", "point-1") are for telemetry and the pointer's shape only.
#include <QString>

#include <optional>

class ObjectState {
public:
    enum Kind { Creating, Unselected, Selected, Highlighted, Editing, Move, Resize, Point };
    // Edges and corners of a rect-shaped object, named by where they lie on screen.
    enum class Edge { TL, T, TR, L, R, BL, B, BR };

    ObjectState(Kind kind = Creating) : kind_(kind) {}
    static ObjectState resize(Edge edge);
    // Points count from 1.
    static ObjectState point(int number);
    // The turning handle of an object with a direction ("point-rotate").
    static ObjectState rotatePoint() { return point(kRotatePoint); }
    static constexpr int kRotatePoint = -1;
    // The magnifier's lens: dragged by its body ("move-lens") or by its factor handle ("lens-h-resize").
    static ObjectState moveLens() { return point(kMoveLens); }
    static ObjectState lensFactor() { return point(kLensFactor); }
    static constexpr int kMoveLens = -2;
    static constexpr int kLensFactor = -3;

    Kind kind() const { return kind_; }
    std::optional<Edge> edge() const { return kind_ == Resize ? std::optional<Edge>(edge_) : std::nullopt; }
    int pointNumber() const { return kind_ == Point ? point_ : 0; }
    // Dragged by the body, an edge or corner, or a point.
    bool isDrag() const { return kind_ == Move || kind_ == Resize || kind_ == Point; }
    bool isResizeOf(std::initializer_list<Edge> edges) const;

    QString name() const;
    static std::optional<ObjectState> fromName(const QString& name);

    friend bool operator==(const ObjectState& a, const ObjectState& b) {
        return a.kind_ == b.kind_ && a.edge() == b.edge() && a.pointNumber() == b.pointNumber();
    }
    friend bool operator==(const ObjectState& a, Kind kind) { return a.kind_ == kind; }

private:
    Kind kind_;
    Edge edge_ = Edge::TL;
    int point_ = 0;
};
