// kestrove-artwork [--only NAME...] [--group NAME] [--review DIR] FOLDER: paints the resources of our own
// (all, the named ones, or one family of pictures) into FOLDER; with --review it also writes a contact sheet
// of every sheet made, the lineup of the characters and the interface review into DIR. Headless and
// deterministic: the same program writes the same bytes.
#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Artwork.h"
#include "Review.h"

namespace {

// Qt's notice that a headless run has no runtime folder says nothing about the artwork; the rest passes.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Matched by prefix, so whatever Qt appends to this notice is dropped with it.
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) return;
    // A custom handler replaces Qt's own printing, so the remaining messages must be formatted and
    // sent to stderr here.
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

constexpr const char* usageLine =
    "Usage: kestrove-artwork [--only NAME...] [--group NAME] [--review DIR] OUTPUT-FOLDER\n";

// Returns the exit code for a bad command line, so callers can write the message and leave in one
// statement.
int usage(const char*) {
    std::fputs(usageLine, stderr);
    return 2;
}

#ifndef KESTROVE_VERSION
#define KESTROVE_VERSION ""
#endif

} // namespace

// Exit code 2 means the request was wrong and nothing was painted; 1 means a folder, resource or
// review sheet failed; 0 means all was written.
int main(int argc, char** argv) {
    using namespace kestrove::artwork;
    std::vector<std::string> only;
    std::string group;
    std::filesystem::path review;
    std::filesystem::path folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Arguments are read left to right and this acts at once, so a mistake further left is
        // reported instead of the help.
        if (arg == "--help" || arg == "-h") {
            std::printf("%sPaints every resource (or the named ones, or one group) into OUTPUT-FOLDER; with "
                        "--review also\nthe contact sheets, the lineup and the interface review into DIR.\n",
                        usageLine);
            return 0;
        }
        if (arg == "--version") {
            std::printf("kestrove-artwork %s\n", KESTROVE_VERSION);
            return 0;
        }
        // Names are taken until the next word starting with "--", but never the last argument,
        // which is left for the folder. With "--only a b out" argc is 5: a is taken at i = 1 and b
        // at i = 2, then 3 + 2 < 5 fails and out remains.
        if (arg == "--only") {
            while (i + 2 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) only.push_back(argv[++i]);
            if (only.empty()) return usage(argv[0]);
        } else if (arg == "--group") {
            // Two more arguments must follow: the value and the output folder.
            if (i + 2 >= argc) return usage(argv[0]);
            group = argv[++i];
        } else if (arg == "--review") {
            if (i + 2 >= argc) return usage(argv[0]);
            review = argv[++i];
        } else if (i == argc - 1 && arg.rfind("--", 0) != 0) {
            // The folder is accepted only in last place; a plain word anywhere earlier ends in the
            // usage message.
            folder = arg;
        } else if (arg.rfind("-", 0) == 0) {
            std::fprintf(stderr, "kestrove-artwork: unknown option %s (--help lists the options)\n",
                         arg.c_str());
            return 2;
        } else {
            return usage(argv[0]);
        }
    }
    if (folder.empty()) return usage(argv[0]);

    std::vector<const Resource*> chosen;
    // A group takes precedence: when names are given as well, they are not looked up.
    if (!group.empty()) {
        for (const Resource& r : resources())
            if (r.group == group) chosen.push_back(&r);
        if (chosen.empty()) {
            std::fprintf(stderr, "kestrove-artwork: no group named %s\n", group.c_str());
            return 2;
        }
    } else if (only.empty()) {
        for (const Resource& r : resources()) chosen.push_back(&r);
    } else {
        // Order and repeats are kept, so a name given twice is painted twice. One unknown name
        // stops the run before anything is written.
        for (const std::string& name : only) {
            const Resource* r = findResource(name);
            if (!r) {
                std::fprintf(stderr, "kestrove-artwork: no resource named %s\n", name.c_str());
                return 2;
            }
            chosen.push_back(r);
        }
    }

    // Painting needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Installed before the application object exists, so that messages from its construction pass
    // through the filter too. The platform variable must also be set by then, because Qt picks its
    // platform plugin during construction.
    qInstallMessageHandler(quietHandler);
    // A count of 1 shows Qt the program name alone, keeping our options away from its own parsing.
    // Qt holds this variable by reference, so it must live as long as app.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    std::error_code ec;
    // An existing folder is no error; an empty review path means the option was not given.
    for (const std::filesystem::path& dir : {folder, review}) {
        if (dir.empty()) continue;
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "kestrove-artwork: cannot create %s: %s\n", dir.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    // A failure is counted and the loop goes on, so one run reports every resource that fails.
    int failed = 0;
    for (const Resource* r : chosen) {
        bool ok = false;
        if (r->picture) {
            const std::filesystem::path file = folder / r->files().front();
            // The file name may carry subfolders, which must exist before saving.
            std::filesystem::create_directories(file.parent_path(), ec);
            ok = !ec && (r->jpeg ? saveJPEG(r->picture(), file) : savePNG(r->picture(), file));
        } else {
            std::string error;
            const SheetArt art = r->sheet();
            const auto packed = pack(art, error);
            if (!packed) {
                std::fprintf(stderr, "kestrove-artwork: %s\n", error.c_str());
                // Art that cannot be packed still counts as failed; the raw sheet goes to the
                // review folder only.
                if (!review.empty()) writeRawSheet(art, review);
            }
            ok = packed && writeSheet(*packed, folder);
            // The contact sheet follows only a sheet that was written, and its failure counts
            // against the resource.
            if (ok && !review.empty()) ok = writeContactSheet(*packed, folder, review);
        }
        if (!ok) {
            std::fprintf(stderr, "kestrove-artwork: could not write %s\n", r->name.c_str());
            ++failed;
        }
    }
    if (!review.empty() && !writeLineup(folder, review)) {
        std::fprintf(stderr, "kestrove-artwork: could not write the lineup\n");
        ++failed;
    }
    // Limited to runs that paint everything, whereas the lineup above is also attempted after a
    // partial run.
    if (!review.empty() && only.empty() && group.empty() && !writeInterfaceReview(folder, review)) {
        std::fprintf(stderr, "kestrove-artwork: could not write the interface review\n");
        ++failed;
    }
    return failed ? 1 : 0;
}
