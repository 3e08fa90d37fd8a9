/*
 * Passes valid addresses to the desktop, and returns false for invalid ones.
 */
#include "platform/Desktop.h"

#include <QDesktopServices>

namespace kestrove {

bool openExternal(const QUrl& url) {
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace kestrove
