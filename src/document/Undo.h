#pragma once
// Undo and redo over whole-document snapshots: after each finished edit record() writes every object,
// the active object, the selection, the crop, the counter number and the backdrop configuration as one
// JSON text; undo and redo rebuild the document from the snapshot at the new position.
#include "core/Rect.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Document;
class QTimer;

class Undo {
public:
    struct Entry {
        QString label;
        QString full;       // what undo and redo restore
        QString comparable; // full without what must not count as a change
    };

    // The snapshot record.
    struct State {
        QString objects;
        std::optional<int> selectedObj;
        std::optional<Rect> selectionRect;
        Rect cropRect;
        int counterCount = 0;
        QString backdropConfig;

        QString encoded() const;
        static std::optional<State> decode(const QString& text);
    };

    explicit Undo(Document& doc);
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

    std::vector<Entry> states;
    int position = -1;
    QTimer* tmDebounce = nullptr;

    // The document as a snapshot now.
    State snapshot() const;
    void record(const QString& label);
    void recordDebounced();
    void undo();
    void redo();
    bool canUndo() const { return position > 0; }
    bool canRedo() const { return position < int(states.size()) - 1; }
    // Rebuilds the document from a snapshot. A text that does not decode (itself or its objects list)
    // changes nothing and answers false.
    bool restore(const QString& full);

    // Empties the history.
    void clear();

private:
    Document& doc_;
    void step(int delta, const QString& event);
};
