// kestrove-sounds FOLDER: writes every cue of the scene as FOLDER/<key>.wav, to listen to and look at
// (for example `sox gift.wav -n spectrogram -o gift.png`).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "sound/WinterWave.h"

#ifndef KESTROVE_VERSION
// The build can pass the version in; this fallback lets the file compile without it.
#define KESTROVE_VERSION ""
#endif

// Takes one folder, makes it if needed, then renders the cues one after the other and writes each
// to its own file. Wrong arguments end with 2 before the disk is touched, a failed folder or file
// with 1, leaving the files written so far.
int main(int argc, char** argv) {
    const char* usage = "Usage: kestrove-sounds FOLDER\n"
                        "Writes every cue of the scene as FOLDER/<key>.wav (made when missing).\n"
                        "\n"
                        "Options:\n"
                        "  -h, --help  Show this help and exit.\n"
                        "  --version   Show the version and exit.\n";
    std::vector<std::string_view> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Help and version act as soon as they are met, so arguments after them are not looked at.
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("kestrove-sounds %s\n", KESTROVE_VERSION);
            return 0;
        }
        // What follows -- is taken as a folder even with a leading dash. The inner loop moves i to
        // the end, which ends the outer loop too. A lone "-" also counts as a folder name.
        if (a == "--") {
            for (++i; i < argc; ++i) positional.push_back(argv[i]);
        } else if (a.size() > 1 && a.front() == '-') {
            std::fprintf(stderr, "kestrove-sounds: unknown option %s (--help lists the options)\n", argv[i]);
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 1) {
        std::fprintf(stderr, "kestrove-sounds: give one output folder (--help tells more)\n");
        return 2;
    }
    const std::filesystem::path dir = positional.front();
    std::error_code e;
    // With an error code the call reports failure instead of throwing, and a folder that already
    // exists is no error.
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
        // One test covers both steps: after a failed open the write leaves the stream in its
        // failed state.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        // The count leaves out the first 44 bytes and takes 4 bytes a frame: 176444 bytes print as
        // 44100 frames.
        std::printf("%s: %zu frames\n", file.c_str(), (wav->size() - 44) / 4);
    }
    return 0;
}
