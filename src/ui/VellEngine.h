#pragma once
// Sets up the QML engine the popover and the settings window share: our Quick Controls style (chosen before
// any QML loads, so desktop palettes and QT_QUICK_CONTROLS_STYLE change nothing), the module's import
// path and the "vell" image provider.
#include <QQmlEngine>
#include <QQuickImageProvider>

namespace kestrove {

// Chooses the style; call before the first engine loads any QML.
void useVellStyle();
// useVellStyle and the kit's accessibility, then the engine's import path and image provider. The pictures
// its views decode (VellArtwork) are let go once the last engine prepared here is destroyed.
void prepareVellEngine(QQmlEngine& engine);

// image://vell/lamp/<i> and image://vell/art/<name>.<ext>: the kit's pictures for QML Image.
class VellImageProvider : public QQuickImageProvider {
public:
    VellImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace kestrove
