#pragma once
// The arrow annotation: from a start point to an end point with its head at the end. Type 0 fills one of
// the outline templates (style 0 to 3), 1 strokes a line with an open chevron at the end, 2 with one at
// both ends, 4 fills a hand-drawn arrow shaped by the random values of its seed. Every type bends through
// its middle handle along a circular arc.
#include "document/FreehandHelper.h"
#include "document/ProtoObject.h"
#include "render/ShapeLayer.h"

#include <QPointF>

#include <array>
#include <optional>
#include <vector>

class ObjArrow : public ProtoObject {
public:
    ObjArrow(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    // Largest stroke width of the stroked types by size index.
    static constexpr std::array<double, 10> arrowLineWidths = {1, 2, 3, 4, 6, 10, 14, 20, 28, 40};
    struct Profile {
        double w1, w2, h; // tail width, shaft width at the head, head length: doubled template units
    };
    static constexpr std::array<Profile, 4> arrProfiles = {
        {{28, 36, 98}, {22, 28, 78}, {24, 24, 46}, {60, 60, 43}}};

    int style = 0;
    int type = 0;
    double midpa = 0; // bend: angle between the chord and the start-to-middle direction; 0 straight
    double midpd = 0.5; // distance of the middle point from the start, as a fraction of the chord
    QPointF center;
    double radius = 0;
    double width = 0; // stroke width of the stroked types at the last redraw
    bool reversed = false;
    std::optional<quint64> seed;
    std::vector<double> rnd;

    std::shared_ptr<ShapeLayer> shape() const { return shape_; }

    void redraw() override;
    std::optional<ObjectState> handleName(double x, double y) const override;
    void mouseDrag(const CanvasEvent& event, double x, double y, int button) override;
    void mouseUp() override;
    void dblClick() override;
    void keyDown(const KeyEvt& key) override;
    void keyUp(const KeyEvt& key) override;
    std::optional<QString> getProperty(const QString& name) const override;
    void setProperty(const QString& name, const QString& value) override;
    QString dump() const override;
    bool load(const QString& json) override;

    void cycleStyle(const QString& method);
    // The filled template arrow bent through the middle point; sets center and radius.
    QPainterPath bentTemplatePath(int templateStyle, QPointF from, QPointF delta, double headScale,
                                  double tailScale);
    // The hand-drawn arrow of stroke width `width`, straight or bent through the middle point (which sets
    // center and radius; an arrow bent by almost nothing is drawn straight).
    QPainterPath sketchPath(QPointF from, QPointF delta, double headScale, double width);
    QPainterPath bentSketchPath(QPointF from, QPointF delta, double headScale, double width);
    // A hand-drawn head: two wings from the tip back towards `base`, a third stroke across when closed.
    QPainterPath sketchHead(bool closed, QPointF tip, QPointF base, double width);
    // The stamp of everything the drawn path depends on.
    QString pathStamp(QPointF from, QPointF delta) const;
    // Draws a seed when there is none and expands it into rnd (xorshift64*): the same seed, the same values.
    void reseed();
    static std::vector<double> randomValues(quint64 seed);

    // Registers the class with the object factory under "ObjArrow", replacing any kind registered there.
    static void registerType();

private:
    // The middle point of the bend from the stored rect and the circle through start, middle and end.
    void updateBendCircle(QPointF from, QPointF delta);
    const Profile& profile() const;
    double random(size_t i) const { return i < rnd.size() ? rnd[i] : 0; }
    // The filled outline of hand-drawn samples, their width swelling by the seed's profile between 0.8 and
    // 1.2 times `width`.
    QPainterPath sketchOutline(Points samples, double width) const;
    static quint64 newSeed();

    std::shared_ptr<ShapeLayer> shape_;
    QString pathStamp_;
};
