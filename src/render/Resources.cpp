/*
 * Finds resource files relative to the running executable and decodes PNG ones into Picture
 * values. loadResourcePicture gets its path from resourceFile, which tries an installed layout, a
 * build tree and a source layout in turn and takes the first regular file. A missing or
 * undecodable file comes back as an empty result.
 */
#include "render/Resources.h"

#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kestrove {

namespace fs = std::filesystem;

namespace {
// Checks the name and the extension separately. Single dots pass, as in "sleigh.wish", but ".." is
// refused anywhere, even in "a..b".
bool safeName(std::string_view s) {
    if (s.empty() || s.size() > 200 || s == "." || s == "..") return false;
    for (char c : s)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return s.find("..") == std::string_view::npos;
}

// The error_code overload makes a path that cannot be examined count as no file instead of
// throwing.
bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}
} // namespace

std::string programFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
}

std::string buildTreeOf(const std::string& folder) {
    if (folder.empty()) return {};
    fs::path at = fs::path(folder).lexically_normal();
    std::error_code ec;
    for (int up = 0; up < 5 && !at.empty(); ++up) {
        if (isFile(at / "CMakeCache.txt") && fs::is_directory(at / "share" / "kestrove", ec))
            return at.string();
        // The parent of the root is the root itself, so climbing further would only repeat this
        // test.
        if (at == at.root_path()) break;
        at = at.parent_path();
    }
    return {};
}

std::optional<std::string> resourceFile(std::string_view name, std::string_view extension) {
    if (!safeName(name) || !safeName(extension)) return std::nullopt;
    const std::string file = std::string(name) + "." + std::string(extension);
    // Worked out on the first call that gets here and kept for the life of the process, even when
    // empty.
    static const std::string here = programFolder();
    if (here.empty()) return std::nullopt;
    const fs::path installed = fs::path(here) / ".." / "share" / "kestrove" / file;
    if (isFile(installed)) return fs::path(installed).lexically_normal().string();
    // A program that runs where it was built (no path of the build is compiled in).
    static const std::string tree = buildTreeOf(here);
    if (!tree.empty()) {
        const fs::path built = fs::path(tree) / "share" / "kestrove" / file;
        if (isFile(built)) return built.string();
    }
    // Last, the resource folder of a source layout, beside the program rather than the working directory.
    const fs::path beside = fs::path(here) / "app" / "Resources" / file;
    if (isFile(beside)) return beside.string();
    return std::nullopt;
}

Picture loadResourcePicture(std::string_view name) {
    const auto path = resourceFile(name, "png");
    if (!path) return {};
    QImageReader reader(QString::fromStdString(*path), "png");
    reader.setAutoTransform(false);
    // The size is asked for before decoding, so an oversized picture is refused without reading
    // its pixels.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0 || size.width() > PaintContext::maxSide ||
        size.height() > PaintContext::maxSide)
        return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return {};
    const int w = image.width(), h = image.height();
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    // Copying row by row drops any padding, leaving exactly the 4 x w x h bytes Picture demands.
    for (int y = 0; y < h; ++y)
        std::memcpy(px.data() + size_t(y) * size_t(w) * 4, image.constScanLine(y), size_t(w) * 4);
    return Picture(w, h, std::move(px));
}

} // namespace kestrove
