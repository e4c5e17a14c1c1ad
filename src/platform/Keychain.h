#pragma once
// Generic-password items in the freedesktop Secret Service (libsecret), found by service and account.
// Results are keychain-style status codes, so callers can tell a missing item from a refused one.
#include <QByteArray>
#include <QString>
#include <QStringList>

class Keychain {
public:
    enum Status : qint32 {
        Success = 0,
        UserCanceled = -128,   // the collection stayed locked (the unlock prompt was dismissed)
        Param = -50,           // bad arguments
        AuthFailed = -25293,   // the Secret Service refused the request
        NotAvailable = -25291, // no Secret Service on the session bus (or no bus): nothing can be kept
        DuplicateItem = -25299,
        ItemNotFound = -25300,
        InvalidEncoding = -67853 // set by callers that expected text
    };

    // The service attribute of this application's items. GLIMRA_KEYCHAIN_SERVICE replaces it so that
    // tests can keep to themselves in the shared keyring.
    static QString defaultService();

    // Adds an item to the default collection; an item with the same service and account is replaced.
    static qint32 add(const QString& service, const QString& account, const QByteArray& data,
                      const QString& label);
    // Copies the item's secret, or (reference) its object path, which stays valid while the item lives.
    static qint32 copy(const QString& service, const QString& account, QByteArray* out,
                       bool reference = false);
    // Deletes the items of the account; none there is ItemNotFound.
    static qint32 remove(const QString& service, const QString& account);
    // Deletes every item of the service whose account begins with the prefix; none there is ItemNotFound.
    static qint32 removeAll(const QString& service, const QString& accountPrefix);
    // Account names of every item of the service.
    static QStringList accounts(const QString& service, qint32* status = nullptr);
};
