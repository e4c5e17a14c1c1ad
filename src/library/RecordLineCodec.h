#pragma once
// The two steps of reading a record line that decide how long a load takes, done directly on the bytes:
// strict Base64 and the JSON object of texts the program writes. Both are several times faster than the
// general readers for the 2 KB lines of a library with recognised text; anything the flat reader does not
// take goes to the general JSON reader.
#include "library/LibraryRecord.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace RecordLineCodec {

// Standard alphabet, "=" padding only at the end, whole quanta, nothing else (no blanks, no line breaks).
std::optional<QByteArray> decodeBase64(QByteArrayView text);

enum class Flat {
    Parsed,  // an object whose members are all texts: record holds them
    NotMine, // valid or not, something else (numbers, nesting, unusual escapes): ask the general reader
};
// One JSON object of text members.
Flat parseFlatObject(QByteArrayView json, LibraryRecord& record);

} // namespace RecordLineCodec
