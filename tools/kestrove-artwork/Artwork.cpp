/*
 * Holds the table of all artwork and writes finished pictures to disk. Each entry pairs a name
 * with a function that paints a picture or a sheet, so building the table paints nothing and a
 * caller can make one resource alone. The save functions take the painted result and put it in
 * place through a temporary file.
 */
#include "Artwork.h"

#include <QImage>
#include <QString>

namespace kestrove::artwork {

// The name may hold a folder or a dot: "glyphs/x.2" becomes "glyphs/x.2.png".
std::vector<std::string> Resource::files() const {
    if (picture) return {name + (jpeg ? ".jpg" : ".png")};
    return {name + ".json", name + ".webp"};
}

std::span<const Resource> resources() {
    // Built once at the first call and not changed afterwards, so spans and pointers into it stay
    // valid until the program ends.
    static const std::vector<Resource> list = [] {
        std::vector<Resource> all;
        all.push_back({"toy-tree", paintToyTree, {}});
        all.push_back({"lift-cabin", paintLiftCabin, {}});
        all.push_back({"shared", {}, sharedSheet});
        // The painters run long after these loops end, so they capture their indices by value.
        for (int k = 0; k < 5; ++k)
            all.push_back({"head-sheet-" + std::to_string(k), {}, [k] { return headSheet(k); }});
        for (int k = 0; k < 5; ++k)
            all.push_back({"pet-sheet-" + std::to_string(k), {}, [k] { return petSheet(k); }});
        for (int k = 0; k < 5; ++k)
            all.push_back({"yeti-sheet-" + std::to_string(k), {}, [k] { return yetiSheet(k); }});
        for (int k = 0; k < 5; ++k)
            all.push_back({"plow-sheet-" + std::to_string(k), {}, [k] { return plowSheet(k); }});
        for (int n = 0; n < 9; ++n)
            all.push_back({"winter-" + std::to_string(n), [n] { return paintScene(n); }, {}, "scenes", true});
        for (int k = 0; k < 6; ++k)
            all.push_back({"folder-" + std::to_string(k), [k] { return paintFolder(k); }, {}, "folders"});
        // Pack styles start at 100, four to a pack: pack-2-3 paints style 100 + 4 * 2 + 3 = 111,
        // and the last is 119.
        for (int p = 0; p < 5; ++p)
            for (int k = 0; k < 4; ++k)
                all.push_back({"pack-" + std::to_string(p) + "-" + std::to_string(k),
                               [p, k] { return paintFolder(100 + 4 * p + k); },
                               {},
                               "folders"});
        for (int n = 0; n < 5; ++n) {
            const std::string s = std::to_string(n);
            all.push_back({"pet-" + s, [n] { return paintPetPicture(n); }, {}, "visitors"});
            all.push_back({"skin-snowman-" + s, [n] { return paintSnowmanSkin(n); }, {}, "visitors"});
            all.push_back({"skin-plow-" + s, [n] { return paintPlowSkin(n); }, {}, "visitors"});
            all.push_back({"skin-yeti-" + s, [n] { return paintYetiSkin(n); }, {}, "visitors"});
        }
        all.push_back({"toy-santa", paintToySanta, {}, "visitors"});
        all.push_back({"brand", paintBrand, {}, "visitors"});
        for (const char* g : glyphNames()) {
            const std::string name = g;
            all.push_back({"glyphs/" + name, [name] { return paintGlyph(name, 0); }, {}, "glyphs"});
            // A second layer becomes a resource of its own, with ".2" after the name and layer
            // index 1.
            if (glyphLayers(name) > 1)
                all.push_back(
                    {"glyphs/" + name + ".2", [name] { return paintGlyph(name, 1); }, {}, "glyphs"});
        }
        return all;
    }();
    return list;
}

// Needs the exact name, folder included, and gives null for an unknown one.
const Resource* findResource(std::string_view name) {
    for (const Resource& r : resources())
        if (r.name == name) return &r;
    return nullptr;
}

void vertical(PaintContext& g, const PaintPath& shape, std::initializer_list<RGBA> colors) {
    // The gradient spans the shape's bounds, the first colour at the smallest y and the last at
    // the largest; the clip keeps it inside the outline.
    const CGRect b = shape.bounds();
    g.save();
    g.clip(shape);
    g.linearGradient(Gradient::even(std::span<const RGBA>(colors.begin(), colors.size())),
                     {b.midX(), b.minY()}, {b.midX(), b.maxY()}, {true, true});
    g.restore();
}

bool savePNG(const Picture& picture, const std::filesystem::path& file) {
    if (picture.isEmpty()) return false;
    // QImage does not own these bytes; save() copies them out before the picture goes.
    const QImage image(picture.bytes(), picture.width(), picture.height(), picture.width() * 4,
                       QImage::Format_RGBA8888_Premultiplied);
    // The temporary file lies beside the target, so the rename stays on one file system and
    // readers never see a half-written picture.
    const std::filesystem::path temporary = file.string() + ".part";
    // PNG stores straight alpha, so the premultiplied pixels are converted first. The format is
    // named because Qt cannot tell it from the ".part" ending.
    if (!image.convertToFormat(QImage::Format_RGBA8888)
             .save(QString::fromStdString(temporary.string()), "png", 40))
        return false;
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) std::filesystem::remove(temporary, ec);
    return !ec;
}

bool saveJPEG(const Picture& picture, const std::filesystem::path& file) {
    if (picture.isEmpty()) return false;
    const QImage image(picture.bytes(), picture.width(), picture.height(), picture.width() * 4,
                       QImage::Format_RGBA8888_Premultiplied);
    const std::filesystem::path temporary = file.string() + ".part";
    // JPEG has no alpha channel, so the pixels are reduced to plain RGB before writing.
    if (!image.convertToFormat(QImage::Format_RGB888)
             .save(QString::fromStdString(temporary.string()), "jpg", 90))
        return false;
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) std::filesystem::remove(temporary, ec);
    return !ec;
}

} // namespace kestrove::artwork
