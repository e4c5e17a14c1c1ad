/*
 * Shows a picture and, on a modified click, plays a snake game on a cell grid in its place.
 * Drawing has two stages: drawGame() or showScore() fills matrix_, render() turns it into colors_,
 * and paintEvent() reads only the latter. start() sets up a game and schedules the first tick;
 * after that runTick() reschedules itself with the delay that tick() returns. The end of a game
 * only clears playing_, and the tick after it brings the picture back.
 */
#include "ui/CtrlLogoSnake.h"

#include "core/Networker.h"
#include "core/Settings.h"
#include "core/Str.h"
#include "core/Telemetry.h"
#include "platform/Appearance.h"
#include "ui/Alerts.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

const QString kLeaderboardPath = QStringLiteral("/leaderboard.php");
const QString kLeaderboardFunction = QStringLiteral("leaderboard(name:score:)");

// The report goes to telemetry only; the user sees a fixed message.
void failedToAddScore(const QString& report) {
    Telemetry::shared().oops(kLeaderboardFunction, report);
    Notifier::shared().show("Oops", "Apparently we failed to add your score", std::nullopt, QString(), true,
                            5.0);
    QApplication::beep();
}

// Up adds to y because cells count from the bottom. A direction that is none of the three tested
// strings moves right.
QPoint stepFrom(const QPoint& p, const QString& direction) {
    if (direction == QLatin1String("up")) return {p.x(), p.y() + 1};
    if (direction == QLatin1String("down")) return {p.x(), p.y() - 1};
    if (direction == QLatin1String("left")) return {p.x() - 1, p.y()};
    return {p.x() + 1, p.y()};
}

bool vertical(const QString& direction) {
    return direction == QLatin1String("up") || direction == QLatin1String("down");
}

} // namespace

CtrlLogoSnake::CtrlLogoSnake(QWidget* parent) : QWidget(parent) {
    setObjectName("logoSnake");
    // The last cell needs no gap after it, and 2 more pixels give a 1-pixel margin on each side:
    // 18 * 4 - 1 + 2 = 73 wide, 8 * 4 - 1 + 2 = 33 high.
    const QSize field(int(cols * (cellSize + gap) - gap + 2), int(rows * (cellSize + gap) - gap + 2));
    setFixedSize(field);
    setRandomSource({});
    // The cell field, built once for the view's life.
    for (int x = 0; x < cols; ++x) {
        matrix_.append(QList<int>(rows, 0));
        colors_.append(QList<QColor>(rows, QColor()));
    }
    // reset() comes first because drawGame() reads the snake it lays down. Nothing of this is
    // visible yet, as fieldShown_ is still false.
    reset();
    drawGame();
}

CtrlLogoSnake::~CtrlLogoSnake() {
    // The pending callback holds a bare this, so it must not outlive the widget.
    if (tickTimer_) timers_->cancel(tickTimer_);
}

void CtrlLogoSnake::setImage(const QPixmap& image) {
    img_ = image;
    update();
}

