/*
 * Holds the history as a list of texts and an index, position, that marks the entry the document
 * stands at. snapshot() gathers the document into a State, encoded() turns it into text, and
 * record() puts that text after position. undo() and redo() go through step(), which hands the
 * neighbouring entry to restore() and moves position only when that succeeds. A field added to
 * State has to be handled in snapshot(), encoded(), decode() and restore() together, or it is lost
 * on the way.
 */
#include "document/Undo.h"

#include "core/Str.h"
#include "core/Telemetry.h"
#include "document/Backdrop.h"
#include "document/Document.h"
#include "document/Encode.h"

#include <QJsonDocument>
#include <QTimer>

#include <cmath>

Undo::Undo(Document& doc) : doc_(doc) {}

// With no states and position at -1, canUndo() and canRedo() both answer false, and the next
// record() becomes entry 0.
void Undo::clear() {
    states.clear();
    position = -1;
    Q_EMIT doc_.historyChanged();
}

QString Undo::State::encoded() const {
    QJsonObject o{{"objects", objects},
                  {"cropRect", cropRect.toJson()},
                  {"counterCount", counterCount},
                  {"backdropConfig", backdropConfig}};
    // An absent selection is left out instead of written as null; decode() takes a missing key and
    // a null alike as none.
    if (selectedObj) o.insert("selectedObj", *selectedObj);
    if (selectionRect) o.insert("selectionRect", selectionRect->toJson());
    return encode(o);
}

std::optional<Undo::State> Undo::State::decode(const QString& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    // JSON numbers arrive as doubles, so a whole number is told by its value: 3.0 passes, 3.5
    // makes decode() refuse the text.
    const auto isInt = [](const QJsonValue& v) {
        return v.isDouble() && v.toDouble() == std::floor(v.toDouble());
    };
    State s;
    const auto crop = Rect::fromJson(o.value("cropRect"));
    if (!o.value("objects").isString() || !crop || !isInt(o.value("counterCount")) ||
        !o.value("backdropConfig").isString())
        return std::nullopt;
    s.objects = o.value("objects").toString();
    s.cropRect = *crop;
    s.counterCount = o.value("counterCount").toInt();
    s.backdropConfig = o.value("backdropConfig").toString();
    if (o.contains("selectedObj") && !o.value("selectedObj").isNull()) {
        if (!isInt(o.value("selectedObj"))) return std::nullopt;
        s.selectedObj = o.value("selectedObj").toInt();
    }
    if (o.contains("selectionRect") && !o.value("selectionRect").isNull()) {
        const auto sel = Rect::fromJson(o.value("selectionRect"));
        if (!sel) return std::nullopt;
        s.selectionRect = *sel;
    }
    return s;
}

Undo::State Undo::snapshot() const {
    ObjectHandlers& objects = doc_.objects;
    State s;
    s.objects = objects.encodeObjectList();
    if (const ProtoObject* active = objects.activeObj(); active && !active->isEmpty())
        s.selectedObj = objects.active;
    const CropTool& crop = doc_.selection;
    if (crop.on) s.selectionRect = crop.selection;
    s.cropRect = doc_.crop;
    s.counterCount = objects.counterCount;
    s.backdropConfig = encode(doc_.backdrop.c.toJson());
    return s;
}

// Keeps two texts of the same moment: the full one, and one with the parts that are no edit
// blanked. Just the second is compared, so picking another object adds no entry, and the entry at
// position keeps the selection it was recorded with.
void Undo::record(const QString& label) {
    State s = snapshot();
    const QString full = s.encoded();
    // Choosing another object, or recolouring an image backdrop, is no change of the document.
    s.selectedObj.reset();
    Backdrop::Config config = doc_.backdrop.c;
    if (config.mode == "image") {
        config.colors.clear();
        s.backdropConfig = encode(config.toJson());
    }
    const QString comparable = s.encoded();
    if (position >= 0 && position < int(states.size()) && states[position].comparable == comparable) return;
    // Cuts off what could still be redone: with five states and position 2, entries 3 and 4 go and
    // the new one becomes entry 3. The comparison has to come first, or an unchanged document
    // would lose its redo entries.
    states.resize(position + 1);
    states.push_back({label, full, comparable});
    position = int(states.size()) - 1;
    Q_EMIT doc_.historyChanged();
}

void Undo::recordDebounced() {
    // A new call drops the waiting timer, so a burst of calls ends in one record(), 330 ms after
    // the last of them.
    if (tmDebounce) {
        tmDebounce->stop();
        tmDebounce->deleteLater();
    }
    tmDebounce = new QTimer(&doc_);
    tmDebounce->setSingleShot(true);
    tmDebounce->setInterval(330);
    QTimer* timer = tmDebounce;
    QObject::connect(timer, &QTimer::timeout, [this, timer] {
        if (tmDebounce == timer) tmDebounce = nullptr;
        timer->deleteLater();
        record("");
    });
    timer->start();
}

bool Undo::restore(const QString& full) {
    // Everything is read before anything is replaced, so a damaged snapshot leaves the document whole.
    const std::optional<State> s = State::decode(full);
    if (!s || !ObjectHandlers::decodeObjectList(s->objects)) return false;
    if (!(s->cropRect == doc_.crop)) doc_.view().cropAbsolute(s->cropRect);
    ObjectHandlers& objects = doc_.objects;
    objects.restore(s->objects, s->selectedObj);
    objects.counterCount = s->counterCount;
    doc_.selection.setSelection(s->selectionRect);
    Backdrop& backdrop = doc_.backdrop;
    backdrop.applyPreset(QJsonObject::fromVariantMap(Str::jsonObject(s->backdropConfig)));
    // A state with the backdrop off has no frame: the canvas shrinks back to the screenshot.
    if (backdrop.c.isOn != 1) backdrop.padBT = backdrop.padBB = backdrop.padBL = backdrop.padBR = 0;
    doc_.updateCanvasPaddings();
    doc_.view().backdropRestored();
    if (backdrop.c.isOn == 1) backdrop.setup(false);
    return true;
}

// Entry 0 is the oldest state, so undo needs position 1 or more; redo needs an entry after
// position. With three states and position 2, undo goes to 1 and redo is refused.
void Undo::step(int delta, const QString& event) {
    const int count = int(states.size());
    const bool possible = delta < 0 ? position >= 1 : position < count - 1;
    if (!possible) {
        Telemetry::shared().eventDedup(event + ":fail",
                                       {{"status", "failed"}, {"position", position}, {"count", count}});
        return;
    }
    if (!restore(states[position + delta].full)) {
        Telemetry::shared().oops(delta < 0 ? "undo()" : "redo()", "Cannot decode undo state");
        Telemetry::shared().eventDedup(event + ":fail",
                                       {{"status", "failed"}, {"position", position}, {"count", count}});
        return;
    }
    position += delta;
    // position has moved by now, so a listener that asks canUndo() or canRedo() gets the answer
    // for the restored state.
    Q_EMIT doc_.historyRestored();
    Telemetry::shared().eventDedup(event, {{"status", "ok"}, {"position", position}, {"count", count}});
    doc_.view().repaintNow(false);
    Q_EMIT doc_.historyChanged();
}

void Undo::undo() {
    step(-1, "undo");
}

void Undo::redo() {
    step(1, "redo");
}
