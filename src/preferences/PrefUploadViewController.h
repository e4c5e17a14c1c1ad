#pragma once
// The Upload pane: where the upload command sends an image (nowhere, the program's web service, an
// S3-compatible storage or the companion uploader) and the settings of that target. Only the chosen
// target's section is shown, and the window follows its height. The token and the S3 keys live in the
// secure settings and are read without waiting for the keyring.
#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

class PrefHost;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

// Trimmed; "https://" put in front of a text without a scheme; with trailingSlash one "/" at the end,
// else one trailing "/" removed. Empty stays empty.
QString normalizeURL(const QString& text, bool trailingSlash);

class PrefUploadViewController : public QWidget {
    Q_OBJECT
public:
    explicit PrefUploadViewController(PrefHost& host, QWidget* parent = nullptr);

    // (seconds, label) of the presigned link lifetimes; the slider's position is the index.
    static const QList<std::pair<qint64, QString>>& expOptions();

    void loadValues();
    void updateVisibility();
    // The height the pane asks for: its content's, plus the margins around it.
    int fittingHeight() const;
    QSize sizeHint() const override;

    QComboBox* ddlUploadMode = nullptr;
    QLineEdit* tvS3Access = nullptr;
    QLineEdit* tvS3Secret = nullptr;
    QLineEdit* tvS3Bucket = nullptr;
    QRadioButton* radioS3HaveRegion = nullptr;
    QRadioButton* radioS3HaveEndpoint = nullptr;
    QLineEdit* tvS3Region = nullptr;
    QLineEdit* tvS3Endpoint = nullptr;
    QLineEdit* tvS3Prefix = nullptr;
    QComboBox* ddlS3SharingMode = nullptr;
    QSlider* sliderS3Expiration = nullptr;
    QLabel* labelExpiration = nullptr;
    QLineEdit* tvS3PublicURL = nullptr;
    QPushButton* btnS3Test = nullptr;
    QProgressBar* spinnerS3Test = nullptr;
    QLabel* labelS3Test = nullptr;
    QLineEdit* tvCloudToken = nullptr;
    QGroupBox* boxS3 = nullptr;
    QGroupBox* boxCloud = nullptr;
    QWidget* viewDisabled = nullptr;
    QWidget* viewS3Region = nullptr;
    QWidget* viewS3Endpoint = nullptr;
    QWidget* viewS3Expiration = nullptr;
    QWidget* viewS3PublicURL = nullptr;
    // Shown while the endpoint is plain http: kept as typed, but the user is told what it costs.
    QLabel* labelEndpointWarning = nullptr;
    QPushButton* btnGetToken = nullptr;
    QPushButton* btnLearnMore = nullptr;

    static constexpr const char* plainHttpWarning =
        "Plain http is used only for a server on this computer; any other server is reached over https";

Q_SIGNALS:
    // The shown sections changed: the window fits the pane again.
    void fittingHeightChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void changeUploadMode();
    void pickS3RegionOrEndpoint();
    void editS3Endpoint();
    void editS3PublicURL();
    void changeS3Expiration();
    void clickS3Test();
    void showTestResult(bool ok, const QString& message);
    void editCloudToken();
    void resetTest();
    QString selectedId(QComboBox* box) const;
    void selectId(QComboBox* box, const QString& id);

    PrefHost& host_;
    QWidget* content_ = nullptr;
};
