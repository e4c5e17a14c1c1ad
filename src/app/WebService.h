#pragma once
// Pages of the program's web service. Its address is the setting webServiceBaseURL; while that is empty
// the pages are off, and asking for one says so instead of doing nothing.
#include <QString>

namespace WebService {

// Opens base + path in the browser; false (after a notice) when no web service is set or the address
// is not a valid URL.
bool openPage(const QString& path);

} // namespace WebService
