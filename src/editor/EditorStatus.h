#pragma once
// The editor's visible status kept in step with its state: the cursor by name, the editor mode, the
// colour under the pointer and the zoom, size and colour labels. One per editor session; the window
// connects to its signals with itself as context.
#include <QColor>
#include <QCursor>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

class EditorSession;
class QTimer;

class EditorStatus : public QObject {
    Q_OBJECT
public:
    struct Labels {
        QString zoom;            // "33%"
        QString size;            // "1200×800 px" (hair space before the unit)
        QString sizeDescription; // "Image size" or "Selection size"
        QString color;           // colour display text
        QColor colorValue;
        bool insertEnabled = true;
    };

    explicit EditorStatus(EditorSession& session);

    // The colour under the pointer, as shown and as copied.
    QString colorDisplayString = "#FFFFFF";
    QString colorCopyString = "#FFFFFF";
    QColor colorValue = QColor(255, 255, 255, 255);
    QString currentCursor = "default";
    QString currentSelectionMode;
    QTimer* tmrSelectionStatusChange = nullptr;
    // Off while a panel owns the pointer's shape.
    bool cursorUpdating = true;
    // The editor's own cursors by name.
    QMap<QString, QCursor> cursors;

    void setCursor(const QString& cursor, bool dontRepeat = false);
    // The cursor a name stands for; none for a custom name whose image is missing or an unknown name.
    std::optional<QCursor> cursorFor(const QString& name, bool* known = nullptr) const;

    void scheduleSelectionStatus(const QString& mode);
    void updateSelectionStatus();
    // The mode worked out afresh: "default", "selection" or the active object's type name.
    QString currentMode() const;
    void selectCropTool();
    void syncSelectedObjectUI();

    void identifyColor(bool darkest, double x, double y);
    void refreshColorStrings();
    Labels infoLabels() const;
    void updateInfoLabels();

Q_SIGNALS:
    void applyEditorMode(const QString& mode);
    // The tool strip marks a tool.
    void selectTool(const QString& name);
    // The options bar shows the options of an annotation class.
    void updateToolOptions(const QString& type);
    void showLabels(const EditorStatus::Labels& labels);
    void showCursor(const QCursor& cursor);
    // Dims the tool-options bar after its delay.
    void muteOptionsBarSoon();
    void unmuteOptionsBar();

private:
    EditorSession& session_;
};
