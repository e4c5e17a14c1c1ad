#pragma once
// What the library computes from one image or one file name: the screenshot test of a name, the recognised
// text and the web domains it names, the dominant and the mean colour. Every function is synchronous and
// runs on the calling thread; recognition takes seconds on a large image, so none of them belongs on the
// GUI thread.
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class LibraryAnalysis {
public:
    LibraryAnalysis() = delete;

    // By the start of the name (any letter case), or by the end of its part before the extension for the
    // languages that put the word last.
    static bool isScreenshotName(const QString& name);

    // The recognised lines of the image joined by line feeds; the empty text for an image 3 pixels wide or
    // high or less, or when the recogniser cannot run (reported). onReady is called once, before this
    // returns. Languages from primaryOCRLang; text lower than 11 pixels is not read.
    static void ocr(const QImage& image, const std::function<void(const QString&)>& onReady);
    // The text of ocr(), or "~" when there is none.
    static QString recognizeTextSync(const QImage& image);
    // The recognition-language codes for a primaryOCRLang value; empty for "en-US" (the recogniser's own
    // choice).
    static QStringList recognitionLanguages(const QString& primary);

    // The host of every web address in the text, in order of appearance, repeats kept: lower case, every
    // "www." removed, one per line.
    static QString findDomains(const QString& text);

    // At most 8 colour texts; "#000000" alone when no colour stands out.
    static QStringList dominantColorHexes(const QImage& image);
    // The image averaged into one pixel, its premultiplied components taken as they are (transparent parts
    // darken it); opaque black when the redraw fails.
    static QColor getAvgColor(const QImage& image);
};
