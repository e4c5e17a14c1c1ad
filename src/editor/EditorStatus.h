#pragma once
// The editor's visible status kept in step with its state: the cursor by name, the editor mode, the
// colour under the pointer and the zoom, size and colour labels. The state lives in AppLogic; the editor
// window installs the receivers below when it exists (absent ones are skipped).
#include <QColor>
#include <QCursor>
#include <QString>

#include <functional>
#include <optional>

class EditorStatus {
public:
    struct Labels {
        QString zoom;            // "33%"
        QString size;            // "1200×800 px" (hair space before the unit)
        QString sizeDescription; // "Image size" or "Selection size"
        QString color;           // colour display text
        QColor colorValue;
        bool insertEnabled = true;
    };

    // Receivers in the editor window.
    struct Window {
        std::function<void(const QString& mode)> applyEditorMode;
        std::function<void(const QString& name)> selectTool;        // tool strip marks a tool
        std::function<void(const QString& type)> updateToolOptions; // options bar for a class
        std::function<void(const Labels& labels)> showLabels;
        std::function<void(const QCursor& cursor)> showCursor;
        std::function<void()> muteOptionsBarSoon; // dims the tool-options bar after its delay
        std::function<void()> unmuteOptionsBar;
    };
    static Window& window();

    static void setCursor(const QString& cursor, bool dontRepeat = false);
    // The cursor a name stands for; none for a custom name whose image is missing or an unknown name.
    static std::optional<QCursor> cursorFor(const QString& name, bool* known = nullptr);

    static void scheduleSelectionStatus(const QString& mode);
    static void updateSelectionStatus();
    // The mode worked out afresh: "default", "selection" or the active object's type name.
    static QString currentMode();
    static void selectCropTool();
    static void syncSelectedObjectUI();

    static void identifyColor(bool darkest, double x, double y);
    static void refreshColorStrings();
    static Labels infoLabels();
    static void updateInfoLabels();
};
