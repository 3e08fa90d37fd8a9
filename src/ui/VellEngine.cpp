#include "ui/VellEngine.h"

#include <QQuickStyle>

#include "ui/VellAccessible.h"
#include "ui/VellArtwork.h"

extern void qml_register_types_Kestrove_Vell();
extern void qml_register_types_Kestrove_Vell_Style();

namespace kestrove {
namespace {
constexpr const char* preparedKey = "kestroveVellPrepared";
} // namespace

void useVellStyle() {
    // The modules live in this library: keep their registrations linked in.
    volatile auto keep = &qml_register_types_Kestrove_Vell;
    volatile auto keepStyle = &qml_register_types_Kestrove_Vell_Style;
    (void)keep;
    (void)keepStyle;
    // Once: the style holds for the process, and setting it again after QML has loaded is refused.
    static const bool chosen = [] {
        QQuickStyle::setStyle("Kestrove.Vell.Style");
        return true;
    }();
    (void)chosen;
}

void prepareVellEngine(QQmlEngine& engine) {
    useVellStyle();
    installVellAccessibility();
    engine.addImportPath("qrc:/qt/qml");
    if (!engine.imageProvider("vell")) engine.addImageProvider("vell", new VellImageProvider);
    // The pictures decoded for the views stay while one of their engines lives.
    static int engines = 0;
    if (engine.property(preparedKey).toBool()) return;
    engine.setProperty(preparedKey, true);
    ++engines;
    QObject::connect(&engine, &QObject::destroyed, [] {
        if (--engines == 0) VellArtwork::release();
    });
}

QImage VellImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage image;
    if (id.startsWith("lamp/")) {
        bool ok = false;
        const int i = id.mid(5).toInt(&ok);
        const auto& lamps = VellArtwork::lamps();
        if (ok && i >= 0 && std::size_t(i) < lamps.size()) image = lamps[std::size_t(i)];
    } else if (id.startsWith("art/")) {
        const QString file = id.mid(4);
        const int dot = file.lastIndexOf('.');
        const QString name = file.left(dot), ext = file.mid(dot + 1);
        // No larger than asked for, when a size is.
        if (dot > 0)
            image = requestedSize.isEmpty()
                        ? VellArtwork::load(name, ext)
                        : VellArtwork::picture(name, ext, requestedSize, VellFit::inside).image;
    }
    if (size) *size = image.size();
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace kestrove
