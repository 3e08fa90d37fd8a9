#include "platform/screens/ScreenSource.h"

#include <cctype>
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

namespace {
// Whether `text` begins with `word` as a whole word, whatever the letter case.
bool beginsWithWord(std::string_view text, std::string_view word) {
    if (word.empty() || text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return text.size() == word.size() || !std::isalnum(static_cast<unsigned char>(text[word.size()]));
}

// A laptop's own panel: embedded DisplayPort, LVDS or DSI.
bool builtIn(std::string_view output) {
    for (std::string_view kind : {"eDP", "LVDS", "DSI"})
        if (output.substr(0, kind.size()) == kind) return true;
    return false;
}

// An EDID name as shown: Qt 6.4 turns the line feed that ends a short name (the standard's padding) into a
// dash, which goes again.
std::string edidName(std::string_view text) {
    std::string name = cleanText(text);
    if (!name.empty() && name.back() == '-') name = cleanText(name.substr(0, name.size() - 1));
    return name;
}
} // namespace

std::string ScreenInfo::label() const {
    std::string maker = edidName(manufacturer), product = edidName(model);
    if (!product.empty()) {
        // EDID's maker is the registered company ("Dell Inc."), the model often the monitor's own name
        // ("DELL U2720Q"): the maker only once.
        const std::string_view firstWord = std::string_view(maker).substr(0, maker.find(' '));
        if (maker.empty() || beginsWithWord(product, firstWord)) return product;
        return cleanText(maker + " " + product); // at most 64 bytes in all
    }
    std::string output = cleanText(name);
    if (builtIn(output)) return "Built-in display";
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
