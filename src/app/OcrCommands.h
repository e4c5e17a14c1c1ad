#pragma once
// The text-recognition commands of the hub: read the text or QR code of a newly selected area (instant
// OCR), of the editor's selection or of any image, copy it and say so, with a notice button that copies it
// again without (or with) its line breaks. Main thread; the recognition runs on a worker. Owned by App.
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class App;

class OcrCommands : public QObject {
    Q_OBJECT
public:
    explicit OcrCommands(App& app);

    // The hotkey, the menu and the deep link call it.
    void instantOCR(const QString& method);
    bool ocrGrabbedArea(const QImage& image, const QString& method);
    void ocrSelection();
    // True when refused because recognition is busy; false when a job started.
    bool runOCR(const QImage& image, std::function<void()> completion = {});
    // The result of a job, on the main thread.
    void onOCRResult(const QString& text, const std::function<void()>& completion);
    void copyRecognizedText(const QString& text, bool withBreaks);
    void copyTextWithoutBreaks();
    void copyTextWithBreaks();
    // The text the last recognition found, as it found it.
    QString lastOriginal() const { return lastOCROriginal_; }

    // The notice's message: line feeds as spaces, at most 110 characters.
    static QString preview(const QString& text);
    // Every run of line feeds as one space.
    static QString withoutBreaks(const QString& text);

    // The largest selection that is read, in pixels.
    static constexpr int maxWidth = 6000;
    static constexpr int maxHeight = 3000;

Q_SIGNALS:
    // A recognition job began.
    void started();
    // It found text (copied by now), or found none.
    void recognized(const QString& text);
    void nothingRecognized();

private:
    App& app_;
    QString lastOCROriginal_;
};
