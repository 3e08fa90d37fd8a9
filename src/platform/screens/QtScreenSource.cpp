/*
 * Turns each QScreen of the running application into a ScreenInfo, in Qt's order and with the
 * frame in logical pixels; without an application object the list is empty.
 */
#include "platform/screens/QtScreenSource.h"

#include <QGuiApplication>
#include <QScreen>

namespace kestrove {

std::vector<ScreenInfo> QtScreenSource::screens() const {
    std::vector<ScreenInfo> list;
    if (!qGuiApp) return list;
    for (QScreen* screen : QGuiApplication::screens()) {
        QRect g = screen->geometry();
        list.push_back(
            {screen->name().toStdString(), screen->manufacturer().toStdString(),
             screen->model().toStdString(), screen->serialNumber().toStdString(),
             CGRect{CGPoint{double(g.x()), double(g.y())}, CGSize{double(g.width()), double(g.height())}},
             screen->devicePixelRatio()});
    }
    return list;
}

} // namespace kestrove
