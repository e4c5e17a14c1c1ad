#pragma once
// Keys for the chosen annotation (escape, duplicate, size, next, delete) and copies of objects: duplicate,
// insert from a record, and the object clipboard behind Command+C and Command+V. The clipboard keeps the
// copied object's copyDump() and outlives the screenshot it came from; the system clipboard then holds
// only a marker text, so the next paste finds no image and inserts the object. An image object is copied
// as an image instead (through the exporter, as PNG).
#include "core/Provider.h"
#include "document/KeyEvt.h"

#include <QImage>
#include <QString>

#include <optional>

class Document;

class ObjectKeys {
public:
    explicit ObjectKeys(Document& doc) : doc_(doc) {}
    ObjectKeys(const ObjectKeys&) = delete;
    ObjectKeys& operator=(const ObjectKeys&) = delete;

    std::optional<QString> copiedString;
    std::optional<QString> copiedType;

    void keyDown(const KeyEvt& key);
    void keyUp(const KeyEvt& key);
    void duplicate(int shift);
    void insertObject(const QString& type, const QString& json, const QString& source, int offset);
    // An image on the system clipboard becomes an image object in the middle of the view: true when one was
    // made.
    bool pasteImage();
    // The marker text a copy puts on the system clipboard: "Glimra Arrow" for an ObjArrow.
    static QString clipboardMarker(const QString& typeName);

    // Puts an image on the system clipboard as PNG; the exporter installs it.
    static inline Provider<void(const QImage& image, double dpr)> imageCopier;

private:
    void copy();
    Document& doc_;
};
