/*
 * Reads and writes the desktop picture through one GSettings schema, chosen by flavour. `open`
 * checks the schema and its keys before creating anything, and the other methods rely on that
 * check. `pictureKey` picks the key anew on each call, so `current` and `set` follow the colour
 * scheme in force at that moment. MATE stores a plain path, the other two a file URI, so paths are
 * converted on the way in and out.
 */
#include "platform/pictures/GSettingsPictures.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrove {

struct GSettingsPictures::Handle {
    GSettings* settings = nullptr;
    // Null for the other flavours, and when the dark picture key is missing; `pictureKey` then
    // stays with the light one.
    GSettings* interface = nullptr; // GNOME's colour scheme, when installed
    ~Handle() {
        if (settings) g_object_unref(settings);
        if (interface) g_object_unref(interface);
    }
};

namespace {

// Looks the schema up without creating a settings object, since g_settings_new aborts the program
// on an unknown schema. TRUE also searches the parent sources.
bool hasSchema(const char* id, const char* key = nullptr) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (!schema) return false;
    const bool ok = !key || g_settings_schema_has_key(schema, key);
    g_settings_schema_unref(schema);
    return ok;
}

// Empty when GLib refuses the path, for example a relative one; `set` then fails before it writes.
std::string fileUri(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

} // namespace

GSettingsPictures::GSettingsPictures(Flavour flavour, std::unique_ptr<Handle> handle)
    : flavour_(flavour), handle_(std::move(handle)) {}

// Defaulted here, where Handle is complete, as its unique_ptr needs.
GSettingsPictures::~GSettingsPictures() = default;

std::unique_ptr<GSettingsPictures> GSettingsPictures::open(Flavour flavour) {
    const char* id = flavour == Flavour::gnome      ? "org.gnome.desktop.background"
                     : flavour == Flavour::cinnamon ? "org.cinnamon.desktop.background"
                                                    : "org.mate.background";
    const char* picture = flavour == Flavour::mate ? "picture-filename" : "picture-uri";
    if (!hasSchema(id, picture) || !hasSchema(id, "picture-options") || !hasSchema(id, "primary-color"))
        return nullptr;
    auto handle = std::make_unique<Handle>();
    handle->settings = g_settings_new(id);
    if (flavour == Flavour::gnome && hasSchema("org.gnome.desktop.interface", "color-scheme") &&
        hasSchema(id, "picture-uri-dark"))
        handle->interface = g_settings_new("org.gnome.desktop.interface");
    return std::unique_ptr<GSettingsPictures>(new GSettingsPictures(flavour, std::move(handle)));
}

std::string GSettingsPictures::pictureKey() const {
    if (flavour_ == Flavour::mate) return "picture-filename";
    if (handle_->interface) {
        gchar* scheme = g_settings_get_string(handle_->interface, "color-scheme");
        const bool dark = scheme && std::string(scheme) == "prefer-dark";
        g_free(scheme);
        if (dark) return "picture-uri-dark";
    }
    return "picture-uri";
}

std::optional<std::string> GSettingsPictures::current(const std::string&, Workspace) {
    gchar* value = g_settings_get_string(handle_->settings, pictureKey().c_str());
    std::string v = value ? value : "";
    g_free(value);
    if (v.empty()) return std::nullopt;
    if (flavour_ == Flavour::mate) return v;
    // A value that is not a file URI has no local path and answers none.
    gchar* path = g_filename_from_uri(v.c_str(), nullptr, nullptr);
    if (!path) return std::nullopt;
    std::string out = path;
    g_free(path);
    return out;
}

// Clipping matters only for scaling 3: "zoom" with it, "scaled" without. An unknown or absent
// scaling answers none, and `set` leaves that key alone.
std::optional<std::string> GSettingsPictures::style(const Options& o) {
    if (!o.scaling) return std::nullopt;
    switch (*o.scaling) {
    case 3:
        return o.clipping.value_or(false) ? "zoom" : "scaled";
    case 1:
        return "stretched";
    case 2:
        return "centered";
    case 0:
        return "scaled";
    default:
        return std::nullopt;
    }
}

std::string GSettingsPictures::colour(const std::array<double, 4>& fill) {
    auto byte = [](double v) {
        return static_cast<int>(std::lround(std::clamp(std::isfinite(v) ? v : 0, 0.0, 1.0) * 255));
    };
    // Exactly "#", six digits and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(fill[0]), byte(fill[1]), byte(fill[2]));
    return text;
}

bool GSettingsPictures::set(const std::string&, Workspace, const std::string& path, const Options& options) {
    const std::string value = flavour_ == Flavour::mate ? path : fileUri(path);
    if (value.empty()) return false;
    GSettings* s = handle_->settings;
    // One change for the three keys; the options are enum nicks every flavour knows.
    g_settings_delay(s);
    // Only the key of the current scheme is written; the other scheme keeps its picture. Once a
    // write fails, `ok` skips the rest and the revert drops those already waiting.
    bool ok = g_settings_set_string(s, pictureKey().c_str(), value.c_str());
    if (std::optional<std::string> st = style(options))
        ok = ok && g_settings_set_string(s, "picture-options", st->c_str());
    if (options.fill) ok = ok && g_settings_set_string(s, "primary-color", colour(*options.fill).c_str());
    if (ok)
        g_settings_apply(s);
    else
        g_settings_revert(s);
    // Waits for the write to reach the backend, so it is not lost if the process ends soon after.
    g_settings_sync();
    return ok;
}

} // namespace kestrove
