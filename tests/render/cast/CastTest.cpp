#include <gtest/gtest.h>

#include <webp/encode.h>
#include <webp/mux.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "core/SerialQueue.h"
#include "platform/null/ManualScheduler.h"
#include "render/Canvas.h"
#include "render/Cast.h"
#include "render/gpu/Texture.h"

using namespace kestrove;
namespace fs = std::filesystem;

namespace {

// Counts uploads; textures carry no GL name.
struct FakeMaker : TextureMaker {
    int uploads = 0;
    int maxSize = 4096;
    int maxTextureSize() const override { return maxSize; }
    std::shared_ptr<Texture> makeTexture(int w, int h, const uint8_t*, int mips, std::string*) override {
        ++uploads;
        return std::make_shared<Texture>(0, w, h, mips, nullptr);
    }
    std::shared_ptr<Texture> makeTexture(int w, int h, const uint8_t* px, int mips, Source source,
                                         std::string* error) override {
        lastSource = std::move(source);
        return makeTexture(w, h, px, mips, error);
    }
    size_t deferredBytes() const override { return deferred; }
    Source lastSource;
    size_t deferred = 0;
};

struct CastFixture : ::testing::Test {
    fs::path dir;
    FakeMaker maker;
    std::vector<std::string> log;
    ManualScheduler main; // outlives the Cast, whose results it carries
    Cast cast;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("kestrove-cast-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        cast.resources = dir.string();
        cast.attach(maker);
        setLogSink([this](std::string_view line) { log.emplace_back(line); });
    }
    void TearDown() override {
        cast.loader().drain();
        setLogSink(nullptr);
        fs::remove_all(dir);
    }

    // Runs what the loader handed back to the main thread until nothing more arrives.
    void settle() {
        for (int round = 0; round < 20; ++round) {
            cast.loader().drain();
            if (main.turn() == 0) return;
        }
    }

