#include "platform/screens/ScreenSource.h"

#include <set>

namespace kestrove {

std::string cleanText(std::string_view text, std::size_t limit) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) c = ' ';
        out.push_back(static_cast<char>(c));
    }
    auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (out.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

std::string ScreenInfo::label() const {
    std::string maker = cleanText(manufacturer), product = cleanText(model);
    if (!product.empty()) {
        if (maker.empty() || product.rfind(maker, 0) == 0) return product;
        return cleanText(maker + " " + product); // at most 64 bytes in all
    }
    std::string output = cleanText(name);
    return output.empty() ? std::string("Display") : output;
}

std::string kestroveID(const ScreenInfo& screen) {
    std::string serial = cleanText(screen.serialNumber);
    if (!serial.empty())
        return "edid:" + cleanText(screen.manufacturer) + "/" + cleanText(screen.model) + "/" + serial;
    return "output:" + cleanText(screen.name);
}

std::vector<std::string> kestroveIDs(const std::vector<ScreenInfo>& screens) {
    std::vector<std::string> ids;
    std::set<std::string> taken;
    for (const auto& screen : screens) {
        std::string base = kestroveID(screen), id = base;
        for (int n = 2; taken.count(id); ++n) id = base + "#" + std::to_string(n);
        taken.insert(id);
        ids.push_back(id);
    }
    return ids;
}

} // namespace kestrove
