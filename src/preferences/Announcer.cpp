/*
 * Shows one announcement at a time as a banner inside a host widget. configure takes the
 * announcement's fields from a string map; show then asks shouldShow, builds the banner on first
 * use, fills it and reveals it after a short delay. The buttons lead to doCTA and doClose, and
 * dismissing stores a 1 under recordKey() that makes shouldShow refuse from then on. At most one
 * reveal timer is pending, tracked by revealPending_ and revealTimer_; show, dismiss and the
 * destructor cancel it.
 */
#include "preferences/Announcer.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimerSource.h"
#include "core/Trace.h"
#include "platform/Defaults.h"
#include "preferences/Updater.h"
#include "ui/CtrlButton.h"

#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

constexpr double revealDelay = 0.4;

// A check of shape alone, which limits years to 2020 through 2029. "2025-13-40" passes here, but
// isInDateWindow cannot parse it and so keeps the banner away.
bool validDateText(const QString& text) {
    return text.size() == 10 && text.startsWith(QStringLiteral("202"));
}

// The call to action opens only an encrypted web address.
std::optional<QUrl> safeLink(const QString& text) {
    if (!text.startsWith(QStringLiteral("https://"))) return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != QStringLiteral("https"))
        return std::nullopt;
    return url;
}

// The banner: a red rounded box with the message, the call to action and the close button, its size
// from its contents; it keeps itself centred 20 px below the top of its host.
class AnnouncerBanner : public QWidget {
public:
    // Reparenting hands the label and both buttons to the banner, which deletes them with itself.
    // The filter on the host lets the banner follow its resizing.
    AnnouncerBanner(QWidget* host, QLabel* label, CtrlButton* cta, CtrlButton* close)
        : QWidget(host), label_(label), cta_(cta), close_(close) {
        setObjectName(QStringLiteral("announcerBanner"));
        setAttribute(Qt::WA_NoSystemBackground);
        label_->setParent(this);
        cta_->setParent(this);
        close_->setParent(this);
        host->installEventFilter(this);
        relayout();
    }

    // Lays the parts out from left to right and must run again after any text changes. With a
    // label 200 wide, a call to action of 100 and a close button of 34, they start at 15, 245 and
    // 345, and the banner is 383 wide.
    void relayout() {
        // A wrapping label's size hint is a guess: the text's own width, up to 365.
        const int textWidth = label_->fontMetrics().horizontalAdvance(label_->text()) + 2;
        const int labelWidth = std::min(365, textWidth);
        const int labelHeight =
            label_->wordWrap() ? label_->heightForWidth(labelWidth) : label_->sizeHint().height();
        const int ctaWidth = std::max(20, cta_->sizeHint().width());
        const int closeWidth = std::max(10, close_->fontMetrics().horizontalAdvance(close_->text()) + 24);
        // A label 18 high gives 40, the same as the button row; one of 54 gives 76.
        const int height = std::max({11 + labelHeight + 11, 6 + 28 + 6, 39});
        label_->setGeometry(15, 11, labelWidth, labelHeight);
        cta_->setGeometry(15 + labelWidth + 30, 6, ctaWidth, 28);
        // QRect::right() is the last pixel inside, so the next free one is right() + 1.
        close_->setGeometry(cta_->geometry().right() + 1, 0, closeWidth, 39);
        const int width = close_->geometry().right() + 1 + 4;
        resize(width, height);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event is only observed; the base class lets it go on to the host.
        if (watched == parentWidget() && event->type() == QEvent::Resize) place();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, QColor(236, 54, 0));
    }

private:
    void place() {
        // A host narrower than the banner gives a negative x, so both ends are cut off about
        // equally.
        if (QWidget* host = parentWidget()) move((host->width() - width()) / 2, 20);
    }

    QLabel* label_;
    CtrlButton* cta_;
    CtrlButton* close_;
};

} // namespace

Announcer::Announcer()
    : Announcer(Settings::shared(), Telemetry::shared(), Defaults::standard(), *TimerSource::system()) {}

Announcer::Announcer(Settings& settings, Telemetry& telemetry, Defaults& defaults, TimerSource& timers)
    : settings_(settings), telemetry_(telemetry), defaults_(defaults), timers_(timers) {}

QWidget* Announcer::theView() const {
    return theView_;
}
CtrlButton* Announcer::btnCTA() const {
    return btnCTA_;
}
CtrlButton* Announcer::btnClose() const {
    return btnClose_;
}
QLabel* Announcer::labelMessage() const {
    return labelMessage_;
}

Announcer::~Announcer() {
    if (revealPending_) timers_.cancel(revealTimer_);
    // Deleting null does nothing, so an announcer that never built a banner needs no test.
    delete theView_.data();
}

void Announcer::resetFields() {
    code_.clear();
    firstDate_ = noDate;
    lastDate_ = noDate;
    minLec_ = 0;
    message_.clear();
    cta_.clear();
    link_.clear();
}

// A code of two characters or fewer clears everything, which also stops shouldShow. Otherwise a
// field is taken only if it passes its own check. When the code is unchanged, a missing or bad
// field keeps its last accepted value; when it is new, the field stays as resetFields left it.
void Announcer::configure(const QMap<QString, QString>& info) {
    const QString code = info.value(QStringLiteral("psa_code"));
    if (code.size() <= 2) {
        resetFields();
        return;
    }
    // A new announcement starts from nothing: none of the old one's texts, dates or link carry over.
    if (code != code_) resetFields();
    code_ = code;
    const auto text = [&](const char* key) { return info.value(QLatin1String(key)); };
    if (validDateText(text("psa_firstDate"))) firstDate_ = text("psa_firstDate");
    if (validDateText(text("psa_lastDate"))) lastDate_ = text("psa_lastDate");
    if (const auto lec = Updater::decimalInteger(text("psa_minLec")); lec && *lec >= 0) minLec_ = *lec;
    if (text("psa_message").size() > 3) message_ = text("psa_message");
    if (text("psa_cta").size() > 2) cta_ = text("psa_cta");
    if (safeLink(text("psa_link"))) link_ = text("psa_link");
    qCDebug(lcTrace).noquote() << "Announcement" << code_ << firstDate_ << lastDate_ << minLec_;
}