    void writeSheet(const std::string& name, const std::string& json, int w = 4, int h = 4,
                    uint8_t value = 200) {
        std::ofstream(dir / (name + ".json")) << json;
        std::vector<uint8_t> rgba(size_t(w * h * 4), value);
        uint8_t* out = nullptr;
        const size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
        ASSERT_GT(size, 0u);
        std::ofstream(dir / (name + ".webp"), std::ios::binary)
            .write(reinterpret_cast<char*>(out), long(size));
        WebPFree(out);
    }
    // A 4 x 4 sheet whose clip `clip` has one frame of width `w`.
    void writeSimple(const std::string& name, const std::string& clip = "pet.sit", int w = 2) {
        writeSheet(name, R"({"size":[4,4],"clips":{")" + clip + R"(":{"frames":[[0,0,)" + std::to_string(w) +
                             R"(,2,1,2]]}}})");
    }
    int count(const std::string& line) const { return int(std::count(log.begin(), log.end(), line)); }
};

// The picture a source hands on, w x h, and the runs of rows it came in; none when the source fails or
// hands rows on out of order, or not all of them.
struct Made {
    std::vector<uint8_t> pixels;
    int runs = 0;
};
std::optional<Made> made(const TextureMaker::Source& source, int w, int h) {
    Made out{std::vector<uint8_t>(size_t(w) * size_t(h) * 4), 0};
    int next = 0;
    bool ordered = true;
    const bool ok = source([&](int first, int count, const uint8_t* px) {
        ordered = ordered && first == next && count > 0 && first + count <= h;
        if (!ordered) return;
        std::copy(px, px + size_t(count) * size_t(w) * 4, out.pixels.begin() + ptrdiff_t(first) * w * 4);
        next = first + count;
        ++out.runs;
    });
    if (!ok || !ordered || next != h) return std::nullopt;
    return out;
}

TEST_F(CastFixture, RequestingTheSameThemeTwiceLoadsOnce) {
    writeSimple("pet-sheet-3");
    cast.pets.request(3);
    EXPECT_FALSE(cast.pets.loading); // a request only records the want
    cast.update(main);
    cast.pets.request(3);
    cast.update(main);
    EXPECT_TRUE(cast.pets.loading);
    settle();
    ASSERT_TRUE(cast.pets.sheet);
    EXPECT_EQ(cast.pets.sheet->theme, 3);
    EXPECT_FALSE(cast.pets.loading);
    cast.pets.request(3);
    cast.update(main);
    settle();
    EXPECT_EQ(maker.uploads, 1);
    const Clip& sit = cast.clip("pet.sit");
    ASSERT_EQ(sit.frames.size(), 1u);
    EXPECT_FLOAT_EQ(sit.frames[0].uv[0], 4.0f); // the pet band
    EXPECT_FLOAT_EQ(sit.frames[0].uv[2], 4.5f);
    EXPECT_EQ(sit.frames[0].foot, (CGPoint{1, 2}));
    // None requested: the family disappears at once.
    cast.pets.request(std::nullopt);
    EXPECT_FALSE(cast.pets.sheet);
}

// Sheets are decoded one after another, each after the one before was installed: at most one decoded
// picture waits for its upload, however many families want a sheet.
TEST_F(CastFixture, SheetsLoadOneAtATime) {
    writeSimple("pet-sheet-1");
    writeSimple("yeti-sheet-2", "yeti.walk");
    writeSimple("head-sheet-0", "head");
    cast.pets.request(1);
    cast.yetis.request(2);
    cast.heads[0].request(0);
    cast.update(main);
    EXPECT_TRUE(cast.pets.loading && cast.yetis.loading && cast.heads[0].loading) << "all are on their way";
    for (int round = 1; round <= 3; ++round) {
        cast.loader().drain();
        ASSERT_EQ(main.pendingPosts(), 1u) << "round " << round << ": one result at a time";
        main.turn();
        EXPECT_EQ(maker.uploads, round);
    }
    cast.loader().drain();
    EXPECT_EQ(main.pendingPosts(), 0u);
    EXPECT_TRUE(cast.pets.sheet && cast.yetis.sheet && cast.heads[0].sheet);
    EXPECT_FALSE(cast.pets.loading || cast.yetis.loading || cast.heads[0].loading);
}

TEST_F(CastFixture, ANewerRequestWinsOverALoadingOne) {
    writeSimple("pet-sheet-3");
    writeSimple("pet-sheet-4", "pet.sit", 3);
    cast.pets.request(3);
    cast.update(main);
    cast.pets.request(4);
    cast.update(main);
    cast.loader().drain();
    // The first result arrives: nothing is installed for 3, and 4 starts loading.
    ASSERT_EQ(main.pendingPosts(), 1u);
    main.turn();
    EXPECT_FALSE(cast.pets.sheet);
    EXPECT_TRUE(cast.pets.loading);
    settle();
    ASSERT_TRUE(cast.pets.sheet);
    EXPECT_EQ(cast.pets.sheet->theme, 4);
    EXPECT_EQ(maker.uploads, 1);
}

TEST_F(CastFixture, AResetDuringALoadDropsItsResult) {
    writeSimple("yeti-sheet-1", "yeti.walk");
    cast.yetis.request(1);
    cast.update(main);
    cast.loader().drain();
    cast.reset();
    cast.attach(maker);
    settle();
    EXPECT_FALSE(cast.yetis.sheet);
    EXPECT_FALSE(cast.yetis.loading);
    EXPECT_EQ(maker.uploads, 0);
    cast.yetis.request(1);
    cast.update(main);
    settle();
    ASSERT_TRUE(cast.yetis.sheet);
    EXPECT_EQ(cast.clip("yeti.walk").frames.size(), 1u);
}

TEST_F(CastFixture, AGoneCastDropsTheResultsOnTheirWay) {
    writeSimple("plow-sheet-2", "plow");
    {
        Cast gone;
        gone.resources = dir.string();
        gone.attach(maker);
        gone.plows.request(2);
        gone.update(main);
        gone.loader().drain();
    }
    EXPECT_EQ(main.turn(), 1); // the result arrives and finds no Cast
    EXPECT_EQ(maker.uploads, 0);
}

TEST_F(CastFixture, AMissingThemeIsLoggedOnceAndNotRetriedUntilReset) {
    cast.plows.request(7);
    cast.update(main);
    settle();
    cast.plows.request(7);
    cast.update(main);
    settle();
    EXPECT_EQ(count("Missing sheet: plow-sheet-7"), 1);
    EXPECT_TRUE(cast.plows.broken.count(7));
    cast.reset();
    cast.plows.request(7);
    cast.update(main);
    settle();
    EXPECT_EQ(count("Missing sheet: plow-sheet-7"), 2);
}

TEST_F(CastFixture, AnyViolationRejectsTheWholeSheet) {
    struct Case {
        const char* what;
        std::string json;
        int w = 4, h = 4;
        int maxTexture = 4096;
    };
    const std::string good =
        R"({"size":[4,4],"clips":{"a":{"frames":[[0,0,2,2,1,1]]},"b":{"frames":[FRAME]}}})";
    auto with = [&](const std::string& frame) {
        std::string s = good;
        return s.replace(s.find("FRAME"), 5, frame);
    };
    const Case cases[] = {
        {"zero height", with("[1,2,3,0,5,5]")},
        {"five numbers", with("[0,0,2,2,1]")},
        {"negative width", with("[2,0,-1,2,0,0]")},
        {"outside the picture", with("[3,3,2,2,0,0]")},
        {"not finite", with("[0,0,2,2,1e999,0]")},
        {"a string", with(R"([0,0,2,"2",0,0])")},
        {"picture size differs", with("[0,0,1,1,0,0]"), 8, 4},
        {"too large for the GPU", with("[0,0,1,1,0,0]"), 4, 4, 2},
        {"size of three", R"({"size":[4,4,4],"clips":{}})"},
        {"size zero", R"({"size":[0,4],"clips":{}})"},
        {"no clips", R"({"size":[4,4]})"},
        {"metadata not numbers", R"({"size":[4,4],"clips":{"a":{"frames":[[0,0,1,1,0,0]],"rope":["x"]}}})"},
        {"no frames", R"({"size":[4,4],"clips":{"a":{"rope":[1]}}})"},
        {"not json", "{size"},
    };
    for (const Case& c : cases) {
        writeSheet("head-sheet-0", c.json, c.w, c.h);
        log.clear();
        EXPECT_FALSE(Cast::Sheet::decode("head-sheet-0", 0, 10, c.maxTexture, cast.resources)) << c.what;
        EXPECT_EQ(count("Missing sheet: head-sheet-0"), 1) << c.what;
    }
    writeSheet("head-sheet-0", with("[2,1,2,3,1,3]") + "\n");
    auto sheet = Cast::Sheet::decode("head-sheet-0", 0, 10, 4096, cast.resources);
    ASSERT_TRUE(sheet);
    const Clip::Frame& f = sheet->clips.at("b").frames.at(0);
    EXPECT_FLOAT_EQ(f.uv[0], 10.5f);
    EXPECT_FLOAT_EQ(f.uv[1], 0.25f);
    EXPECT_FLOAT_EQ(f.uv[2], 11.0f);
    EXPECT_FLOAT_EQ(f.uv[3], 1.0f);
    EXPECT_EQ(f.size, (CGSize{2, 3}));
}

// A clip's "painted" bounds give each frame the inset its quad leaves out: four pixels short of the bounds,
// on even pixels of the sheet. Bounds that are wrong leave the clip's frames whole, and the sheet loads.
TEST_F(CastFixture, PaintedBoundsInsetTheFramesAndWrongOnesAreNotUsed) {
    struct Case {
        const char* what;
        std::string painted;
        std::array<Float4, 2> inset{}; // of the frames at (0, 0) 40 x 30 and at (41, 3) 20 x 60
    };
    const Case cases[] = {
        {"tight", "[4,4,36,26, 4,4,16,56]", {}},
        {"margins", "[11,9,25,20, 6,15,9,41]", {Float4{6, 4, 10, 6}, Float4{1, 11, 7, 15}}},
        {"one pixel", "[20,0,21,30, 0,0,20,60]", {Float4{16, 0, 14, 0}, Float4{}}},
        {"none", "", {}},
        {"three numbers a frame", "[11,9,25,20, 6,15,9]", {}},
        {"beyond the frame", "[11,9,25,20, 6,15,21,41]", {}},
        {"empty", "[11,9,25,20, 6,15,6,41]", {}},
        {"negative", "[-1,9,25,20, 6,15,9,41]", {}},
        {"not whole", "[11,9,25,20, 6,15.5,9,41]", {}},
    };
    for (const Case& c : cases) {
        const std::string painted = !c.painted.empty() ? std::string(R"(,"painted":)") + c.painted : "";
        writeSheet("head-sheet-0",
                   R"({"size":[64,64],"clips":{"a":{"frames":[[0,0,40,30,1,1],[41,3,20,60,0,0]])" + painted +
                       "}}}",
                   64, 64);
        const auto sheet = Cast::Sheet::decode("head-sheet-0", 0, 10, 4096, cast.resources);
        ASSERT_TRUE(sheet) << c.what;
        const std::vector<Clip::Frame>& frames = sheet->clips.at("a").frames;
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(frames[i].inset, c.inset[i]) << c.what << " frame " << i;
    }
    // The part drawn: its size, its texture rectangle and where its centre lies from the frame's.
    Clip::Frame f;
    f.uv = {10, 0, 10.5f, 0.25f};
    f.size = {40, 30};
    f.inset = {6, 4, 10, 6};
    EXPECT_EQ(f.shownSize(), (CGSize{24, 20}));
    const Float4 uv = f.shownUV(), want{10.075f, 0.25f * 4 / 30, 10.375f, 0.25f - 0.25f * 6 / 30};
    for (size_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(uv[k], want[k]) << k;
    EXPECT_EQ(f.shownOffset(), (CGVector{-2, 1}));
}

TEST_F(CastFixture, ASheetsSourceDecodesItsPictureAgainWithoutItsFile) {
    writeSimple("pet-sheet-0");
    auto sheet = Cast::Sheet::decode("pet-sheet-0", 0, 4, 4096, cast.resources);
    ASSERT_TRUE(sheet && sheet->pending && sheet->source);
    const std::vector<uint8_t> decoded(sheet->pending->bytes(), sheet->pending->bytes() + 4 * 4 * 4);
    fs::remove_all(dir);
    ASSERT_TRUE(sheet->upload(maker));
    EXPECT_FALSE(sheet->pending);
    EXPECT_FALSE(sheet->source); // handed to the device
    ASSERT_TRUE(maker.lastSource);
    const auto again = made(maker.lastSource, 4, 4);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixels, decoded);
}

// The source keeps its file open rather than its bytes: it reads the file again for every decode.
TEST_F(CastFixture, ASheetsSourceReadsItsFileAgainForEachDecode) {
    const std::string table = R"({"size":[4,4],"clips":{"pet.sit":{"frames":[[0,0,2,2,1,2]]}}})";
    writeSheet("pet-sheet-1", table);
    maker.deferred = 64;
    auto sheet = Cast::Sheet::decode("pet-sheet-1", 1, 4, 4096, cast.resources, maker.deferredBytes());
    ASSERT_TRUE(sheet && sheet->source);
    auto pixels = made(sheet->source, 4, 4);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixels[3], 200);
    writeSheet("pet-sheet-1", table, 4, 4, 90); // rewritten in place
    pixels = made(sheet->source, 4, 4);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixels[3], 90);
    // Cut short in place: refused, and said once.
    fs::resize_file(dir / "pet-sheet-1.webp", 12);
    EXPECT_FALSE(made(sheet->source, 4, 4));
    EXPECT_FALSE(made(sheet->source, 4, 4));
    EXPECT_EQ(count("Missing sheet: pet-sheet-1"), 1);
}

