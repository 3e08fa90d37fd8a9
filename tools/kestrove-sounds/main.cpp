// kestrove-sounds DIR: writes every cue of the scene as DIR/<key>.wav, to listen to and look at
// (for example `sox gift.wav -n spectrogram -o gift.png`).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sound/WinterWave.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code e;
    std::filesystem::create_directories(dir, e);
    if (e) {
        std::fprintf(stderr, "cannot make %s: %s\n", dir.c_str(), e.message().c_str());
        return 1;
    }
    for (auto key : kestrove::WinterWave::cues) {
        auto wav = kestrove::WinterWave::render(key);
        const auto file = dir / (std::string(key) + ".wav");
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(wav->data()), static_cast<std::streamsize>(wav->size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        std::printf("%s: %zu frames\n", file.c_str(), (wav->size() - 44) / 4);
    }
    return 0;
}
