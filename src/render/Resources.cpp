#include "render/Resources.h"

#include <filesystem>
#include <system_error>

namespace kestrove {

namespace fs = std::filesystem;

namespace {
bool safeName(std::string_view s) {
    if (s.empty() || s.size() > 200 || s == "." || s == "..") return false;
    for (char c : s)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return s.find("..") == std::string_view::npos;
}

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

std::optional<std::string> resourceFile(std::string_view name, std::string_view extension) {
    if (!safeName(name) || !safeName(extension)) return std::nullopt;
    const std::string file = std::string(name) + "." + std::string(extension);
    const std::string here = programFolder();
    if (!here.empty()) {
        const fs::path installed = fs::path(here) / ".." / "share" / "kestrove" / file;
        if (isFile(installed)) return fs::path(installed).lexically_normal().string();
    }
#ifdef KESTROVE_RESOURCE_DIR
    const fs::path built = fs::path(KESTROVE_RESOURCE_DIR) / file;
    if (isFile(built)) return built.string();
#endif
    // Last, the resource folder of a source layout, beside the program rather than the working directory.
    if (!here.empty()) {
        const fs::path beside = fs::path(here) / "app" / "Resources" / file;
        if (isFile(beside)) return beside.string();
    }
    return std::nullopt;
}

} // namespace kestrove