// w x h pixels of noise (RGBA), from `seed`.
std::vector<uint8_t> noise(int w, int h, uint32_t seed) {
    std::vector<uint8_t> rgba(size_t(w * h * 4));
    for (size_t i = 0; i < rgba.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        rgba[i] = uint8_t(seed >> 24);
    }
    return rgba;
}

// w x h RGBA pixels as a lossless still WebP.
std::string still(const std::vector<uint8_t>& rgba, int w, int h) {
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
    std::string bytes(reinterpret_cast<char*>(out), size);
    WebPFree(out);
    return bytes;
}

// A large picture is read and decoded in pieces, its rows handed on as they are finished: the same pixels
// as the whole picture decoded at once.
TEST_F(CastFixture, ASheetsSourceHandsOnItsRowsAsTheyAreDecoded) {
    constexpr int w = 600, h = 500;
    const std::string bytes = still(noise(w, h, 12345), w, h);
    ASSERT_GT(bytes.size(), size_t(256 << 10)) << "several pieces of the file";
    std::ofstream(dir / "yeti-sheet-0.json")
        << R"({"size":[600,500],"clips":{"yeti.walk":{"frames":[[0,0,60,50,30,50]]}}})";
    std::ofstream(dir / "yeti-sheet-0.webp", std::ios::binary).write(bytes.data(), long(bytes.size()));
    const Picture whole = decodeSheetPicture(bytes, 4096);
    ASSERT_EQ(whole.width(), w);

    auto sheet = Cast::Sheet::decode("yeti-sheet-0", 0, 6, 4096, cast.resources, 64);
    ASSERT_TRUE(sheet && sheet->source);
    EXPECT_FALSE(sheet->pending);
    const auto pixels = made(sheet->source, w, h);
    ASSERT_TRUE(pixels);
    EXPECT_GT(pixels->runs, 2);
    EXPECT_TRUE(std::equal(pixels->pixels.begin(), pixels->pixels.end(), whole.bytes()));
    // A picture of another size in its place is refused.
    writeSheet("yeti-sheet-0", R"({"size":[4,4],"clips":{}})");
    EXPECT_FALSE(made(sheet->source, w, h));
}

