// kestrove-artwork FOLDER: paints every resource of our own into FOLDER. Deterministic: the same program
// writes the same bytes.
#include <QImage>
#include <QString>
#include <cstdio>
#include <fstream>

#include "Artwork.h"

namespace kestrove::artwork {

namespace {
Resource png(std::string name, Picture (*paint)()) {
    return {name + ".png", [name, paint](const std::filesystem::path& folder) {
                return savePNG(paint(), folder / (name + ".png"));
            }};
}
} // namespace

std::span<const Resource> resources() {
    static const std::vector<Resource> list = [] {
        std::vector<Resource> all = {
            png("toy-tree", paintToyTree),
            png("lift-cabin", paintLiftCabin),
        };
        for (Resource& r : sheetResources()) all.push_back(std::move(r));
        return all;
    }();
    return list;
}

void vertical(PaintContext& g, const PaintPath& shape, std::initializer_list<RGBA> colors) {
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
    const std::filesystem::path temporary = file.string() + ".part";
    if (!image.convertToFormat(QImage::Format_RGBA8888)
             .save(QString::fromStdString(temporary.string()), "png", 9))
        return false;
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) std::filesystem::remove(temporary, ec);
    return !ec;
}

} // namespace kestrove::artwork

int main(int argc, char** argv) {
    using namespace kestrove::artwork;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "kestrove-artwork: cannot create %s: %s\n", folder.c_str(),
                     ec.message().c_str());
        return 1;
    }
    int failed = 0;
    for (const Resource& r : resources()) {
        if (!r.make(folder)) {
            std::fprintf(stderr, "kestrove-artwork: could not write %s\n", r.name.c_str());
            ++failed;
        }
    }
    if (failed) return 1;
    std::ofstream(folder / ".artwork-stamp") << resources().size() << " resources\n";
    return 0;
}
