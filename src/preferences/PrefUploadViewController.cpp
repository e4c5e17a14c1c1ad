/*
 * Builds one section per upload target and ties its fields to Settings and Secrets. Values travel
 * in two directions: loadValues fills the controls from the stores at construction and at each
 * showing, and the edit handlers write a control back when the user finishes with it.
 * updateVisibility then derives the shown rows from the controls, not from the stores, so the
 * controls must be filled first. An edit that bears on the connection also calls resetTest, which
 * takes away the last test result. The test itself reads the stored values, so pending edits have
 * to be stored before it starts.
 */
#include "preferences/PrefUploadViewController.h"

#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "preferences/PrefHost.h"
#include "ui/Alerts.h"
#include "ui/Notifier.h"
#include "upload/S3Uploader.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QString normalizeURL(const QString& text, bool trailingSlash) {
    QString t = text.trimmed();
    // Must come before the prefix is added: an emptied endpoint would otherwise be stored as
    // "https:" with slashes, and loadValues reads an empty endpoint as the region choice.
    if (t.isEmpty()) return t;
    // The pattern asks for "://", so the colon of a port is not taken for a scheme:
    // "localhost:9000" still gets the prefix.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*://"));
    if (!scheme.match(t).hasMatch()) t.prepend(QStringLiteral("https://"));
    if (trailingSlash) {
        if (!t.endsWith('/')) t += '/';
    } else if (t.endsWith('/')) {
        t.chop(1);
    }
    return t;
}

namespace {

// Takes over the given widgets, which may have been made without a parent; from then on the row
// deletes them.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets) {
        x->setParent(w);
        l->addWidget(x);
    }
    l->addStretch();
    return w;
}

// A labelled row that hides as one.
QWidget* labelled(QWidget* parent, const QString& label, QWidget* field) {
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, w);
    // The shared minimum width lines up the fields of rows that are separate widgets with separate
    // layouts.
    text->setMinimumWidth(110);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setParent(w);
    l->addWidget(text);
    l->addWidget(field);
    l->addStretch();
    return w;
}

// The field has no parent yet; it must be passed to labelled() or row(), which gives it an owner.
QLineEdit* field(const QString& placeholder, const QString& tip, int width = 280) {
    auto* f = new QLineEdit;
    f->setPlaceholderText(placeholder);
    f->setToolTip(tip);
    f->setFixedWidth(width);
    return f;
}

} // namespace

// The slider stores nothing but an index into this list, and loadValues falls back to the last
// entry, so keep the list ascending with the longest lifetime at the end. The seconds are what
// gets stored: 7 days is 7 × 86400 = 604800.
const QList<std::pair<qint64, QString>>& PrefUploadViewController::expOptions() {
    static const QList<std::pair<qint64, QString>> options = {
        {3600, "1 hour"},   {21600, "6 hrs"},   {43200, "12 hrs"},  {86400, "24 hrs"},
        {172800, "2 days"}, {345600, "4 days"}, {604800, "7 days"},
    };
    return options;
}