// Both days count in full, in local time. With both dates set to 2025-03-01, the window runs from
// that midnight to 86400 seconds later. A date that does not parse means no window.
bool Announcer::isInDateWindow() const {
    const QDate first = QDate::fromString(firstDate_, QStringLiteral("yyyy-MM-dd"));
    const QDate last = QDate::fromString(lastDate_, QStringLiteral("yyyy-MM-dd"));
    if (!first.isValid() || !last.isValid()) return false;
    const double start = QDateTime(first, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() / 1000.0;
    const double end = QDateTime(last, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() / 1000.0 + 86400;
    // The timer source's clock has to give seconds since the epoch to be comparable with start and
    // end.
    const double now = timers_.now();
    return start <= now && now <= end;
}

// The event count must exceed minLec_: with 5, the banner first qualifies at 6, and with 0 at
// least one event is needed.
bool Announcer::shouldShow() const {
    return !code_.isEmpty() && isInDateWindow() && defaults_.integerForKey(recordKey()) != 1 &&
           minLec_ < settings_.localEventCounter();
}

// The texts set here are placeholders that show replaces before the banner is revealed. The three
// member pointers refer to children of the banner and are valid only as long as it lives.
QWidget* Announcer::buildView(QWidget* host) {
    auto* label = new QLabel(QStringLiteral("The Message"));
    label->setObjectName(QStringLiteral("labelMessage"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = label->font();
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    auto* cta = new CtrlButton(QStringLiteral("Call to Action"));
    cta->setObjectName(QStringLiteral("btnCTA"));
    cta->setFlat(true);
    cta->cornerRadius = 6;
    cta->borderWidth = 0;
    cta->borderColor = QColor(Qt::transparent);
    // 0.15 * 255 rounds to an alpha of 38 and 0.25 * 255 to 64, so pressing darkens the button
    // while hovering leaves it unchanged.
    cta->backgroundColor = QColor(0, 0, 0, qRound(0.15 * 255));
    cta->backgroundColorHover = QColor(0, 0, 0, qRound(0.15 * 255));
    cta->backgroundColorPressed = QColor(0, 0, 0, qRound(0.25 * 255));
    cta->textColor = QColor(Qt::white);
    cta->updateLook();
    connect(cta, &QPushButton::clicked, this, &Announcer::doCTA);

    auto* close = new CtrlButton(QString(QChar(0x00D7)));
    close->setObjectName(QStringLiteral("btnClose"));
    close->setFlat(true);
    close->borderWidth = 0;
    close->borderColor = QColor(Qt::transparent);
    close->backgroundColor = QColor(Qt::transparent);
    close->backgroundColorHover = QColor(Qt::transparent);
    close->backgroundColorPressed = QColor(Qt::transparent);
    close->textColor = QColor(Qt::white);
    close->updateLook();
    connect(close, &QPushButton::clicked, this, &Announcer::doClose);

    labelMessage_ = label;
    btnCTA_ = cta;
    btnClose_ = close;
    auto* banner = new AnnouncerBanner(host, label, cta, close);
    banner->hide();
    return banner;
}

// May be called repeatedly. If the announcement no longer qualifies, a pending reveal is cancelled
// and a visible banner hidden. The host matters only for the first build; without one, the call
// ends before a timer starts.
void Announcer::show(QWidget* host) {
    if (!shouldShow()) {
        if (revealPending_) timers_.cancel(revealTimer_);
        revealPending_ = false;
        if (theView_) theView_->hide();
        return;
    }
    if (!theView_) {
        if (!host) return;
        theView_ = buildView(host);
    }
    // The texts go in first, because relayout measures them.
    labelMessage_->setText(message_);
    btnCTA_->setText(cta_);
    static_cast<AnnouncerBanner*>(theView_.data())->relayout();
    // A repeated call restarts the delay, so two quick calls lead to one reveal and one event.
    if (revealPending_) timers_.cancel(revealTimer_);
    revealPending_ = true;
    // The callback may outlive the announcer, and the banner may be gone by then, so both are
    // checked before use.
    QPointer<Announcer> self(this);
    revealTimer_ = timers_.after(revealDelay, [self] {
        if (!self) return;
        self->revealPending_ = false;
        if (!self->theView_) return;
        self->theView_->show();
        self->theView_->raise();
        self->telemetry_.event(QStringLiteral("announcer:show"), {{QStringLiteral("code"), self->code_}});
    });
}

// Cancelling first keeps a waiting timer from bringing the banner back after it was dismissed.
void Announcer::dismiss() {
    if (revealPending_) timers_.cancel(revealTimer_);
    revealPending_ = false;
    if (theView_) theView_->hide();
    defaults_.setInteger(1, recordKey());
}

// The click is reported even when there is no usable link; in that case the banner stays up and
// nothing is recorded as dismissed.
void Announcer::doCTA() {
    telemetry_.event(QStringLiteral("announcer:action"), {{QStringLiteral("code"), code_}});
    const auto url = safeLink(link_);
    if (!url) return;
    QDesktopServices::openUrl(*url);
    dismiss();
}

// Closing leaves the same record as following the link; only the telemetry event tells them apart.
void Announcer::doClose() {
    telemetry_.event(QStringLiteral("announcer:close"), {{QStringLiteral("code"), code_}});
    dismiss();
}
