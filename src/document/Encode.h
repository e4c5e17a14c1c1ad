#pragma once
// The one JSON writer of the document model: compact text with sorted keys, so equal records always give
// byte-identical text (the undo history compares snapshots as text). Empty text on failure.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

QString encode(const QJsonObject& record);
QString encode(const QJsonArray& record);
