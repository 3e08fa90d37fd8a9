#pragma once
// The GPU renderer: draws a filled canvas with the composite shader (OpenGL 3.3 core), one indexed draw of
// quads per run of records that one specialised program draws (DrawPlan). One renderer (one context) serves
// every overlay; each overlay owns three slots and submits into the next free one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/Canvas.h"
#include "render/EngineFailure.h"
#include "render/SpriteBank.h"
#include "render/TextureMaker.h"
#include "render/gpu/DrawPlan.h"
#include "render/gpu/EmbeddedShaders.h"
#include "render/gpu/GroupCache.h"
#include "render/gpu/Texture.h"

class QOffscreenSurface;
class QOpenGLContext;
class QSurface;
class QSurfaceFormat;
class QWindow;

namespace kestrove {

class GLGarbage;
class GLPipeline;

class KestroveGPU : public TextureMaker {
public:
    // Fragment constants, 32 bytes.
    struct Stage {
        Float2 size{};              // canvas width and height in points
        float time = 0;             // canvas time modulo 3600
        float columns = 0;          // drift columns (361)
        uint32_t occluderCount = 0; // occluders in the frame
        float pad[3] = {0, 0, 0};
    };

    // One frame in flight: an overlay's per-frame GPU buffers, guarded by a fence. Destroy slots before the
    // renderer that filled them.
    class Slot {
    public:
        Slot() = default;
        ~Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

        size_t bufferBytes() const { return bufferBytes_; }     // instance buffer size (0: none)
        size_t driftBytes() const { return driftBytes_; }       // drift list texture size (0: none)
        size_t occluderBytes() const { return occluderBytes_; } // occluder-list texture size (0: none)
        bool hasFrost() const { return frost_ != 0; }
        int frostWidth() const { return frostW_; }
        int frostHeight() const { return frostH_; }
        int frostUploads() const { return frostUploads_; } // mask uploads so far
        // True while the slot holds the fence of a frame not yet seen finished; the next submit checks it.
        bool busy() const;

    private:
        friend class KestroveGPU;
        uint32_t buffer_ = 0;
        uint32_t recordTexture_ = 0; // buffer texture over buffer_
        size_t bufferBytes_ = 0;
        uint32_t frost_ = 0;
        int frostW_ = 0;
        int frostH_ = 0;
        std::shared_ptr<const std::vector<uint8_t>> lastIce_;
        uint64_t lastIceVersion_ = 0;
        uint32_t driftTexture_ = 0; // the drifts' heights, a list texture
        size_t driftBytes_ = 0;
        uint32_t occluderTexture_ = 0; // the records' occluder lists, a list texture
        size_t occluderBytes_ = 0;
        void* available_ = nullptr; // the fence of the frame on the GPU; null when free
        int frostUploads_ = 0;
        std::shared_ptr<GLGarbage> garbage_;
    };

    // Where a frame is drawn: a surface usable with the renderer's context and a framebuffer on it
    // (0 = the surface's default framebuffer), `width` x `height` pixels. An overlay window uses
    // QSurface::OpenGLSurface with `surfaceFormat()` and passes itself as the drawable to present.
    struct Target {
        QSurface* surface = nullptr;
        uint32_t framebuffer = 0;
        int width = 0;
        int height = 0;
    };

    // Creates the context and the programs and finishes the bank's atlas. Throws EngineFailure; a shader
    // that does not build is reported as "Kestrove requires OpenGL 3.3 graphics.".
    explicit KestroveGPU(SpriteBank& bank, const ShaderSources& sources = {});
    // Made before the bank is painted, its atlas left to finish(). On a software rasteriser every program
    // draws once into the offscreen surface first, so that the triangle set-up code of each of its vertex
    // layouts, which the rasteriser builds per context and never keeps on disk, is built while the process
    // holds little; those programs go again, and so does the compiler's code those builds read.
    struct Unfinished {};
    KestroveGPU(SpriteBank& bank, Unfinished, const ShaderSources& sources = {});
    ~KestroveGPU() override;
    KestroveGPU(const KestroveGPU&) = delete;
    KestroveGPU& operator=(const KestroveGPU&) = delete;

    // Finishes the bank's atlas once it is painted; nothing once finished. Throws EngineFailure.
    void finish();