void CtrlLogoSnake::setRandomSource(std::function<int(int)> source) {
    random_ = source ? std::move(source)
                     : [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
}

const QStringList& CtrlLogoSnake::digitGlyphs() {
    // The index is the digit. Each string lists run lengths, dark and lit in turn and dark first,
    // in the order drawGlyph() walks the cells. Each adds up to 144, the whole 18 x 8 field, so a
    // glyph begun further right is simply cut off at the edge.
    static const QStringList glyphs{
        "2 4 3 1 4 1 2 1 4 1 3 4 114",
        "17 6 121",
        "2 1 3 1 2 1 3 2 2 1 2 1 1 1 3 2 2 1 113",
        "2 1 2 1 3 1 4 1 2 1 1 1 2 1 3 1 1 2 114",
        "1 4 7 1 7 1 4 6 113",
        "1 3 2 1 2 1 1 1 2 1 2 1 1 1 2 1 2 1 2 2 114",
        "2 4 3 1 1 1 2 1 2 1 1 1 2 1 5 2 114",
        "1 1 7 1 7 1 7 6 113",
        "1 6 2 1 1 1 2 1 2 1 1 1 2 1 2 6 113",
        "2 2 5 1 2 1 1 1 2 1 2 1 1 1 3 4 114",
    };
    return glyphs;
}

QColor CtrlLogoSnake::litColor() {
    return QColor::fromRgbF(0.95f, 0.25f, 0.12f);
}

QColor CtrlLogoSnake::ringColor(int ring, bool dark) {
    // Ring 3 is the deepest that 8 rows allow. Opacity drops by 0.01 per ring, from 0.10 to 0.07
    // on dark and from 0.06 to 0.03 on light, so the field fades towards its middle.
    const int r = std::clamp(ring, 0, 3);
    return dark ? QColor::fromRgbF(1, 1, 1, 0.10f - 0.01f * r) : QColor::fromRgbF(0, 0, 0, 0.06f - 0.01f * r);
}

// --- Picture ----------------------------------------------------------------------------------------------

void CtrlLogoSnake::render() {
    const bool dark = Appearance::isDark(this);
    const QColor lit = litColor();
    for (int x = 0; x < cols; ++x)
        for (int y = 0; y < rows; ++y) {
            const int ring = std::min({x, y, cols - 1 - x, rows - 1 - y});
            colors_[x][y] = matrix_[x][y] != 0 ? lit : ringColor(ring, dark);
        }
    update(); // one repaint: every cell changes at once
}

// Walks columns left to right and each column from the top down. With "17 6 121" the first two
// columns and the top cell of the third stay dark, then six cells light up and the bottom one is
// dark again. Every cell from the start column to the right edge is overwritten, dark ones
// included.
void CtrlLogoSnake::drawGlyph(const QString& glyph, int column) {
    const QStringList pieces = glyph.split(' ', Qt::SkipEmptyParts);
    int next = 0;
    // Past the last piece the run is 0, which never counts down to 1 again, so the value would
    // stay as it is for all remaining cells. The runs must therefore reach the edge.
    const auto readRun = [&] { return next < pieces.size() ? pieces[next++].toInt() : 0; };
    int run = readRun();
    int value = 0;
    for (int x = std::max(column, 0); x < cols; ++x)
        for (int y = rows - 1; y >= 0; --y) {
            matrix_[x][y] = value;
            if (run == 1) {
                run = readRun();
                value = 1 - value;
            } else {
                --run;
            }
        }
}

void CtrlLogoSnake::showScore(int score) {
    for (QList<int>& column : matrix_)
        column.fill(0);
    // The upper limit keeps tens at 9 or less, a valid glyph index.
    const int shown = std::clamp(score, 0, maxShownScore);
    const int tens = shown / 10, units = shown % 10;
    if (tens == 0) {
        drawGlyph(digitGlyphs()[units], 7);
    } else {
        // The tens go first: their trailing dark run clears everything to the right, and the units
        // then overwrite from column 9 on.
        drawGlyph(digitGlyphs()[tens], 4);
        drawGlyph(digitGlyphs()[units], 9);
    }
    render();
}

void CtrlLogoSnake::drawGame() {
    for (QList<int>& column : matrix_)
        column.fill(0);
    const auto light = [this](const QPoint& p) {
        // The bounds check also skips the bait when placeBait() has parked it at (-1, -1).
        if (p.x() >= 0 && p.x() < cols && p.y() >= 0 && p.y() < rows) matrix_[p.x()][p.y()] = 1;
    };
    for (const QPoint& p : snake_)
        light(p);
    light(bait_);
    render();
}

QRectF CtrlLogoSnake::cellRect(int x, int y) const {
    // Turns the upward cell rows into Qt's downward y. In the 33-pixel view, row 0 has its top at
    // 33 - 1 - 3 = 29 and row 7 at 33 - 29 - 3 = 1.
    const double left = x * (cellSize + gap) + 1, bottom = y * (cellSize + gap) + 1;
    return QRectF(left, height() - bottom - cellSize, cellSize, cellSize);
}

void CtrlLogoSnake::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!fieldShown_) {
        if (img_.isNull()) return;
        // The device-independent size gives a high-density pixmap its logical proportions before
        // it is fitted and centred.
        const QSize s = img_.deviceIndependentSize().toSize().scaled(size(), Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), img_);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int x = 0; x < cols; ++x)
        for (int y = 0; y < rows; ++y) {
            p.setBrush(colors_[x][y]);
            p.drawRoundedRect(cellRect(x, y), 0.5, 0.5);
        }
}

