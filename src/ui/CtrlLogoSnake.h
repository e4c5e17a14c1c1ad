#pragma once
// The editor window's logo, with a small game hidden in it: a Ctrl-click on a narrow band of the logo
// swaps the picture for an 18 x 8 field of tiny cells on which a snake runs, steered with the arrow keys
// that the window hands over while isOn() is true. A crash shows the score in the same cells; a score of
// 10 or more offers the leaderboard of the program's web service. 1.5 s after the end the logo is back.
//
// Cell coordinates count from the lower left (x right, y up), as the field is drawn. All of the game
// runs on the main thread, driven by one chain of one-shot timers: starting again replaces the chain.
#include "core/TimerSource.h"

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class CtrlLogoSnake : public QWidget {
    Q_OBJECT
public:
    static constexpr int rows = 8;
    static constexpr int cols = 18;
    static constexpr double cellSize = 3.0;
    static constexpr double gap = 1.0;
    // The x range of the view (from its left edge) where a Ctrl-click starts a game.
    static constexpr int bandLeft = 24, bandRight = 34;
    // The score shown in the cells: two digits at most.
    static constexpr int maxShownScore = 99;

    explicit CtrlLogoSnake(QWidget* parent = nullptr);
    ~CtrlLogoSnake() override;

    // The logo shown while no game is on.
    void setImage(const QPixmap& image);
    QPixmap image() const { return img_; }

    // Where the bait's cells are drawn from: a number from 0 to bound - 1. The system's generator unless a
    // test gives one.
    void setRandomSource(std::function<int(int bound)> source);
    void setTimerSource(TimerSource* source) { timers_ = source; }

    bool isOn() const { return isOn_; }
    bool playing() const { return playing_; }
    bool fieldShown() const { return fieldShown_; }
    int score() const { return score_; }
    int delay() const { return delay_; }
    const QList<QPoint>& snake() const { return snake_; }
    QPoint bait() const { return bait_; }
    QString direction() const { return direction_; }
    const QStringList& newDirection() const { return newDirection_; }
    // 1 for a lit cell, 0 for a dark one.
    int cell(int x, int y) const { return matrix_[x][y]; }
    // Whether a tick is pending.
    bool ticking() const { return tickTimer_ != 0; }

    void render();
    // Writes a digit's run-length glyph into the cells from the given column on.
    void drawGlyph(const QString& glyph, int column);
    void showScore(int score);
    // Posts a score to the leaderboard; says so when the program has no web service.
    void leaderboard(const QString& name, int score);
    void drawGame();
    void reset();
    // Grows the snake onto the bait and places a new one; false when no free cell is left for it.
    bool eat();
    void move(int x, int y);
    bool collision(int x, int y) const;
    // One step of the game: the milliseconds to the next tick, 0 while the name prompt is open (its answer
    // goes on), or -1 when the logo is back.
    int tick();
    void start();
    // A key-down while isOn(): arrow keys by virtual key code queue turns; every other key is swallowed.
    void handleKey(int code, quint32 flags, const QString& chars);

    static const QStringList& digitGlyphs();
    // The colour of a lit cell.
    static QColor litColor();
    // The colour of a dark cell in the ring (distance to the grid's nearest edge).
    static QColor ringColor(int ring, bool dark);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool placeBait();
    bool freeForBait(int x, int y) const;
    int gameOver();
    void scheduleTick(int ms);
    void runTick();
    QRectF cellRect(int x, int y) const;

    QPixmap img_;
    bool fieldShown_ = false;
    bool playing_ = false;
    bool isOn_ = false;
    int score_ = 0;
    int delay_ = 0;
    QList<QList<int>> matrix_;
    // The colours the cells show, from the last render().
    QList<QList<QColor>> colors_;
    QList<QPoint> snake_; // tail first, head last
    QPoint bait_{0, 0};
    QString direction_ = QStringLiteral("right");
    QStringList newDirection_;

    std::function<int(int)> random_;
    TimerSource* timers_ = TimerSource::system();
    TimerSource::Id tickTimer_ = 0;
    // Counts games, so that a prompt answered after a new start does not revive the old chain.
    quint64 game_ = 0;
};
