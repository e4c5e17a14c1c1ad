#pragma once
// Keys for the chosen annotation (escape, duplicate, size, next, delete) and copies of objects: duplicate
// and insert from a record.
#include "document/KeyEvt.h"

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

private:
    Document& doc_;
};