// --- Game -------------------------------------------------------------------------------------------------

void CtrlLogoSnake::reset() {
    // The head is (7, 3) and runs right. Neither the cells nor the bait are touched, which lets
    // gameOver() reset the game while the score stays on display.
    snake_ = {{4, 3}, {5, 3}, {6, 3}, {7, 3}};
    delay_ = 200;
    score_ = 0;
    direction_ = QStringLiteral("right");
    newDirection_.clear();
}

bool CtrlLogoSnake::freeForBait(int x, int y) const {
    const bool corner = (x == 0 || x == cols - 1) && (y == 0 || y == rows - 1);
    return !corner && !snake_.contains(QPoint(x, y));
}

bool CtrlLogoSnake::placeBait() {
    bool any = false;
    // The search for any free cell has to come first, since the random loop below ends only when
    // it hits one.
    for (int x = 0; x < cols && !any; ++x)
        for (int y = 0; y < rows && !any; ++y)
            any = freeForBait(x, y);
    if (!any) {
        bait_ = QPoint(-1, -1); // off the grid: nothing left to eat
        return false;
    }
    for (;;) {
        // Clamping keeps a custom source's numbers inside the grid.
        const int x = std::clamp(random_(cols), 0, cols - 1);
        const int y = std::clamp(random_(rows), 0, rows - 1);
        if (freeForBait(x, y)) {
            bait_ = QPoint(x, y);
            return true;
        }
    }
}

bool CtrlLogoSnake::eat() {
    // The bait becomes the new head and the tail stays, so the snake is one cell longer. The
    // caller must have checked that the next step lands on the bait.
    snake_.append(bait_);
    ++score_;
    // Each bite shortens the delay by 4%: 200, 192, 184, 177. Rounding stops this at 12, since
    // 11.52 rounds back to 12, so the delay never reaches the 0 that would end the timer chain.
    delay_ = int(std::lround(delay_ * 0.96));
    return placeBait();
}

void CtrlLogoSnake::move(int x, int y) {
    snake_.removeFirst();
    snake_.append(QPoint(x, y));
}

bool CtrlLogoSnake::collision(int x, int y) const {
    // Tested before move() drops the tail, so the cell the tail is about to leave still counts as
    // occupied.
    return x < 0 || x >= cols || y < 0 || y >= rows || snake_.contains(QPoint(x, y));
}

int CtrlLogoSnake::tick() {
    // This is the tick after a finished game; -1 keeps runTick() from scheduling another.
    if (!playing_) {
        fieldShown_ = false;
        isOn_ = false;
        update();
        return -1;
    }
    // One queued turn per step, so two quick key presses bend the snake on two successive cells.
    if (!newDirection_.isEmpty()) direction_ = newDirection_.takeFirst();
    const QPoint next = stepFrom(snake_.last(), direction_);
    if (collision(next.x(), next.y())) return gameOver();
    if (next == bait_) {
        // A snake that fills every free cell has won: the game ends there.
        if (!eat()) return gameOver();
    } else {
        move(next.x(), next.y());
    }
    drawGame();
    return delay_;
}

int CtrlLogoSnake::gameOver() {
    // The score is saved and shown before reset() sets it to 0.
    const int reached = score_;
    Telemetry::shared().event("snake:stop", {{"score", reached}});
    showScore(reached);
    reset();
    playing_ = false;
    if (reached <= 9) return 1500;
    // The prompt does not block: the score stays up while it is open, and 1.5 s after its answer.
    const quint64 game = game_;
    promptForText(
        "Your Score: " + QString::number(reached),
        "Hey, not bad! Do you want to get on the leaderboard? Enter your name:", QString(),
        [this, game, reached](const QString& name) {
            if (game != game_) return; // a new game started meanwhile
            // An empty name posts nothing, but the logo still returns.
            if (!name.isEmpty()) leaderboard(name, reached);
            scheduleTick(1500);
        },
        this);
    // With 0 no tick is scheduled; the prompt's answer schedules it.
    return 0;
}

