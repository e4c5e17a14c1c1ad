#pragma once
// A picture placed over the screenshot: pasted, appended as a further capture or cut out. Drawn below
// every other annotation with the basic rectangle's border and tint, rounded corners and the tint's alpha
// as its opacity; its corner handles keep the picture's proportions. Its pixels stay out of the record:
// they live in the document's image store under the object's hash, so undo and duplicates find them.
#include "core/Provider.h"
#include "document/ObjRectangleBasic.h"

#include <QImage>
#include <QString>

#include <optional>

class ObjImage : public ObjRectangleBasic {
public:
    ObjImage(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    std::optional<QImage> picture;
    QString imageHash;
    QImage image() const { return picture.value_or(QImage()); }

    // Gives the object its picture and a new hash, places it one image pixel per picture pixel centred
    // in the view (within 100 pixels of the screenshot's edge when it is not smaller than the screenshot),
    // and selects it.
    virtual void setImage(const QImage& image);
    // Cuts the two frames (the picture where it lies over the screenshot, and the screenshot under it)
    // and hands them to the GIF hook; alerts when they do not overlap.
    virtual void saveGIF();
    // The two frames, or none when the image does not overlap the screenshot or has no picture.
    std::optional<std::pair<QImage, QImage>> gifFrames() const;

    // Writes the Before/After GIF; connected by the hub, which owns the export.
    static inline Provider<void(const QImage& overlay, const QImage& screenshot)> saveGIFHook;

    void redraw() override;
    std::optional<ObjectState> handleName(double x, double y) const override;
    void mouseDrag(const CanvasEvent& event, double x, double y, int button) override;
    void keyDown(const KeyEvt& key) override;
    std::optional<QString> getProperty(const QString& name) const override;
    void setProperty(const QString& name, const QString& value) override;
    QString dump() const override;
    bool load(const QString& json) override;

    static void registerType();
};