PrefUploadViewController::PrefUploadViewController(PrefHost& host, QWidget* parent)
    : QWidget(parent), host_(host) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 28);
    // The sections sit in a widget of their own so that fittingHeight can measure them without the
    // stretch below. It adds the outer top and bottom margins, 20 and 28, by hand; change them in
    // both places.
    content_ = new QWidget(this);
    outer->addWidget(content_);
    outer->addStretch();
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    ddlUploadMode = new QComboBox;
    // The second argument is the id that is matched with the spellings of Choice::UploadMode. An
    // id that Choice does not know would be stored as None by changeUploadMode.
    ddlUploadMode->addItem(tr("No uploads"), "none");
    ddlUploadMode->addItem(tr("Glimra web service"), "cloud");
    ddlUploadMode->addItem(tr("S3-compatible storage"), "s3");
    ddlUploadMode->addItem(tr("Vandrelo"), "quib");
    ddlUploadMode->setToolTip(tr("Where the Upload command sends the screenshot"));
    // activated comes only from the user's choice, not from setCurrentIndex, so loading the pane
    // does not write the mode back.
    connect(ddlUploadMode, &QComboBox::activated, this, &PrefUploadViewController::changeUploadMode);
    column->addWidget(labelled(content_, tr("Upload to:"), ddlUploadMode));

    viewDisabled = new QLabel(tr("Nothing to set up for this choice."), content_);
    viewDisabled->setEnabled(false);
    column->addWidget(viewDisabled);

    // The web service
    boxCloud = new QGroupBox(tr("Web service"), content_);
    auto* cloud = new QVBoxLayout(boxCloud);
    tvCloudToken = field(tr("Upload token"), tr("The upload token of your account on the web service"));
    tvCloudToken->setEchoMode(QLineEdit::Password);
    connect(tvCloudToken, &QLineEdit::editingFinished, this, &PrefUploadViewController::editCloudToken);
    cloud->addWidget(labelled(boxCloud, tr("Token:"), tvCloudToken));
    btnGetToken = new QPushButton(tr("Get a Token…"));
    btnGetToken->setToolTip(tr("Opens the web service's page for your upload token"));
    btnLearnMore = new QPushButton(tr("Learn More…"));
    btnLearnMore->setToolTip(tr("Opens the web service's help on uploads"));
    connect(btnGetToken, &QPushButton::clicked, this, [this] {
        Telemetry::shared().event("goto:getToken", {{"method", "uploadTab:Learn"}});
        host_.openWebPage("/get_token.html");
    });
    connect(btnLearnMore, &QPushButton::clicked, this, [this] {
        Telemetry::shared().event("goto:kbUploads", {{"method", "uploadTab:Learn"}});
        host_.openWebPage("/kb/upload");
    });
    cloud->addWidget(row(boxCloud, {btnGetToken, btnLearnMore}));
    column->addWidget(boxCloud);

    // S3
    boxS3 = new QGroupBox(tr("S3-compatible storage"), content_);
    auto* s3 = new QVBoxLayout(boxS3);
    s3->setSpacing(6);
    tvS3Access = field(QString(), tr("The access key ID; kept in the keyring"));
    tvS3Secret = field(QString(), tr("The secret access key; kept in the keyring"));
    tvS3Secret->setEchoMode(QLineEdit::Password);
    tvS3Bucket = field(QString(), tr("The bucket the screenshots go into"));
    s3->addWidget(labelled(boxS3, tr("Access key:"), tvS3Access));
    s3->addWidget(labelled(boxS3, tr("Secret key:"), tvS3Secret));
    s3->addWidget(labelled(boxS3, tr("Bucket:"), tvS3Bucket));
    radioS3HaveRegion = new QRadioButton(tr("Region"));
    radioS3HaveEndpoint = new QRadioButton(tr("Custom endpoint"));
    radioS3HaveRegion->setToolTip(tr("The storage is addressed by its region"));
    radioS3HaveEndpoint->setToolTip(tr("The storage has an address of its own"));
    connect(radioS3HaveRegion, &QRadioButton::clicked, this,
            &PrefUploadViewController::pickS3RegionOrEndpoint);
    connect(radioS3HaveEndpoint, &QRadioButton::clicked, this,
            &PrefUploadViewController::pickS3RegionOrEndpoint);
    // Sharing one parent row makes the two radio buttons exclude each other without a button
    // group.
    s3->addWidget(labelled(boxS3, tr("Address by:"), row(boxS3, {radioS3HaveRegion, radioS3HaveEndpoint})));
    tvS3Region = field(tr("us-east-1"), tr("The region name, or auto with a custom endpoint"), 160);
    viewS3Region = labelled(boxS3, tr("Region:"), tvS3Region);
    s3->addWidget(viewS3Region);
    tvS3Endpoint = field(tr("https://storage.example.com"), tr("The address of the storage service"));
    viewS3Endpoint = labelled(boxS3, tr("Endpoint:"), tvS3Endpoint);
    s3->addWidget(viewS3Endpoint);
    labelEndpointWarning = new QLabel(tr(plainHttpWarning));
    labelEndpointWarning->setWordWrap(true);
    labelEndpointWarning->setFixedWidth(400);
    labelEndpointWarning->setMinimumHeight(labelEndpointWarning->heightForWidth(400));
    {
        QPalette p = labelEndpointWarning->palette();
        p.setColor(QPalette::WindowText, QColor(0xb0, 0x5a, 0x00));
        labelEndpointWarning->setPalette(p);
    }
    // The empty label keeps the warning in line with the fields. updateVisibility hides this whole
    // row through the warning's parent.
    s3->addWidget(labelled(boxS3, QString(), labelEndpointWarning));
    tvS3Prefix = field(tr("screenshots/"), tr("The folder inside the bucket"), 160);
    s3->addWidget(labelled(boxS3, tr("Folder:"), tvS3Prefix));
    ddlS3SharingMode = new QComboBox;
    ddlS3SharingMode->addItem(tr("No link"), "none");
    ddlS3SharingMode->addItem(tr("Presigned link"), "presign");
    ddlS3SharingMode->addItem(tr("Public URL"), "public");
    ddlS3SharingMode->setToolTip(tr("What link an upload gives you"));
    connect(ddlS3SharingMode, &QComboBox::activated, this, [this] {
        Settings::shared().setUploadS3SharingMode(
            Choice::fromSpelling<Choice::UploadS3SharingMode>(selectedId(ddlS3SharingMode))
                .value_or(Choice::UploadS3SharingMode::None));
        updateVisibility();
    });
    s3->addWidget(labelled(boxS3, tr("Sharing:"), ddlS3SharingMode));
    sliderS3Expiration = new QSlider(Qt::Horizontal);
    // Positions 0 to 6 for the seven lifetimes, so the value can index expOptions() directly.
    sliderS3Expiration->setRange(0, int(expOptions().size()) - 1);
    sliderS3Expiration->setTickInterval(1);
    sliderS3Expiration->setPageStep(1);
    sliderS3Expiration->setTickPosition(QSlider::TicksBelow);
    sliderS3Expiration->setFixedWidth(180);
    sliderS3Expiration->setToolTip(tr("How long a presigned link works"));
    labelExpiration = new QLabel;
    labelExpiration->setMinimumWidth(fontMetrics().horizontalAdvance("12 hrs") + 10);
    connect(sliderS3Expiration, &QSlider::valueChanged, this, &PrefUploadViewController::changeS3Expiration);
    viewS3Expiration =
        labelled(boxS3, tr("Link works for:"), row(boxS3, {sliderS3Expiration, labelExpiration}));
    s3->addWidget(viewS3Expiration);
    tvS3PublicURL =
        field(tr("https://cdn.example.com/"), tr("The address the bucket's files are public under"));
    viewS3PublicURL = labelled(boxS3, tr("Public URL:"), tvS3PublicURL);
    s3->addWidget(viewS3PublicURL);
    btnS3Test = new QPushButton(tr("Test Connection"));
    btnS3Test->setToolTip(tr("Stores a small file in the bucket and deletes it again"));
    spinnerS3Test = new QProgressBar;
    // An equal minimum and maximum turns the bar into a busy indicator, as the test reports no
    // progress.
    spinnerS3Test->setRange(0, 0);
    spinnerS3Test->setFixedWidth(80);
    labelS3Test = new QLabel;
    connect(btnS3Test, &QPushButton::clicked, this, &PrefUploadViewController::clickS3Test);
    s3->addWidget(labelled(boxS3, QString(), row(boxS3, {btnS3Test, spinnerS3Test, labelS3Test})));
    column->addWidget(boxS3);

    // Stores the trimmed text when editing ends, by Return or by loss of focus, and drops the old
    // test result since it was got with other values. The field itself shows the trimmed text only
    // after the next loadValues.
    auto trimmedTo = [this](QLineEdit* f, auto store) {
        connect(f, &QLineEdit::editingFinished, this, [this, f, store] {
            store(f->text().trimmed());
            resetTest();
        });
    };
    trimmedTo(tvS3Access, [this](const QString& t) {
        Secrets::shared().set(t, QString::fromLatin1(Secrets::keyS3Access), this, {});
    });
    trimmedTo(tvS3Secret, [this](const QString& t) {
        Secrets::shared().set(t, QString::fromLatin1(Secrets::keyS3Secret), this, {});
    });
    trimmedTo(tvS3Bucket, [](const QString& t) { Settings::shared().setUploadS3Bucket(t); });
    trimmedTo(tvS3Region, [](const QString& t) { Settings::shared().setUploadS3Region(t); });
    trimmedTo(tvS3Prefix, [](const QString& t) { Settings::shared().setUploadS3Prefix(t); });
    connect(tvS3Endpoint, &QLineEdit::editingFinished, this, &PrefUploadViewController::editS3Endpoint);
    connect(tvS3PublicURL, &QLineEdit::editingFinished, this, &PrefUploadViewController::editS3PublicURL);

    // loadValues must run before updateVisibility, which reads the mode, the radio buttons and the
    // endpoint text from the controls.
    resetTest();
    loadValues();
    updateVisibility();
}

void PrefUploadViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadValues();
    updateVisibility();
}

QString PrefUploadViewController::selectedId(QComboBox* box) const {
    return box->currentIndex() < 0 ? QString() : box->currentData().toString();
}

// An id without an item leaves the current selection as it was.
void PrefUploadViewController::selectId(QComboBox* box, const QString& id) {
    const int i = box->findData(id);
    if (i >= 0) box->setCurrentIndex(i);
}

// Setting these controls from code does not emit activated, clicked or editingFinished, so their
// handlers stay quiet. The slider is the exception and needs its signals blocked. The keys and the
// token come through callbacks and may fill their fields after this method has returned.
void PrefUploadViewController::loadValues() {
    Settings& s = Settings::shared();
    selectId(ddlUploadMode, Choice::spelling(s.uploadMode()));
    // The keyring answers later the first time; a field being edited meanwhile keeps what is typed.
    auto show = [this](QLineEdit* f) {
        return [f](const std::optional<QString>& v) {
            if (!f->hasFocus()) f->setText(v.value_or(QString()));
        };
    };
    Secrets::shared().get(QString::fromLatin1(Secrets::keyS3Access), this, show(tvS3Access));
    Secrets::shared().get(QString::fromLatin1(Secrets::keyS3Secret), this, show(tvS3Secret));
    tvS3Bucket->setText(s.uploadS3Bucket());
    tvS3Region->setText(s.uploadS3Region());
    tvS3Endpoint->setText(s.uploadS3Endpoint());
    tvS3Prefix->setText(s.uploadS3Prefix());
    tvS3PublicURL->setText(s.uploadS3PublicUrl());

    const qint64 lifetime = s.uploadS3PresignExpiration();
    // A stored lifetime that is not in the list cannot be shown on the slider, so it is replaced
    // by the longest one and written back: 7200 finds no index, takes index 6 and becomes 604800.
    int index = -1;
    for (int i = 0; i < expOptions().size(); ++i)
        if (expOptions()[i].first == lifetime) index = i;
    {
        // Without the blocker, setValue would call changeS3Expiration and store a value just by
        // showing the pane. The label is therefore set by hand below.
        const QSignalBlocker block(sliderS3Expiration);
        if (index < 0) {
            index = int(expOptions().size()) - 1;
            s.setUploadS3PresignExpiration(expOptions()[index].first);
        }
        sliderS3Expiration->setValue(index);
    }
    labelExpiration->setText(expOptions()[index].second);

    selectId(ddlS3SharingMode, Choice::spelling(s.uploadS3SharingMode()));
    // The choice between region and endpoint has no setting of its own; an empty endpoint means
    // region.
    const bool region = s.uploadS3Endpoint().isEmpty();
    radioS3HaveRegion->setChecked(region);
    radioS3HaveEndpoint->setChecked(!region);
    s.readToken(this, [this](const QString& token) {
        if (!tvCloudToken->hasFocus()) tvCloudToken->setText(token);
    });
}