void CtrlLogoSnake::scheduleTick(int ms) {
    if (tickTimer_) timers_->cancel(tickTimer_);
    tickTimer_ = timers_->after(ms / 1000.0, [this] {
        // Cleared before the tick runs, so that scheduleTick() does not cancel a timer that has
        // already fired.
        tickTimer_ = 0;
        runTick();
    });
}

void CtrlLogoSnake::runTick() {
    const int next = tick();
    if (next > 0) scheduleTick(next);
}

void CtrlLogoSnake::start() {
    // A new number makes the answer to an earlier game's prompt come to nothing.
    ++game_;
    reset();
    // Needs the snake that reset() has just laid down, as the bait must not land on it.
    placeBait();
    drawGame();
    playing_ = true;
    isOn_ = true;
    fieldShown_ = true;
    update();
    scheduleTick(400); // replaces a chain still running: one game, one chain
}

void CtrlLogoSnake::handleKey(int code, quint32, const QString&) {
    // A turn is judged against the last queued one, not the current course. Running right, "left"
    // alone is dropped because both are horizontal; "up" then "left" are both queued and make a
    // U-turn over two steps.
    const QString reference = newDirection_.isEmpty() ? direction_ : newDirection_.last();
    QString turn;
    switch (code) {
    case 123:
        turn = QStringLiteral("left");
        break;
    case 124:
        turn = QStringLiteral("right");
        break;
    case 125:
        turn = QStringLiteral("down");
        break;
    case 126:
        turn = QStringLiteral("up");
        break;
    default:
        return;
    }
    if (vertical(turn) != vertical(reference)) newDirection_.append(turn);
}

// --- Pointer ----------------------------------------------------------------------------------------------

void CtrlLogoSnake::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const double x = event->position().x();
    if (x < bandLeft || x > bandRight || !(event->modifiers() & Qt::ControlModifier)) return;
    // The pointer steps aside so that it does not cover the field.
    QCursor::setPos(QCursor::pos() + QPoint(0, 20));
    Telemetry::shared().event("snake:start");
    start();
}

void CtrlLogoSnake::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void CtrlLogoSnake::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt reports the second press of a quick pair as a double click; it is to count like any other
    // press.
    mousePressEvent(event);
}

// --- Leaderboard ------------------------------------------------------------------------------------------

void CtrlLogoSnake::leaderboard(const QString& name, int score) {
    Settings& s = Settings::shared();
    const QString base = s.webServiceBaseURL().trimmed();
    if (base.isEmpty()) {
        Notifier::shared().show(
            "No web service",
            "The leaderboard needs the web service address (webServiceBaseURL) in the settings", std::nullopt,
            QString(), true, 5.0);
        return;
    }
    // The hash covers name, space, score and suffix in this order, so "abc" with 12 hashes "abc
    // 12" followed by the suffix. The service has to build the same text for the hashes to match.
    const QString text = name + ' ' + QString::number(score) + s.leaderboardHashSuffix();
    const QMap<QString, QString> payload{{"name", name},
                                         {"score", QString::number(score)},
                                         {"hash", Str::hexString(Str::sha256(text.toUtf8()))}};
    Telemetry::shared().event("snake:leaderboard", {{"score", score}});
    const QString url = base + kLeaderboardPath;
    // The callback captures only the address, not the widget, so the reply may arrive after the
    // widget is gone.
    Networker::postJSON(url, payload, [url](std::optional<QByteArray> data, std::optional<QString> error) {
        if (!data) {
            failedToAddScore(error.value_or(QString()));
            return;
        }
        bool ok = false;
        const int success = Networker::jsonPath(*data, "success").value_or(QString()).toInt(&ok);
        // Anything but the integer 1, a missing field included, is treated as a failure.
        if (ok && success == 1) {
            QProcess::startDetached(QStringLiteral("xdg-open"), {url});
            return;
        }
        const QString body = QString::fromUtf8(*data);
        // Invalid UTF-8 is replaced while decoding and so does not encode back to the same bytes;
        // such a body is reported as an empty string.
        failedToAddScore(body.toUtf8() == *data ? body : QString());
    });
}
