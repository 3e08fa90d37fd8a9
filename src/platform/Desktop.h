#pragma once
// Handing addresses to the user's desktop (browser, file manager).
#include <QUrl>

namespace kestrove {

// Opens `url` with the user's preferred application; false when nothing could open it.
bool openExternal(const QUrl& url);

} // namespace kestrove