// `rgba` (w x h, straight) as an animation whose frames are the given (y, rows, x, width) pieces, each a
// lossless still; empty when libwebp refuses them.
std::string bandedWebP(const std::vector<uint8_t>& rgba, int w, int h,
                       const std::vector<std::array<int, 4>>& pieces) {
    WebPMux* mux = WebPMuxNew();
    WebPMuxSetCanvasSize(mux, w, h);
    bool ok = true;
    for (const auto& [y, rows, x, width] : pieces) {
        uint8_t* out = nullptr;
        const size_t size = WebPEncodeLosslessRGBA(rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4,
                                                   width, rows, w * 4, &out);
        WebPMuxFrameInfo frame{};
        frame.bitstream = {out, size};
        frame.x_offset = x;
        frame.y_offset = y;
        frame.id = WEBP_CHUNK_ANMF;
        frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
        frame.blend_method = WEBP_MUX_NO_BLEND;
        ok = ok && size > 0 && WebPMuxPushFrame(mux, &frame, 1) == WEBP_MUX_OK;
        WebPFree(out);
    }
    const WebPMuxAnimParams once{0, 1};
    WebPData assembled{};
    ok = ok && WebPMuxSetAnimationParams(mux, &once) == WEBP_MUX_OK &&
         WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    std::string bytes = ok ? std::string(reinterpret_cast<const char*>(assembled.bytes), assembled.size) : "";
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

// A sheet stored in bands (an animation of whole-width runs of rows, from the top down) decodes to the same
// pixels as the still, a band at a time, both whole and through the source; bands that do not tile the
// picture in order are refused.
TEST_F(CastFixture, ASheetInBandsDecodesBandByBand) {
    constexpr int w = 600, h = 500;
    const std::vector<uint8_t> rgba = noise(w, h, 777);
    const Picture whole = decodeSheetPicture(still(rgba, w, h), 4096);
    ASSERT_EQ(whole.width(), w);
    const std::string bands =
        bandedWebP(rgba, w, h, {{0, 128, 0, w}, {128, 128, 0, w}, {256, 128, 0, w}, {384, 116, 0, w}});
    ASSERT_FALSE(bands.empty());

    const Picture banded = decodeSheetPicture(bands, 4096);
    ASSERT_EQ(banded.width(), w);
    ASSERT_EQ(banded.height(), h);
    EXPECT_TRUE(std::equal(banded.bytes(), banded.bytes() + size_t(w * h * 4), whole.bytes()));
    std::ofstream(dir / "yeti-sheet-1.json")
        << R"({"size":[600,500],"clips":{"yeti.walk":{"frames":[[0,0,60,50,30,50]]}}})";
    std::ofstream(dir / "yeti-sheet-1.webp", std::ios::binary).write(bands.data(), long(bands.size()));
    auto sheet = Cast::Sheet::decode("yeti-sheet-1", 1, 6, 4096, cast.resources, 64);
    ASSERT_TRUE(sheet && sheet->source);
    const auto pixels = made(sheet->source, w, h);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->runs, 4); // one band at a time
    EXPECT_TRUE(std::equal(pixels->pixels.begin(), pixels->pixels.end(), whole.bytes()));

    struct Case {
        const char* what;
        std::vector<std::array<int, 4>> pieces;
    };
    const Case refused[] = {
        {"a gap between bands", {{0, 128, 0, w}, {256, 244, 0, w}}},
        {"bands out of order", {{250, 250, 0, w}, {0, 250, 0, w}}},
        {"short of the bottom", {{0, 250, 0, w}, {250, 200, 0, w}}},
        {"a band narrower than the picture", {{0, 250, 0, w}, {250, 250, 0, w - 100}}},
        {"a band off the left edge", {{0, 250, 0, w}, {250, 250, 100, w - 100}}},
    };
    for (const Case& c : refused) {
        const std::string bytes = bandedWebP(rgba, w, h, c.pieces);
        ASSERT_FALSE(bytes.empty()) << c.what;
        EXPECT_TRUE(decodeSheetPicture(bytes, 4096).isEmpty()) << c.what;
        std::ofstream(dir / "yeti-sheet-1.webp", std::ios::binary | std::ios::trunc)
            .write(bytes.data(), long(bytes.size()));
        EXPECT_FALSE(made(sheet->source, w, h)) << c.what;
    }
}