// Derives all shown sections and rows from the current controls, so call it after a change to the
// mode, the sharing, the radio buttons or the endpoint text. The region row stays visible with a
// custom endpoint too, because the region is passed on in both cases.
void PrefUploadViewController::updateVisibility() {
    const QString mode = selectedId(ddlUploadMode);
    boxS3->setVisible(mode == "s3");
    boxCloud->setVisible(mode == "cloud");
    viewDisabled->setVisible(mode != "s3" && mode != "cloud");
    viewS3Region->show();
    viewS3Endpoint->setHidden(radioS3HaveRegion->isChecked());
    labelEndpointWarning->parentWidget()->setVisible(
        !radioS3HaveRegion->isChecked() && tvS3Endpoint->text().startsWith("http://", Qt::CaseInsensitive));
    const QString sharing = selectedId(ddlS3SharingMode);
    viewS3Expiration->setVisible(sharing == "presign");
    viewS3PublicURL->setVisible(sharing == "public");
    updateGeometry();
    Q_EMIT fittingHeightChanged();
}

// Activating the layout first makes it take in rows that were just shown or hidden; otherwise the
// hint could still be that of the previous section.
int PrefUploadViewController::fittingHeight() const {
    if (QLayout* l = content_->layout()) l->activate();
    return content_->sizeHint().height() + 20 + 28;
}

