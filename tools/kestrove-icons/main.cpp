// kestrove-icons PICTURE FOLDER NAME SIZE...: the application icon in the hicolor theme's sizes, scaled
// from one large square picture (the brand mark the artwork generator paints) into
// FOLDER/hicolor/<SIZE>x<SIZE>/apps/NAME.png. Run by the build; deterministic.
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <cstdio>
#include <vector>

#include "common/ToolArguments.h"

using namespace kestrove;

// Reads the arguments, loads the picture once and writes one scaled PNG for each size, in the
// order given. Refusals of NAME and SIZE are collected first, so one run reports them together and
// leaves the disk untouched. After that the first failure ends the run with 1, and sizes already
// written stay on disk.
int main(int argc, char** argv) {
    QCommandLineParser cli;
    cli.setApplicationDescription("Scales a square picture into the hicolor icon theme's sizes.");
    ToolArguments arguments("kestrove-icons", cli);
    cli.addPositionalArgument("PICTURE", "The square picture, at least as large as the largest size.");
    cli.addPositionalArgument("FOLDER", "Where the hicolor folder is made.");
    cli.addPositionalArgument("NAME", "The icon's name (the file name without .png).");
    cli.addPositionalArgument("SIZE", "Sizes in pixels, from 16 to 512.", "SIZE...");
    if (const auto done = arguments.read(argc, argv, true)) return *done;
    const QStringList given = cli.positionalArguments();
    // This returns at once rather than waiting for the refused() check below, because given[2] and
    // given.mid(3) rely on four arguments being there.
    if (given.size() < 4) {
        arguments.refuse("give PICTURE, FOLDER, NAME and at least one SIZE");
        return ToolArguments::badArguments;
    }
    const QString name = given[2];
    // A slash would put the icon in another folder than apps, and a leading dot would hide it or
    // name a folder such as "..".
    if (name.isEmpty() || name.contains('/') || name.startsWith('.'))
        arguments.refuse("NAME is no file name: " + name);
    std::vector<int> sizes;
    for (const QString& s : given.mid(3)) {
        bool ok = false;
        const int side = s.toInt(&ok);
        if (!ok || side < 16 || side > 512)
            arguments.refuse("SIZE wants a whole number from 16 to 512, not \"" + s + "\"");
        else
            sizes.push_back(side);
    }
    if (arguments.refused()) return ToolArguments::badArguments;

    // The format is fixed to PNG, so a picture of another format fails here whatever its suffix.
    QImageReader reader(given[0], "png");
    QImage picture = reader.read();
    if (picture.isNull()) {
        std::fprintf(stderr, "kestrove-icons: cannot read %s: %s\n", qPrintable(given[0]),
                     qPrintable(reader.errorString()));
        return 1;
    }
    // Scaling blends neighbouring pixels. With premultiplied alpha a transparent pixel adds no
    // colour of its own, so the edges of the mark get no fringe.
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int side : sizes) {
        // The check runs for each size: a 256 pixel picture with sizes 128 and 512 writes the 128
        // icon, then ends here at 512.
        if (picture.width() != picture.height() || picture.width() < side) {
            std::fprintf(stderr, "kestrove-icons: %s is %dx%d: not a square of at least %d pixels\n",
                         qPrintable(given[0]), picture.width(), picture.height(), side);
            return 1;
        }
        const QString folder = QString("%1/hicolor/%2x%2/apps").arg(given[1]).arg(side);
        const QString file = folder + "/" + name + ".png";
        const QImage icon = picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
        // mkpath also succeeds when the folder is already there, so a repeated run overwrites the
        // icons.
        if (!QDir().mkpath(folder) || !icon.save(file, "png")) {
            std::fprintf(stderr, "kestrove-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
