/*
 * Maps language codes to menu labels and back by scanning one fixed table, whose row order also
 * decides the order of the offered languages.
 */
#include "preferences/OcrLanguages.h"

#include "platform/TextRecognizer.h"

namespace OcrLanguages {

const QList<std::pair<QString, QString>>& table() {
    // Built once on first use, so the returned reference stays valid for later calls.
    static const QList<std::pair<QString, QString>> t = {
        {"en-US", "English+"},
        {"fr-FR", "French"},
        {"zh-Hans", "Chinese"},
        {"it-IT", "Italian"},
        {"es-ES", "Spanish"},
        {"de-DE", "German"},
        {"pt-BR", "Portuguese (Brazil)"},
        {"ko-KR", "Korean"},
        {"ja-JP", "Japanese"},
        {"uk-UA", "Ukrainian"},
        {"ru-RU", "Cyrillic"},
        {"yue-Hans", "Chinese (Cantonese)"},
        {"th-TH", "Thai"},
        {"vi-VT", "Vietnamese"},
        {"ar-SA", "Arabic"},
        {"ars-SA", "Arabic (Najdi)"},
        {"tr-TR", "Turkish"},
        {"id-ID", "Indonesian"},
        {"cs-CZ", "Czech"},
        {"da-DK", "Danish"},
        {"nl-NL", "Dutch"},
        {"no-NO", "Norwegian"},
        {"nn-NO", "Norwegian (Nynorsk)"},
        {"nb-NO", "Norwegian (Bokmål)"},
        {"ms-MY", "Malay"},
        {"pl-PL", "Polish"},
        {"ro-RO", "Romanian"},
        {"sv-SE", "Swedish"},
        {"fi-FI", "Finnish"},
        {"hi-IN", "Hindi"},
        {"mr-IN", "Marathi"},
    };
    return t;
}

// "ru-RU" gives "Cyrillic". An unknown code such as "xx-YY" comes back unchanged, and code()
// returns it unchanged too, so a round trip keeps it.
QString label(const QString& code) {
    for (const auto& [c, l] : table())
        if (c == code) return l;
    return code;
}

QString code(const QString& label) {
    for (const auto& [c, l] : table())
        if (l == label) return c;
    return label;
}

// The list holds the recogniser's data names, not codes, so each code is translated before the
// lookup. No match gives an empty list.
QStringList supported(const QStringList& installedData) {
    QStringList out;
    for (const auto& [c, l] : table())
        if (installedData.contains(TextRecognizer::traineddataName(c))) out << c;
    return out;
}

} // namespace OcrLanguages
