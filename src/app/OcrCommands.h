#pragma once
// The text-recognition commands of the hub: read the text or QR code of a newly selected area (instant
// OCR), of the editor's selection or of any image, copy it and say so, with a notice button that copies it
// again without (or with) its line breaks. Main thread; the recognition runs on a worker.
#include <QImage>
#include <QString>

#include <functional>

class OcrCommands {
public:
    // Installs instantOCR as the hub's hook (the hotkey, the menu and the deep link call it).
    static void install();

    static void instantOCR(const QString& method);
    static bool ocrGrabbedArea(const QImage& image, const QString& method);
    static void ocrSelection();
    // True when refused because recognition is busy; false when a job started.
    static bool runOCR(const QImage& image, std::function<void()> completion = {});
    // The result of a job, on the main thread.
    static void onOCRResult(const QString& text, const std::function<void()>& completion);
    static void copyRecognizedText(const QString& text, bool withBreaks);
    static void copyTextWithoutBreaks();
    static void copyTextWithBreaks();

    // The notice's message: line feeds as spaces, at most 110 characters.
    static QString preview(const QString& text);
    // Every run of line feeds as one space.
    static QString withoutBreaks(const QString& text);

    // The largest selection that is read, in pixels.
    static constexpr int maxWidth = 6000;
    static constexpr int maxHeight = 3000;
};
