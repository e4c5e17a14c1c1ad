#include "core/DisplayText.h"

#include <QList>

#include <string>

namespace DisplayText {

namespace {

bool dropped(char32_t c) {
    if (c == '\n') return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;        // C0, DEL, C1
    if (c >= 0x202A && c <= 0x202E) return true;                  // embeddings and overrides
    if (c >= 0x2066 && c <= 0x2069) return true;                  // isolates
    if (c == 0x200E || c == 0x200F || c == 0x061C) return true;   // direction marks
    if (c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)) return true; // BOM, interlinear marks
    return false;
}

} // namespace

QString safe(const QString& text, int maxLength) {
    std::u32string kept;
    kept.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        if (c == '\t') c = ' ';
        if (c == '\r' || dropped(c)) continue; // "\r\n" stays one break
        kept.push_back(c);
    }
    if (maxLength >= 1 && kept.size() > size_t(maxLength)) {
        // The ellipsis counts towards the limit.
        kept.resize(size_t(maxLength - 1));
        while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\n'))
            kept.pop_back();
        kept.push_back(0x2026);
    }
    return QString::fromUcs4(kept.data(), qsizetype(kept.size()));
}

} // namespace DisplayText
