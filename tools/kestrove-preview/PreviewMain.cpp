// kestrove-preview: runs the world over a synthetic desktop for a number of seconds, renders every frame
// offscreen with the GPU renderer and writes PNG pictures of the desktop with the overlay on top.
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "common/ToolArguments.h"
#include "decor/Backdrop.h"
#include "decor/Decor.h"
#include "headless/HeadlessDisplay.h"
#include "host/WindowProbe.h"
#include "platform/files/DirectoryFileStore.h"
#include "platform/null/ManualScheduler.h"
#include "platform/null/SyntheticDesktop.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/SpriteBank.h"
#include "render/gpu/KestroveGPU.h"
#include "scene/SceneSprites.h"
#include "scene/WinterScene.h"
#include "world/Atmosphere.h"
#include "world/HolidayProgram.h"
#include "world/SceneFrame.h"

using namespace kestrove;

namespace {

// A folder of the Desktop as a file manager shows it: its name and the picture its icon record names.
struct DesktopFolder {
    QString name;
    QImage icon; // null: the plain folder
};

// The picture a folder's icon record names: its `.directory` `Icon`, else its GIO custom icon.
QImage folderIcon(const QString& folder) {
    // The sources are tried in order, and a later one is asked only while the reference is still
    // empty. The reference is then turned into an absolute path.
    QString reference;
    QFile file(folder + "/.directory");
    if (file.open(QIODevice::ReadOnly)) {
        // At most 16 MiB are read, so a huge file under this name can't fill the memory.
        const QByteArray text = file.read(16 << 20);
        // The view borrows the bytes of text, which therefore has to stay alive while the parsed
        // result is used.
        DirectoryFileStore::Parsed p =
            DirectoryFileStore::parse(std::string_view(text.constData(), text.size()));
        if (p.kind == DirectoryFileStore::Parsed::Kind::icon) reference = QString::fromStdString(p.icon);
    }
    // Without gio on the path no process is started, and the folder keeps its plain look.
    if (reference.isEmpty() && !QStandardPaths::findExecutable("gio").isEmpty()) {
        QProcess gio;
        // The arguments go over as a list without a shell, so spaces and quotes in a folder's name
        // need no escaping.
        gio.start("gio", {"info", "-n", "-a", "metadata::custom-icon", folder});
        // A gio that fails to start or takes longer than 5 s leaves the reference empty. In its
        // output the value follows the 22 characters of "metadata::custom-icon:".
        if (gio.waitForFinished(5000))
            for (const QString& line : QString::fromUtf8(gio.readAllStandardOutput()).split('\n'))
                if (line.trimmed().startsWith("metadata::custom-icon:"))
                    reference = line.trimmed().mid(22).trimmed();
    }
    if (reference.startsWith("file://")) reference = QUrl(reference).toLocalFile();
    // mid(1) drops the dot and keeps the slash: "./a.png" in /d/x becomes /d/x/a.png.
    if (reference.startsWith("./")) reference = folder + reference.mid(1);
    // Anything but an absolute path, such as the name of a theme icon, gives a null image, as does
    // a file that can't be loaded. paintFolders draws the plain folder for both.
    return reference.startsWith('/') ? QImage(reference) : QImage();
}

// The folders of `dir` in the order the folder jobs take them.
std::vector<DesktopFolder> desktopFolders(const QString& dir) {
    // Links to folders are left out, and the loop below drops names that start with a dot.
    const QStringList listed = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    std::vector<std::string> names;
    for (const QString& n : listed)
        if (!n.startsWith('.')) names.push_back(n.toStdString());
    std::vector<DesktopFolder> out;
    // finderOrder yields indices into names, not the names themselves, so names must stay
    // unchanged during the loop.
    for (std::size_t i : Decor::finderOrder(names)) {
        const QString name = QString::fromStdString(names[i]);
        out.push_back({name, folderIcon(dir + "/" + name)});
    }
    return out;
}

// Desktop icons down the left edge, column after column.
void paintFolders(QPainter& p, const std::vector<DesktopFolder>& folders, int h) {
    const int cellW = 104, cellH = 100, icon = 64;
    // A canvas 800 high has (800 - 24) / 100 = 7 rows. One only 64 high would have 0, and the
    // divisions below need at least 1.
    const int rows = std::max(1, (h - 24) / cellH);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // Evaluated from left to right, i / rows is the whole column number before it is
        // multiplied. With 7 rows, folder 9 lands in column 1, row 2, at x 120 and y 216.
        const int x = 16 + static_cast<int>(i) / rows * cellW, y = 16 + static_cast<int>(i) % rows * cellH;
        const QRectF box(x + (cellW - icon) / 2.0, y, icon, icon);
        if (!folders[i].icon.isNull()) {
            p.drawImage(box, folders[i].icon);
        } else {
            // The pen has to be cleared for each plain folder, since the label of the folder
            // before it leaves a white pen that would outline the shape.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xb8, 0xc4, 0xd4));
            p.drawRoundedRect(QRectF(box.x() + 4, box.y() + 10, 26, 12), 3, 3);
            p.setBrush(QColor(0xd8, 0xe0, 0xea));
            p.drawRoundedRect(QRectF(box.x() + 4, box.y() + 16, 56, 40), 5, 5);
        }
        const QRectF label(x, y + icon + 4, cellW, 28);
        // Long names lose their middle, so the start and the end stay readable within the cell.
        const QString text = p.fontMetrics().elidedText(folders[i].name, Qt::ElideMiddle, cellW - 4);
        // A dark copy one pixel down and to the right goes under the white text, which keeps it
        // legible over a bright backdrop.
        p.setPen(QColor(0, 0, 0, 160));
        p.drawText(label.translated(1, 1), Qt::AlignHCenter | Qt::AlignTop, text);
        p.setPen(Qt::white);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

// The desktop under the overlay: a wallpaper, the Desktop's folders, the windows and the dock.
// The scene picture over the desktop picture, as a backdrop panel paints it (none: the desktop's own).
struct BackdropLook {
    QImage picture;
    // Empty means that Backdrop::paint gets a null pointer in place of a shade.
    std::optional<Backdrop::Shade> shade;
};

// Paints from back to front: the gradient, the scene picture if there is one, the folders, the
// windows and the dock. The overlay is not part of it; main draws that over the returned image.
QImage paintDesktop(const SyntheticDesktop& desk, int w, int h, const std::vector<DesktopFolder>& folders,
                    const std::optional<BackdropLook>& backdrop) {
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x1d, 0x2b, 0x4a));
    sky.setColorAt(1, QColor(0x4a, 0x63, 0x8c));
    p.fillRect(image.rect(), sky);
    if (backdrop)
        Backdrop::paint(p, {double(w), double(h)}, backdrop->picture,
                        backdrop->shade ? &*backdrop->shade : nullptr);
    p.setRenderHint(QPainter::Antialiasing);
    paintFolders(p, folders, h);
    // The synthetic desktop measures y upwards from the bottom edge, the painter downwards from
    // the top. On a canvas 800 high, a window from y 100 to 300 gets its top at 800 - 300 = 500.
    auto flip = [h](const CGRect& r) { return QRectF(r.minX(), h - r.maxY(), r.width(), r.height()); };
    for (const auto& win : desk.windows) {
        const QRectF r = flip(win.rect);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(win.colour));
        p.drawRoundedRect(r, 10, 10);
        // A faint strip across the top 28 pixels stands for the title bar.
        p.setBrush(QColor(255, 255, 255, 30));
        p.drawRoundedRect(QRectF(r.x(), r.y(), r.width(), 28), 10, 10);
    }
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(flip(desk.dock), 14, 14);
    return image;
}

} // namespace