    // The surface format every overlay window and offscreen surface uses with the renderer.
    static QSurfaceFormat surfaceFormat();
    // Before the application object exists: the software rasteriser's thread pool, one thread per core
    // unless told otherwise, costs more in hand-offs than it saves on frames this small, so it is held at
    // one thread (the frame is rasterised while the main thread prepares the next; measured against two,
    // 13 % less CPU at the same frame rate) unless the environment sets it. Nothing changes on a GPU.
    static void prepareProcess();
    // Whether this display's GL is drawn by a software rasteriser: asked of a throwaway context once, on the
    // main thread once the application object exists. False where no context can be made.
    static bool softwareRasteriser();
    static bool isSoftware(std::string_view renderer);

    // Draws `canvas` into `into` using `slot`; presents (swaps) `drawable` when given. Without `wait` a busy
    // slot returns false at once; with it, waits at most about a second for the slot and for the frame.
    bool submit(const Canvas& canvas, const Target& into, QWindow* drawable, Slot& slot, bool wait);

    // TextureMaker: on the main thread, where the context lives (elsewhere makeTexture fails).
    int maxTextureSize() const override;
    std::shared_ptr<Texture> makeTexture(int width, int height, const uint8_t* pixels, int mipLevels,
                                         std::string* error) override;
    std::shared_ptr<Texture> makeTexture(int width, int height, const uint8_t* pixels, int mipLevels,
                                         Source source, std::string* error) override;
    size_t deferredBytes() const override { return software_ && finished_ ? releasableBytes : 0; }

    QOpenGLContext* context() const { return context_.get(); }
    // The records and runs of the last canvas drawn.
    const DrawPlan& lastPlan() const { return plan_; }
    // What the last submission drew.
    struct FrameStats {
        size_t draws = 0;        // draw calls, into the picture cache and the target
        size_t cached = 0;       // record groups shown from their kept pictures
        size_t rendered = 0;     // of those, drawn into the cache first
        size_t direct = 0;       // record groups drawn from their records
        size_t cachedPixels = 0; // covered by the quads showing kept pictures
        size_t cacheBytes = 0;   // the picture cache's texture
        size_t pictures = 0;     // record groups the cache holds pictures of
    };
    const FrameStats& lastStats() const { return stats_; }
    // Draws at most `records` records from one upload of the instance buffer (at least 1; the driver's
    // buffer-texture size caps it too). Tests use it to draw in pieces.
    void limitRecordsPerDraw(size_t records);
    // Holds the picture cache to `bytes` of texture (16 MB unless set), dropping what it holds.
    void limitPictureCache(size_t bytes);
    // On a software rasteriser textures live in the process's memory: a large texture (a sprite sheet, a
    // backdrop) waits until it is first drawn, and one not drawn for this long (30 s unless set) is
    // released, to be restored before it is drawn again. Meanwhile it keeps its source, when it was made
    // with one, else its pixels packed. The atlas, made with the renderer, goes up at once. A sheet made
    // from a source (two levels) whose draws all sample its second level (two texels or more to a pixel)
    // holds that level alone; a draw finer than that brings its first level back, and one not drawn so
    // finely for as long as a texture is kept lets it go again. A program not drawn with for as long goes
    // too, linked again when next drawn. The pages of the shader compiler's code read so far go back to the
    // system two seconds after a program or a texture was last made or let go, and at least as often as
    // idle textures go; the next build reads them again. Nothing changes on a GPU.
    void setReleaseAfter(double seconds);
    bool releasesTextures() const { return software_; }
    // A drift without lanes drawn as the frame before drew it on the same target (the resting cover) is
    // drawn once into a texture at the target's pixels; later frames draw that texture with the drift's
    // glints. How many times one was drawn so far.
    int stillRenders() const { return stillRenders_; }
    // The programs linked now.
    int linkedPrograms() const;
    SpriteBank& bank;

private:
    static constexpr size_t releasableBytes = 1 << 20;
    static constexpr double codeSettles = 2; // seconds from the last change until the compiler's code goes