QSize PrefUploadViewController::sizeHint() const {
    return {QWidget::sizeHint().width(), fittingHeight()};
}

// The mode is stored before the host is told, because the export buttons follow the upload target.
void PrefUploadViewController::changeUploadMode() {
    const QString id = selectedId(ddlUploadMode);
    Settings::shared().setUploadMode(
        Choice::fromSpelling<Choice::UploadMode>(id).value_or(Choice::UploadMode::None));
    host_.setupExportButtons();
    updateVisibility();
    resetTest();
}

// Both radio buttons lead here, and clicked arrives after the checked state has changed, so
// looking at one of them is enough. Region empties the endpoint, which is what makes loadValues
// pick Region again next time. Custom endpoint sets the region to "auto", which the user can still
// overwrite.
void PrefUploadViewController::pickS3RegionOrEndpoint() {
    Settings& s = Settings::shared();
    if (radioS3HaveRegion->isChecked()) {
        s.setUploadS3Endpoint(QString());
        tvS3Endpoint->clear();
        s.setUploadS3Region(QString());
        tvS3Region->clear();
    } else {
        s.setUploadS3Region("auto");
        tvS3Region->setText("auto");
    }
    updateVisibility();
    resetTest();
}

// Puts the normalized address back into the field so that the user sees what is stored. setText
// does not emit editingFinished, so this does not call itself again.
void PrefUploadViewController::editS3Endpoint() {
    const QString url = normalizeURL(tvS3Endpoint->text(), false);
    if (url != tvS3Endpoint->text()) tvS3Endpoint->setText(url);
    Settings::shared().setUploadS3Endpoint(url);
    updateVisibility();
    resetTest();
}

// The address is stored with a closing slash. The test result stays, since the connection test is
// not given the public URL.
void PrefUploadViewController::editS3PublicURL() {
    const QString url = normalizeURL(tvS3PublicURL->text(), true);
    if (url != tvS3PublicURL->text()) tvS3PublicURL->setText(url);
    Settings::shared().setUploadS3PublicUrl(url);
}

// Runs for each new slider value, also during a drag, so label and setting follow at once:
// position 4 shows "2 days" and stores 172800. The clamp keeps the index inside the list.
void PrefUploadViewController::changeS3Expiration() {
    const int last = int(expOptions().size()) - 1;
    const int index = std::clamp(int(std::lround(double(sliderS3Expiration->value()))), 0, last);
    {
        const QSignalBlocker block(sliderS3Expiration);
        sliderS3Expiration->setValue(index);
    }
    labelExpiration->setText(expOptions()[index].second);
    Settings::shared().setUploadS3PresignExpiration(expOptions()[index].first);
}

