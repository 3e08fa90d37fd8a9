#pragma once
// The tray icon, painted: a six-armed snowflake while running ("snowflake"), a paused circle otherwise.
#include <QIcon>
#include <QImage>
#include <string>

namespace kestrove {

// The icon at `side` × `side` pixels.
QImage trayIconImage(const std::string& symbol, int side);
// Every size a tray asks for.
QIcon trayIcon(const std::string& symbol);

} // namespace kestrove