// Reads and checks the options, sets up the display, the renderer and the world, then runs one
// loop turn per frame. A turn moves the desktop, derives shelves and occluders from its windows,
// steps the world, lets sprite sheets arrive, draws to the canvas and submits it to the GPU. Every
// frame is simulated and submitted, because the world's state builds up from step to step, but
// only the frames to keep are read back, laid over the painted desktop and saved. Time comes from
// the frame number and not from a clock.
int main(int argc, char** argv) {
    QCommandLineParser cli;
    cli.setApplicationDescription("Renders the winter scene over a synthetic desktop into PNG pictures.");
    ToolArguments arguments("kestrove-preview", cli);
    cli.addOption({"seconds", "Seconds of scene time to run, 0 to 3600 (default 12).", "seconds", "12"});
    cli.addOption({"fps", "Frames per second, 1 to 120 (default 30).", "fps", "30"});
    cli.addOption(
        {"size", "Canvas size in pixels, WxH, 64 to 4096 each (default 1280x800).", "size", "1280x800"});
    cli.addOption({"every", "Write one picture every this many seconds (default 1).", "seconds", "1"});
    cli.addOption({"out", "Folder for the pictures (default $TMPDIR/kestrove-preview).", "folder"});
    cli.addOption({"midnight", "Start this many seconds after the New Year midnight (negative: before it).",
                   "seconds"});
    cli.addOption(
        {"action",
         "A user command at a scene time, NAME@SECONDS (clear, yeti, santa, plow, snowman, cableCar); "
         "may be repeated.",
         "command"});
    cli.addOption({"smash", "Shatter the tree at this scene time in seconds; may be repeated.", "seconds"});
    cli.addOption({"cover", "Begin the idle snow takeover at this scene time.", "seconds"});
    cli.addOption({"cover-resting", "Begin the snow takeover already at rest."});
    cli.addOption({"cover-fast", "Begin the snow takeover as the quick preview does."});
    cli.addOption({"wake", "Wake the snow takeover at this scene time.", "seconds"});
    cli.addOption({"frost",
                   "Start a frost takeover at this second; it is woken 10 s later and the pointer "
                   "then wipes the glass.",
                   "seconds"});
    cli.addOption({"desktop-folders", "Show the folders of this folder as the Desktop's icons.", "folder"});
    cli.addOption({"backdrop", "Cover the desktop picture with scene picture N, as the backdrop does.", "N"});
    cli.addOption({"top-panel", "With --backdrop: the display has a top panel, so the shade is drawn."});
    cli.addOption({"dark-menu-text", "With --top-panel: the panel's text is dark, so the shade is white."});
    // Every argument is read before the display starts: a bad one ends the tool with nothing begun.
    if (const auto done = arguments.read(argc, argv)) return *done;

    const double seconds = arguments.number("seconds", 0, 3600);
    const int fps = arguments.whole("fps", 1, 120);
    // The interval is raised to at least one frame: at 30 fps, 0.01 s becomes 1/30 s.
    const double every = std::max(arguments.number("every", 0.001, 3600), 1.0 / fps);
    int W = 1280, H = 800;
    {
        const QStringList wh = cli.value("size").split('x');
        bool wide = false, high = false;
        if (wh.size() == 2) {
            W = wh[0].toInt(&wide);
            H = wh[1].toInt(&high);
        }
        // Both flags start false, so a value without exactly two parts is refused here too.
        if (!wide || !high || W < 64 || W > 4096 || H < 64 || H > 4096)
            arguments.refuse("size", cli.value("size"), "WIDTHxHEIGHT, each from 64 to 4096");
    }
    const QString out = cli.isSet("out") ? cli.value("out") : QDir::temp().filePath("kestrove-preview");
    std::vector<std::pair<int, WinterAction>> actions; // by frame
    for (const QString& command : cli.values("action")) {
        const QStringList parts = command.split('@');
        // A command without exactly one @ and one with an unknown name both end up as an empty
        // action and share the refusal below.
        const auto action = parts.size() == 2 ? winterActionFromString(parts[0].toStdString()) : std::nullopt;
        if (!action) {
            arguments.refuse("action", command,
                             "NAME@SECONDS with NAME one of clear, yeti, santa, plow, "
                             "snowman, cableCar");
            continue;
        }
        if (const auto at = arguments.numberIn(parts[1], "action", command, 0, 3600))
            actions.emplace_back(int(*at * fps + 0.5), *action);
    }
    std::vector<int> smashes; // by frame
    for (const QString& value : cli.values("smash"))
        if (const auto at = arguments.numberIn(value, "smash", value, 0, 3600))
            smashes.push_back(int(*at * fps + 0.5));
    // A scene time in seconds, when the option is given.
    auto sceneTime = [&](const char* name, double low = 0) -> std::optional<double> {
        if (!cli.isSet(name)) return std::nullopt;
        return arguments.numberIn(cli.value(name), name, cli.value(name), low, 3600);
    };
    // This is the one scene time that may be negative: -5 starts the run five seconds before
    // midnight.
    const std::optional<double> midnight = sceneTime("midnight", -3600);
    std::optional<double> coverAt = sceneTime("cover"), wakeAt = sceneTime("wake");
    const std::optional<double> frostAt = sceneTime("frost");
    const int backdropNumber = cli.isSet("backdrop") ? arguments.whole("backdrop", 0, 999) : -1; // -1: none
    if (cli.isSet("desktop-folders") && !QFileInfo(cli.value("desktop-folders")).isDir())
        arguments.refuse("desktop-folders", cli.value("desktop-folders"), "a folder");
    if (arguments.refused()) return ToolArguments::badArguments;

    // The display has to stand before QGuiApplication, which connects to its platform while it is
    // constructed. Declared first, it is also destroyed after the application.
    HeadlessDisplay display;
    if (!display.ok()) {
        std::fprintf(stderr, "kestrove-preview: no display (%s)\n", display.error().c_str());
        return 1;
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("kestrove-preview");
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "kestrove-preview: cannot make the folder %s\n", qPrintable(out));
        return 1;
    }

    // The folders are read once before the loop, as each may cost a gio process; the pictures of
    // the run share the result.
    const std::vector<DesktopFolder> folders = cli.isSet("desktop-folders")
                                                   ? desktopFolders(cli.value("desktop-folders"))
                                                   : std::vector<DesktopFolder>{};

    std::optional<BackdropLook> backdrop;
    if (backdropNumber >= 0) {
        std::optional<Backdrop::Decoded> picture = Backdrop::decodeResource(backdropNumber);
        if (!picture) {
            std::fprintf(stderr, "kestrove-preview: no scene picture %d\n", backdropNumber);
            return 1;
        }
        backdrop = BackdropLook{picture->image, std::nullopt};
        // Without --top-panel the shade stays empty, and --dark-menu-text has no effect.
        if (cli.isSet("top-panel")) backdrop->shade = Backdrop::shadeFor(cli.isSet("dark-menu-text"));
    }

    // The main loop is turned by hand once a frame; it carries the sheets' results back from the loader.
    ManualScheduler main;
    // The bank is declared before the renderer and the canvas that are built on it, so it is
    // destroyed after them.
    SpriteBank bank;
    std::unique_ptr<KestroveGPU> gpu;
    Cast cast; // goes before the renderer it is attached to
    // The sprites are registered before the renderer is built from the bank.
    registerSceneSprites(bank, cast);
    try {
        gpu = std::make_unique<KestroveGPU>(bank);
    } catch (const EngineFailure& failure) {
        std::fprintf(stderr, "kestrove-preview: %s\n", failure.what());
        return 1;
    }
    cast.attach(*gpu);

    QOffscreenSurface surface;
    // The format has to be set before create(), as a surface takes it over at that moment.
    surface.setFormat(KestroveGPU::surfaceFormat());
    surface.create();
    // A framebuffer object can only be made while a context is current, so this comes before fbo.
    gpu->context()->makeCurrent(&surface);
    QOpenGLFramebufferObject fbo(W, H);
    const KestroveGPU::Target target{&surface, fbo.handle(), W, H};
    // Three slots are used in turn, and the index moves on only after a successful submit.
    std::array<KestroveGPU::Slot, 3> frameSlots;
    size_t ring = 0;

    SyntheticDesktop desk({double(W), double(H)});
    Canvas canvas(bank, desk.size, &cast);
    // The whole world, run by its director as on an automatic, primary display.
    WinterScene world(desk.size, cast);
    HolidayProgram program = HolidayProgram::allVisitors();
    program.scene = HolidayScene::village;
    program.night = 0.8;
    program.lights = true;
    // The year is set only with --midnight; the loop then updates the matching program.midnight on
    // each frame.
    if (midnight) program.newYear = 2027;
    // The snow takeover's times (coverAt, wakeAt) each happen at their first frame.
    const bool coverResting = cli.isSet("cover-resting"), coverFast = cli.isSet("cover-fast");
    // Answers true at the first frame that reaches the time, then empties it so the event can't
    // repeat. At 30 fps a time of 0.35 s falls to frame 11, as frame 10 is at 0.333. The small
    // tolerance keeps a rounding error in f / fps from delaying an event by one frame.
    auto due = [](std::optional<double>& at, double t) {
        if (!at || t + 1e-9 < *at) return false;
        at.reset();
        return true;
    };
    std::optional<int> frostFrame;
    if (frostAt) frostFrame = static_cast<int>(std::lround(*frostAt * fps));
    // The loop includes the last number: 12 s at 30 fps run frames 0 to 360, which is 361 steps.
    const int frames = static_cast<int>(seconds * fps);
    // With the default of one second at 30 fps the stride is 30, which gives 13 pictures from
    // frame 0 to frame 360.
    const int stride = std::max(1, static_cast<int>(every * fps + 0.5));
    std::vector<uint8_t> pixels(size_t(W) * size_t(H) * 4);
    int written = 0;
    for (int f = 0; f <= frames; ++f) {
        const double t = double(f) / fps;
        desk.layout(t);
        // The program's own window geometry turns the window list into shelves and occluders.
        const auto windows = WindowProbe::collect(desk.reading().entries, {});
        const WindowGeometry::Snapshot snapshot =
            WindowProbe::layout(windows, desk.screen(), desk.size.height);
        SceneFrame frame;
        frame.size = desk.size;
        frame.time = t;
        frame.dt = 1.0 / fps;
        frame.shelves = snapshot.shelves;
        frame.amount = 0.8;
        frame.wind = 0.15;
        // As the overlay does: a snow cover is drawn in front of every window.
        const bool covered = world.plow->cover.has_value();
        frame.behind = !covered;
        // Scene time is added to the starting offset, so a start at -5 reaches midnight at t = 5.
        if (midnight) program.midnight = *midnight + t;
        world.program = program;
        if (frostFrame) {
            // Unlike the snow takeover below, frost begins and is woken before the step of its
            // frame.
            if (f == *frostFrame) world.beginIdleTakeover(TakeoverKind::frost, false, false);
            if (f == *frostFrame + 10 * fps) world.wakeIdleTakeover();
            if (f > *frostFrame + 10 * fps) { // rows across the glass, back and forth
                // s counts seconds since the wake. The pointer swings between 8 and 92 percent of
                // the width, while its y starts at 75 percent of the height and falls by 8 percent
                // a second.
                const double s = double(f - *frostFrame - 10 * fps) / fps;
                frame.pointer.isInside = true;
                frame.pointer.point = {desk.size.width * (0.5 + 0.42 * std::sin(2.2 * s)),
                                       desk.size.height * (0.75 - 0.08 * s)};
            }
        }
        std::optional<WinterAction> action;
        // A step takes one action, so of several commands for the same frame the last on the
        // command line wins.
        for (const auto& [at, command] : actions)
            if (at == f) action = command;
        if (std::find(smashes.begin(), smashes.end(), f) != smashes.end()) world.tree->smash = true;
        world.step(frame, action);
        // As the host does between steps: the takeover begins and is woken.
        if (due(coverAt, t)) world.beginIdleTakeover(TakeoverKind::snow, coverFast, coverResting);
        if (due(wakeAt, t)) world.wakeIdleTakeover();
        // As the host does after the worlds stepped: load the sheets wanted, install those that arrived.
        cast.update(main);
        // Turning the loop after update and before drawing lets sheets that have arrived be used
        // in this same frame.
        main.turn();
        // The cover is looked up again, since the step or the calls after it may have changed it.
        // Under a cover no occluders are passed, so the windows cut nothing out of the snow.
        if (world.plow->cover)
            canvas.begin(desk.size, nullptr, {});
        else
            canvas.begin(desk.size, nullptr, snapshot.occluders);
        world.draw(canvas);
        const bool last = f == frames;
        // The last frame is kept even off the stride, so the end of the run has a picture.
        const bool keep = f % stride == 0 || last;
        // A frame that isn't submitted writes no picture, even if it was to be kept, and leaves
        // the slot index where it was.
        if (!gpu->submit(canvas, target, nullptr, frameSlots[ring], keep)) continue;
        ring = (ring + 1) % frameSlots.size();
        if (!keep) continue;

        auto* gl = gpu->context()->functions();
        // The framebuffer is bound again so that the pixels are read from it and not from whatever
        // the renderer left bound.
        gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo.handle());
        gl->glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // OpenGL returns the bottom row first and QImage expects the top row first, hence the
        // vertical flip.
        const QImage overlay =
            QImage(pixels.data(), W, H, QImage::Format_RGBA8888_Premultiplied).mirrored(false, true);
        QImage picture = paintDesktop(desk, W, H, folders, backdrop);
        // The painter is a temporary that ends with this statement, so the drawing is finished
        // before the picture is saved.
        QPainter(&picture).drawImage(0, 0, overlay);
        // The number is padded to five digits, frame 30 giving frame-00030.png, so names sort in
        // time order up to frame 99999.
        const QString name = QDir(out).filePath(QString("frame-%1.png").arg(f, 5, 10, QChar('0')));
        if (!picture.save(name)) {
            std::fprintf(stderr, "kestrove-preview: cannot write %s\n", qPrintable(name));
            return 1;
        }
        ++written;
    }
    std::printf("kestrove-preview: %d pictures of %dx%d in %s (%d records in the last frame)\n", written, W,
                H, qPrintable(out), int(canvas.recordCount()));
    return 0;
}
