#pragma once
// A picture scaled to fill the view, keeping its proportions, that reports a press of the primary button:
// the preview closes on it.
#include <QImage>
#include <QWidget>

#include <functional>

class ClickableImageView : public QWidget {
    Q_OBJECT
public:
    explicit ClickableImageView(QWidget* parent = nullptr) : QWidget(parent) {}

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};
