#pragma once
// Text recognition on Tesseract with the system's language data.
//
// Engines are kept loaded between calls (loading the language data is most of a first call's time): a
// call takes an idle engine for its languages, or makes one, and gives it back when done, so an engine
// is only ever used by one thread at a time. Every function is safe to call from any thread; none should
// run on the GUI thread.
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class TextRecognizer {
public:
    // The Debian language data, or the folder GLIMRA_TESSDATA names.
    static QString dataPath();

    // Accurate reads small type (lines under 12 px) at twice its size, where it reads better; fast reads
    // everything as it is.
    enum class Level { Accurate, Fast };
    enum class Granularity { Lines, Words };

    struct Options {
        QString languages = QStringLiteral("eng"); // Tesseract names joined by "+"
        Level level = Level::Fast;
        Granularity granularity = Granularity::Lines;
        int minTextHeight = 0; // boxes lower than this, in image pixels, are dropped
    };

    // One line or word that was read: its box in image pixels (origin at the top left, as QImage counts)
    // and its text.
    struct TextBox {
        QRect box;
        QString text;
        float confidence = 0; // 0...100
    };

    // The text in the image, recognised with the given Tesseract languages ("eng", "eng+deu"); none when
    // the recogniser cannot start or the image is empty.
    static std::optional<QString> recognize(const QImage& image, const QString& languages = "eng");

    // The lines (or words) of text in the image, in reading order: top to bottom, columns side by side
    // left to right. Bands of a few lines, cut from the page at blank rows and columns, are read in
    // parallel, one engine per thread. None when the recogniser cannot run (no data for the languages, an
    // empty image); an empty list when it ran and found no text.
    static std::optional<QList<TextBox>> textBoxes(const QImage& image, const Options& options);

    // The Tesseract data name of a recognition-language code of the settings ("de-DE" → "deu",
    // "zh-Hans" → "chi_sim"); empty for a code without one.
    static QString traineddataName(const QString& code);
    // The data names installed in dataPath ("eng", "deu", …), sorted.
    static QStringList installedLanguages();
    // The Tesseract languages for a list of codes: the installed ones in order, without repeats, joined
    // by "+"; "eng" when none of them is installed.
    static QString languagesFor(const QStringList& codes);

    // Recognitions running now, on any thread.
    static int activeCount();
    // Waits until no recognition runs, at most timeoutMs; false when one still runs. The recogniser's
    // shared data is torn down with the process, so quitting waits for the running ones first.
    static bool waitUntilIdle(int timeoutMs);
};
