/*
 * Joins a page path to the configured web service address and opens the result, or shows a notice.
 */
#include "app/WebService.h"

#include "app/AppLogic.h"
#include "core/Settings.h"
#include "ui/Notifier.h"

#include <QUrl>

namespace WebService {

bool openPage(const QString& path) {
    const QString base = Settings::shared().webServiceBaseURL();
    const QUrl url(base + path, QUrl::StrictMode);
    // A base without a scheme, such as "host/app", can still parse as a valid relative URL, so the
    // scheme is checked separately.
    if (base.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        Notifier::shared().show("No web service",
                                "This page needs the web service address (webServiceBaseURL) in the settings",
                                std::nullopt, QString(), true, 5.0);
        return false;
    }
    openLinkText(url.toString());
    return true;
}

} // namespace WebService
