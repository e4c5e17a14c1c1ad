/*
 * Builds help buttons and sets single radio buttons; the functions keep no state between calls.
 */
#include "preferences/PrefWidgets.h"

#include "core/Telemetry.h"
#include "ui/Notifier.h"

#include <QAbstractButton>
#include <QToolButton>

namespace PrefWidgets {

QToolButton* helpButton(QWidget* parent, const QString& text, const QString& method) {
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("?"));
    b->setToolTip(QObject::tr("What does this do?"));
    b->setAutoRaise(false);
    QObject::connect(b, &QToolButton::clicked, b, [b, text, method] {
        Notifier::shared().popover(b, QString(), text);
        Telemetry::shared().event("inlinehelp", {{"method", method}});
    });
    return b;
}

void setRadio(QAbstractButton* button, bool on) {
    const bool exclusive = button->autoExclusive();
    // Qt won't uncheck the checked button of an auto-exclusive group, so exclusivity is lifted for
    // the change and then restored as found.
    button->setAutoExclusive(false);
    button->setChecked(on);
    button->setAutoExclusive(exclusive);
}

} // namespace PrefWidgets