// A device that makes large textures from their source when first drawn needs no picture at the load: the
// sheet is checked (its table, its picture's size) but decoded only by its source, which tells once when
// the picture cannot be decoded.
TEST_F(CastFixture, ADeviceThatWaitsForTheFirstDrawGetsTheSourceAlone) {
    maker.deferred = 64; // a 4 x 4 sheet is large here
    writeSimple("pet-sheet-2");
    cast.pets.request(2);
    cast.update(main);
    settle();
    ASSERT_TRUE(cast.pets.sheet);
    EXPECT_FALSE(cast.pets.sheet->pending);
    ASSERT_TRUE(cast.pets.sheet->texture);
    EXPECT_EQ(cast.pets.sheet->texture->width(), 4);
    ASSERT_TRUE(maker.lastSource);
    const auto pixels = made(maker.lastSource, 4, 4);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixels[3], 200); // the alpha of the picture written

    // A picture of the table's size that does not decode: loaded, then refused when drawn, and said once.
    writeSimple("yeti-sheet-1", "yeti.walk");
    {
        std::fstream webp(dir / "yeti-sheet-1.webp", std::ios::in | std::ios::out | std::ios::binary);
        webp.seekp(30);
        webp.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
    }
    cast.yetis.request(1);
    cast.update(main);
    settle();
    ASSERT_TRUE(cast.yetis.sheet);
    EXPECT_EQ(count("Missing sheet: yeti-sheet-1"), 0);
    ASSERT_TRUE(maker.lastSource);
    EXPECT_FALSE(made(maker.lastSource, 4, 4));
    EXPECT_FALSE(made(maker.lastSource, 4, 4));
    EXPECT_EQ(count("Missing sheet: yeti-sheet-1"), 1);

    // Below the size, the picture is decoded at the load as before.
    maker.deferred = 1 << 20;
    writeSimple("head-sheet-3", "head");
    cast.heads[3].request(3);
    cast.update(main);
    settle();
    EXPECT_TRUE(cast.heads[3].sheet && cast.heads[3].sheet->texture);
    EXPECT_EQ(maker.uploads, 3);
}

