#pragma once
// A colour that may depend on the appearance of the widget it is drawn in (like the platform's dynamic
// system colours); resolved at each restyle.
#include <QColor>

#include <functional>

class QWidget;

class DynColor {
public:
    DynColor() = default;
    DynColor(const QColor& color) : fixed_(color) {}   // NOLINT: a plain colour is a dynamic colour
    DynColor(Qt::GlobalColor color) : fixed_(color) {} // NOLINT
    explicit DynColor(std::function<QColor(const QWidget*)> provider) : provider_(std::move(provider)) {}

    QColor resolve(const QWidget* in) const { return provider_ ? provider_(in) : fixed_; }
    bool isDynamic() const { return bool(provider_); }

    // appearanceGrey with the alpha: white in a dark appearance, black in a light one.
    static DynColor grey(double alpha);
    // The palette's text colour with an alpha (the label colours of the platform).
    static DynColor text(double alpha);
    // The palette's window colour.
    static DynColor windowBackground(double alpha = 1.0);
    // The palette's highlight (accent) colour.
    static DynColor accent();

private:
    QColor fixed_ = QColor(0, 0, 0, 0);
    std::function<QColor(const QWidget*)> provider_;
};