    // The context, the programs' stages (one program linked to check them) and the shared objects.
    void make(const ShaderSources& sources);
    void collectGarbage();
    // Draws once with every program, into the target's kind of surface and the picture cache's, with
    // textures of the kinds a frame binds at each unit (the rasteriser builds a program for the state of
    // every texture it reads, and its disk cache keeps the builds for the frames to load); clears part of
    // a picture and makes a texture's second level (the driver draws those two with programs of its own);
    // then deletes them and gives back what the builds used.
    void prepareSetup();
    // Binds the target's framebuffer and clears it to transparent.
    void clearTarget(uint32_t framebuffer, const Target& into);
    // Makes the picture cache's texture the size the cache wants; false when it cannot be made.
    bool makeAtlas();
    bool makeCurrent(QSurface* surface);
    uint32_t upload(int width, int height, const uint8_t* pixels, int levels); // a new name; 0 on failure
    double clock() const;
    void release(Texture& texture);
    // Makes `texture` resident, with its first level when `full` or when it cannot do without.
    bool restore(Texture& texture, bool full);
    // A texture made from the source of `texture`, holding only its second level when `halve`; 0 on failure.
    uint32_t fromSource(Texture& texture, bool halve);
    // Keeps the second level of a resident two-level texture alone; false when it stays as it is.
    bool reduce(Texture& texture);
    // Marks the textures the plan samples as drawn now, restoring those that were released, with their
    // first level where a record samples it at `pixelsPerPoint`.
    void keepResident(const Canvas& canvas, double pixelsPerPoint);
    // Releases the large textures and the programs left idle, and gives freed memory back to the system.
    void releaseIdle();
    struct StillDrift;
    // The planned still drift of `into` and its run: none while it is new or changed (drawn as it is);
    // forgets the target's when it draws none.
    StillDrift* stillDrift(const Canvas& canvas, const Target& into, uint32_t fbo, uint64_t frame,
                           const DrawPlan::Run*& run);
    // The viewport a frame into a width x height target is drawn with: the target and a margin past each
    // of its sides, half as wide as the target where the driver allows; `guard` the target's share of it. The
    // software rasteriser has no guard band: a triangle reaching past the viewport is cut into pieces before
    // it is drawn, at thousands of instructions each, where one reaching past the target alone is only
    // kept to its pixels.
    struct Viewport {
        int marginX = 0, marginY = 0;
        float guardX = 1, guardY = 1;
    };
    Viewport viewportFor(int width, int height) const;
    // Sets `view` as the viewport, the target's pixel (0, 0) at (originX, originY) of the framebuffer.
    void useViewport(int originX, int originY, const Target& into, const Viewport& view) const;
    // Draws the still drift's run with `draw` from its texture (`width` x `height`, the target's size),
    // drawing the drift there first, without its glints, when it is not yet; false, with the `drift`
    // program in use and nothing drawn, when it cannot.
    bool drawStill(StillDrift& still, uint32_t target, int width, int height, uint32_t drift, float fx,
                   float fy, const Viewport& view, uint64_t frame, const std::function<void()>& draw);
    void dropStill(StillDrift& still);

    std::unique_ptr<QOffscreenSurface> offscreen_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<GLPipeline> pipeline_;
    std::shared_ptr<GLGarbage> garbage_;
    int maxTextureSize_ = 0;
    int maxViewport_[2] = {0, 0}; // the widest and tallest viewport
    DrawPlan plan_;
    GroupCache cache_;
    GroupCache::Frame cacheFrame_;
    std::vector<uint8_t> known_;                         // by group of the canvas: its kept picture stands
    std::vector<std::pair<uint32_t, uint32_t>> uploads_; // record ranges drawn this frame, scratch
    uint32_t atlas_ = 0;                                 // the picture cache's texture and framebuffer
    uint32_t atlasFbo_ = 0;
    int atlasW_ = 0, atlasH_ = 0;
    FrameStats stats_;
    bool software_ = false;
    bool finished_ = false; // the atlas is made
    double releaseAfter_ = 30;
    double lastRelease_ = 0;
    double lastCodeRelease_ = 0;
    double changedAt_ = 0; // when a program or a texture was last made or let go
    double frameTime_ = 0; // when the last submission marked what it draws
    bool trimPending_ = false;
    std::vector<std::weak_ptr<Texture>> releasable_;
    std::vector<StillDrift> stills_;
    int stillRenders_ = 0;
};

} // namespace kestrove