TEST_F(CastFixture, ClipNamesResolveToTheirSheets) {
    // Each clip is told apart by its frame width.
    auto sheetWith = [](std::initializer_list<std::pair<const char*, double>> clips) {
        auto s = std::make_shared<Cast::Sheet>();
        for (auto [name, w] : clips) s->clips[name].frames.push_back({{}, {w, 1}, {}});
        return s;
    };
    cast.shared = sheetWith({{"head.7", 1}, {"head.-1", 2}, {"head.x", 3}, {"puff", 4}, {"head", 5}});
    cast.heads[2].sheet = sheetWith({{"head", 20}});
    cast.pets.sheet = sheetWith({{"pet.sit", 30}});
    cast.plows.sheet = sheetWith({{"plow", 40}});
    cast.primaryHead.reset();
    struct Case {
        const char* name;
        double width; // 0: Clip::none
    };
    const Case cases[] = {{"head.2", 20}, {"head.7", 1}, {"head.-1", 2},  {"head.x", 3},
                          {"head.3", 0},  {"head", 0},   {"puff", 4},     {"pet.sit", 30},
                          {"pet.run", 0}, {"plow", 40},  {"yeti.walk", 0}};
    for (const Case& c : cases) {
        const Clip& clip = cast.clip(c.name);
        if (c.width == 0)
            EXPECT_TRUE(clip.frames.empty()) << c.name;
        else
            EXPECT_EQ(clip.frames.at(0).size.width, c.width) << c.name;
    }
    cast.primaryHead = 2;
    EXPECT_EQ(cast.clip("head").frames.at(0).size.width, 20);
}