void PrefUploadViewController::clickS3Test() {
    // A field being edited ends its editing, and stores what it holds, before the test reads the settings.
    if (QWidget* f = window()->focusWidget()) f->clearFocus();
    // The spinner takes the button's place until showTestResult or resetTest brings the button
    // back.
    spinnerS3Test->show();
    QPalette p = labelS3Test->palette();
    // Replaces the green or red left by an earlier result with a neutral colour.
    p.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    labelS3Test->setPalette(p);
    labelS3Test->setText(tr("Checking connection…"));
    labelS3Test->show();
    btnS3Test->hide();
    Settings& s = Settings::shared();
    const QString bucket = s.uploadS3Bucket();
    // Only a hint: a name such as "MyBucket" is reported, and the test goes on with it.
    if (std::any_of(bucket.begin(), bucket.end(), [](QChar c) { return c.isUpper(); })) {
        Notifier::shared().show("Uppercase Bucket Name",
                                "Most providers do not support bucket names with uppercase characters",
                                std::nullopt, QString(), true, 5.0);
        QApplication::beep();
    }
    // Both keys from the keyring without waiting, then the test itself off this thread.
    Secrets& secrets = Secrets::shared();
    // The lookups are nested because the test needs both keys: the secret is asked for once the
    // access key has arrived, and the test starts in the second answer. The other settings are
    // read there too, so they are the ones in force at that moment.
    secrets.get(QString::fromLatin1(Secrets::keyS3Access), this,
                [this](const std::optional<QString>& access) {
                    Secrets::shared().get(
                        QString::fromLatin1(Secrets::keyS3Secret), this,
                        [this, access](const std::optional<QString>& secret) {
                            Settings& st = Settings::shared();
                            const QString region = st.uploadS3Region(), endpoint = st.uploadS3Endpoint();
                            // A missing key is passed as an empty string, while an empty region or
                            // endpoint is passed as no value at all.
                            S3Uploader::s3ConnectionTest(
                                access.value_or(QString()), secret.value_or(QString()),
                                region.isEmpty() ? std::nullopt : std::optional<QString>(region),
                                endpoint.isEmpty() ? std::nullopt : std::optional<QString>(endpoint),
                                st.uploadS3Bucket(), st.uploadS3Prefix(),
                                [self = QPointer(this)](bool ok, const QString& message) {
                                    // The answer can come after the pane is gone; the QPointer is
                                    // null then and the result is dropped.
                                    if (self) self->showTestResult(ok, message);
                                });
                        });
                });
}

// Ends what clickS3Test began: it colours and fills the label, then swaps the spinner for the
// button. The window colour's lightness, below 0.5 for a dark theme, picks the brighter or the
// deeper shade. The details of a failure go into the alert, as the label has only a short verdict.
void PrefUploadViewController::showTestResult(bool ok, const QString& message) {
    const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
    const QColor color =
        ok ? (dark ? QColor::fromRgbF(0.17f, 0.72f, 0.37f) : QColor::fromRgbF(0, 0.56f, 0.33f))
           : (dark ? QColor::fromRgbF(1, 0.33f, 0.49f) : QColor::fromRgbF(1, 0.17f, 0.36f));
    QPalette p = labelS3Test->palette();
    p.setColor(QPalette::WindowText, color);
    labelS3Test->setPalette(p);
    labelS3Test->setText(ok ? tr("Good to go!") : tr("Test Failed"));
    QFont f = labelS3Test->font();
    f.setWeight(QFont::DemiBold);
    labelS3Test->setFont(f);
    Telemetry::shared().event("s3test", {{"message", ok ? "success" : "fail"}});
    if (!ok) showAlert("S3 Connection Test Failed", message);
    labelS3Test->show();
    spinnerS3Test->hide();
    btnS3Test->show();
}

// Clearing the field stores an empty token and hides the menu's uploads item; a text of blanks
// counts as empty because it is trimmed first.
void PrefUploadViewController::editCloudToken() {
    const QString token = tvCloudToken->text().trimmed();
    if (token != tvCloudToken->text()) tvCloudToken->setText(token);
    Settings::shared().setToken(token, this, {});
    host_.setUploadsItemVisible(!token.isEmpty());
}

// Returns the test row to its idle state, with the button alone. Called when a value used by the
// test or the upload target changes, so that "Good to go!" does not stand beside settings it was
// not got with.
void PrefUploadViewController::resetTest() {
    labelS3Test->hide();
    spinnerS3Test->hide();
    btnS3Test->show();
}