TEST_F(CastFixture, RegisterAddsOneFrameSharedClipsToTheBank) {
    writeSheet("shared", R"({"size":[4,4],"clips":{"snowman.belly":{"frames":[[0,0,2,2,1,2]]},)"
                         R"("puff":{"frames":[[0,0,1,1,0,0],[1,0,1,1,0,0]]}}})");
    SpriteBank bank;
    cast.registerSheets(bank, &maker);
    ASSERT_TRUE(cast.shared);
    EXPECT_TRUE(bank.lookup("cast.snowman.belly"));
    EXPECT_FLOAT_EQ((*bank.lookup("cast.snowman.belly"))[0], 2.0f);
    EXPECT_FALSE(bank.lookup("cast.puff"));
    EXPECT_EQ(maker.uploads, 1);
}

TEST_F(CastFixture, ShadowBelowItsThresholdDrawsNothing) {
    SpriteBank bank;
    bank.uv["@glow"] = {0, 0, 0.1f, 0.1f};
    Canvas canvas(bank, {100, 100});
    Cast::shadow(canvas, {50, 20}, 40, 0.0015);
    Cast::shadow(canvas, {50, 20}, 0, 1);
    EXPECT_TRUE(canvas.commands.empty());
    Cast::shadow(canvas, {50, 20}, 40, 1);
    ASSERT_EQ(canvas.commands.size(), 1u);
    const Instance& r = canvas.commands[0];
    EXPECT_FLOAT_EQ(r.bottom[0], 30); // 40 x 8 centred 1 point above the ground
    EXPECT_FLOAT_EQ(r.bottom[1], 17);
    EXPECT_FLOAT_EQ(r.top[3], 25);
    EXPECT_FLOAT_EQ(r.color0[3], 0.5f);
}

} // namespace
