#include "render/gpu/KestroveGPU.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QScreen>
#include <QSurfaceFormat>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/WordHash.h"
#include "render/Cast.h"
#include "render/gpu/EmbeddedShaders.h"
#include "render/gpu/GLGarbage.h"
#include "render/gpu/ShaderMath.h"

namespace kestrove {
namespace {

constexpr const char* noGL = "Kestrove requires OpenGL 3.3 graphics.";
constexpr const char* atlasFailure = "Couldn’t allocate the artwork atlas.";
constexpr GLuint64 waitBound = 1'000'000'000; // one second, in nanoseconds

constexpr size_t instanceStart = 256 * 1024;
constexpr int driftRowShift = 10;
constexpr int driftRow = 1 << driftRowShift; // the drifts' entries in a row of their texture
constexpr int occluderStart = 1024;          // the least width of the occluder-list texture

size_t grown(size_t need, size_t start, size_t step) {
    return std::max(start, (need + step - 1) / step * step);
}

// The bytes of the records' buffer, which a buffer texture reads: a power of two from instanceStart
// (256 KiB, whose low bits are clear as a larger power's are). The software rasteriser
// specialises each program to the textures it samples, a buffer texture's size included (whether it is a
// power of two, and some of its low bits), and builds it again for a buffer grown to a size of another
// kind: at 20 windows, 13 of the 29 vertex stages it built were such. Pages of a buffer never written cost
// nothing.
size_t bufferTextureBytes(size_t need) {
    return std::bit_ceil(std::max(need, instanceStart));
}

enum Unit : int {
    unitSprites = 0,
    unitMask = 1,
    unitBackground = 2,
    unitShared = 3,
    unitPet = 4,
    unitYeti = 5,
    unitPlow = 6,
    unitHead0 = 7,
    unitDrifts = 12,
    unitRecords = 13,
    unitOccluders = 14,
    unitStill = 15,        // the still drift's picture...
    unitCache = unitStill, // ... and the picture cache's atlas, each bound before the program that reads it
};

constexpr size_t indexStep = 4096; // records

} // namespace

// One target's still drift: a drift without lanes that a frame drew as the frame before did (the resting
// cover), drawn once into `texture` at the target's pixels.
struct KestroveGPU::StillDrift {
    QSurface* surface = nullptr;
    uint32_t framebuffer = 0;
    uint64_t hash = 0;  // of the drift's record, its crest and the target's size
    bool drawn = false; // `texture` holds the drift of `hash`
    GLuint texture = 0;
    GLuint fbo = 0;
    int width = 0; // the texture's
    int height = 0;
    uint64_t used = 0; // the last frame that drew it
};

// One specialised program and its uniforms.
struct GLProgram {
    GLuint program = 0;
    GLint factor = -1;
    GLint guard = -1;
    GLint sheet = -1;
    GLint sheetOrigin = -1;
    GLint pointScale = -1;
    uint64_t frame = 0; // the submission whose frame uniforms it holds
    int band = 0;       // the band of the sheet its `sheet` samples (0: not set yet)
    double drawn = 0;   // when a frame last drew with it

    // Gives the program the uniforms of the submission `submission`, once: the canvas's factor, the
    // viewport's guard and, for a point program, the pixels a point.
    void useFrame(QOpenGLFunctions_3_3_Core* gl, uint64_t submission, float fx, float fy, float guardX,
                  float guardY, float points) {
        if (frame == submission) return;
        frame = submission;
        gl->glUniform2f(factor, fx, fy);
        gl->glUniform2f(guard, guardX, guardY);
        if (pointScale >= 0) gl->glUniform1f(pointScale, points);
    }
};

// The GL objects shared by every slot: the programs, vertex array, samplers, the stage block. Each
// program is linked when a frame first draws with it: every one costs the software rasteriser's process
// a megabyte or two, and most scenes draw with a few. There, one left undrawn as long as a texture is kept
// goes, to be linked again when drawn.
class GLPipeline {
public:
    QOpenGLFunctions_3_3_Core* gl = nullptr;
    ShaderSources sources;
    // The vertex stages' sources, compiled for each link: a stage kept compiled holds its compiler's form
    // (some hundred kilobytes) for as long as it is kept, where the driver's shader cache makes compiling a
    // stage it has seen cost almost nothing.
    std::string vertex;      // the vertex stage the programs share
    std::string vertexLit;   // the one that also places lit sprites, for the programs that draw them
    std::string vertexPoint; // the point and speck programs': a point a record
    const std::string& vertexOf(size_t kind) const {
        const auto program = static_cast<DrawPlan::Program>(kind);
        if (DrawPlan::drawsPoints(program)) return vertexPoint;
        return program == DrawPlan::Program::lit || program == DrawPlan::Program::general ? vertexLit
                                                                                          : vertex;
    }
    float pointLimit = 0; // the widest point drawn (pixels)
    std::array<std::array<GLProgram, 2>, DrawPlan::programCount> programs{}; // by program, then occluded
    std::array<std::array<bool, 2>, DrawPlan::programCount> broken{};        // failed to link when wanted
    GLProgram still;          // the drift program drawing a still drift from its render, with its glints
    GLProgram stillRender;    // the drift program without glints, which renders it
    bool stillBroken = false; // either failed to link when wanted
    GLuint vao = 0;
    GLuint linear = 0;
    GLuint mipmapped = 0;
    GLuint stage = 0;
    GLuint indices = 0;        // 4r, 4r + 1, 4r + 2, 4r + 2, 4r + 1, 4r + 3 for every record r
    size_t indexRecords = 0;   // records the index buffer covers
    size_t recordsLimit = 0;   // records a buffer texture can hold
    size_t recordsPerDraw = 0; // records drawn from one upload
    uint64_t frame = 0;
};

namespace {

// The drifts' heights and the records' occluder lists are textures of float texels that the fragment
// stage reads entry by entry: buffer textures would do, but GL binds no sampler at a buffer texture's
// slot, and the software rasteriser keys the program that reads one on whichever sampler another program
// left there, building the same program again for each. These are bound with their own. Their sizes are
// powers of two, which the rasteriser keys on too, grown as needed and kept.

// Binds the list texture `texture` of `target` (1D or 2D) on `unit`, making it first when there is none.
void bindListTexture(QOpenGLFunctions_3_3_Core* gl, GLuint unit, GLenum target, uint32_t& texture) {
    gl->glActiveTexture(GL_TEXTURE0 + unit);
    if (!texture) gl->glGenTextures(1, &texture);
    gl->glBindTexture(target, texture);
}

// Gives the bound list texture of `target` room for `width` x `height` texels, its contents undefined.
void sizeListTexture(QOpenGLFunctions_3_3_Core* gl, GLenum target, GLenum format, GLenum layout, int width,
                     int height) {
    gl->glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    gl->glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (target == GL_TEXTURE_1D)
        gl->glTexImage1D(target, 0, GLint(format), width, 0, layout, GL_FLOAT, nullptr);
    else
        gl->glTexImage2D(target, 0, GLint(format), width, height, 0, layout, GL_FLOAT, nullptr);
}

// The drifts' `count` entries (RG floats) into rows of driftRow: the fragment stage reads entry i at row
// i / driftRow, column i % driftRow. Entries past `maxRows` rows (millions) are not read.
void fillDriftTexture(QOpenGLFunctions_3_3_Core* gl, GLuint unit, const Float2* data, size_t count,
                      int maxRows, uint32_t& texture, size_t& capacity) {
    const size_t rowBytes = size_t(driftRow) * sizeof(Float2);
    const size_t rows = std::min(std::bit_ceil(std::max<size_t>(1, (count + driftRow - 1) / driftRow)),
                                 std::bit_floor(size_t(std::max(maxRows, 1))));
    bindListTexture(gl, unit, GL_TEXTURE_2D, texture);
    if (capacity < rows * rowBytes) { // none yet (0), or too small
        capacity = rows * rowBytes;
        sizeListTexture(gl, GL_TEXTURE_2D, GL_RG32F, GL_RG, driftRow, GLsizei(rows));
    }
    count = std::min(count, capacity / sizeof(Float2));
    const size_t full = count / driftRow, rest = count % driftRow;
    if (full > 0) gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, driftRow, GLsizei(full), GL_RG, GL_FLOAT, data);
    if (rest > 0)
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(full), GLsizei(rest), 1, GL_RG, GL_FLOAT,
                            data + full * driftRow);
}

// The records' occluder lists into one row, which the occluder loop reads with fewer instructions a fetch
// than rows; the plan keeps them within `width` (see DrawPlan::listLimit).
void fillOccluderTexture(QOpenGLFunctions_3_3_Core* gl, GLuint unit, std::span<const Float4> lists,
                         size_t width, uint32_t& texture, size_t& capacity) {
    const size_t need = std::min(std::bit_ceil(std::max<size_t>(lists.size(), occluderStart)), width);
    bindListTexture(gl, unit, GL_TEXTURE_1D, texture);
    if (capacity < need * sizeof(Float4)) { // none yet (0), or too small
        capacity = need * sizeof(Float4);
        sizeListTexture(gl, GL_TEXTURE_1D, GL_RGBA32F, GL_RGBA, GLsizei(need), 1);
    }
    const size_t count = std::min(lists.size(), capacity / sizeof(Float4));
    if (count > 0) gl->glTexSubImage1D(GL_TEXTURE_1D, 0, 0, GLsizei(count), GL_RGBA, GL_FLOAT, lists.data());
}

// Shader build failures are reported as the missing OpenGL 3.3 they stand for.
GLuint compile(QOpenGLFunctions_3_3_Core* gl, GLenum type, const std::string& source) {
    GLuint shader = gl->glCreateShader(type);
    const char* text = source.c_str();
    gl->glShaderSource(shader, 1, &text, nullptr);
    gl->glCompileShader(shader);
    GLint ok = 0;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        gl->glDeleteShader(shader);
        throw EngineFailure(noGL);
    }
    return shader;
}

const char* const programNames[DrawPlan::programCount] = {
    "KESTROVE_ATLAS", "KESTROVE_SHEET",   "KESTROVE_SHAPE", "KESTROVE_FROST", "KESTROVE_BACKDROP",
    "KESTROVE_DRIFT", "KESTROVE_GENERAL", "KESTROVE_GLOW",  "KESTROVE_WIRE",  "KESTROVE_CACHED",
    "KESTROVE_LIT",   "KESTROVE_POINT",   "KESTROVE_SPECK",
};

// The version and the defines a stage is built with: the program it belongs to (-1 for the vertex stage,
// which all share), whether it has the occluder loop, and one more define when given (the still drift's
// programs).
std::string head(int kind, bool occluded, const char* define = nullptr) {
    std::string text = "#version 330 core\n";
    for (size_t k = 0; k < DrawPlan::programCount; ++k)
        text += "#define " + std::string(programNames[k]) + " " + std::to_string(k) + "\n";
    text +=
        "#define KESTROVE_PROGRAM " + (kind < 0 ? std::string("-1") : std::string(programNames[kind])) + "\n";
    text += std::string("#define KESTROVE_OCCLUDED ") + (occluded ? "1" : "0") + "\n";
    text += "#define KESTROVE_DRIFT_SHIFT " + std::to_string(driftRowShift) + "\n";
    if (define) text += "#define " + std::string(define) + " 1\n";
    return text;
}

// Gives back the pages of the software rasteriser's shader compiler read so far (see releaseCode), and of the
// solver library it loads with it, which the rasteriser never runs.
void releaseCompilerCode() {
    releaseCode({"libLLVM", "libz3"});
    releaseReadOnlyData({"libz3"});
}

// Lets the driver free what its compiler keeps between builds (Mesa's built-in functions, some megabytes of
// heap) once the programs wanted are linked; a later build makes it again.
void releaseCompiler() {
    using Release = void (*)();
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (const auto release =
            context ? reinterpret_cast<Release>(context->getProcAddress("glReleaseShaderCompiler")) : nullptr)
        release();
}

// Whether, once a kind's program with the occluder loop is linked, it draws the kind's other runs too (their
// records list no occluders, so it draws them as the plain one does) and the plain program goes: a megabyte
// or so of the software rasteriser's memory. Only where the loop costs nothing measurable: a wire's and a
// sheet's records; a flat shape's would cost 0.3 % more instructions a frame at 20 windows, a lit sprite's
// 1.3 %, a glow's 10 %.
constexpr bool sharesOccluded(DrawPlan::Program program) {
    return program == DrawPlan::Program::sheet || program == DrawPlan::Program::wire;
}

GLProgram link(QOpenGLFunctions_3_3_Core* gl, const std::string& vertex, const ShaderSources& sources,
               size_t kind, bool occluded, const char* define = nullptr) {
    const GLuint vs = compile(gl, GL_VERTEX_SHADER, vertex);
    GLuint fs = 0;
    try {
        fs = compile(gl, GL_FRAGMENT_SHADER,
                     head(int(kind), occluded, define) + sources.fragment + sources.math +
                         sources.fragmentMain);
    } catch (const EngineFailure&) {
        gl->glDeleteShader(vs);
        throw;
    }
    GLProgram p;
    p.program = gl->glCreateProgram();
    gl->glAttachShader(p.program, vs);
    gl->glAttachShader(p.program, fs);
    gl->glLinkProgram(p.program);
    // Both stages are detached before they are deleted: one still attached would only be flagged, and its
    // compiled form kept beside the program until the program goes.
    gl->glDetachShader(p.program, vs);
    gl->glDetachShader(p.program, fs);
    gl->glDeleteShader(vs);
    gl->glDeleteShader(fs);
    GLint ok = 0;
    gl->glGetProgramiv(p.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        gl->glDeleteProgram(p.program);
        throw EngineFailure(noGL);
    }
    gl->glUseProgram(p.program);
    const std::pair<const char*, int> units[] = {
        {"sprites", unitSprites},       {"mask", unitMask},
        {"background", unitBackground}, {"sheetShared", unitShared},
        {"sheetPet", unitPet},          {"sheetYeti", unitYeti},
        {"sheetPlow", unitPlow},        {"sheetHead0", unitHead0},
        {"sheetHead1", unitHead0 + 1},  {"sheetHead2", unitHead0 + 2},
        {"sheetHead3", unitHead0 + 3},  {"sheetHead4", unitHead0 + 4},
        {"sheet", unitShared},          {"drifts", unitDrifts},
        {"records", unitRecords},       {"occluders", unitOccluders},
        {"still", unitStill},           {"cache", unitCache},
    };
    for (const auto& [name, unit] : units) {
        const GLint at = gl->glGetUniformLocation(p.program, name);
        if (at >= 0) gl->glUniform1i(at, unit);
    }
    p.factor = gl->glGetUniformLocation(p.program, "factor");
    p.guard = gl->glGetUniformLocation(p.program, "guard");
    gl->glUniform2f(p.guard, 1, 1); // a viewport that is the target's, until a frame sets its own
    p.sheet = gl->glGetUniformLocation(p.program, "sheet");
    p.sheetOrigin = gl->glGetUniformLocation(p.program, "sheetOrigin");
    p.pointScale = gl->glGetUniformLocation(p.program, "pointScale");
    const GLuint block = gl->glGetUniformBlockIndex(p.program, "Stage");
    if (block != GL_INVALID_INDEX) gl->glUniformBlockBinding(p.program, block, 0);
    return p;
}

// Every program's stages are compiled, and the general program, whose stages use all the others use, is
// linked, so a shader that does not build fails here; then no stage is kept.
void buildPrograms(GLPipeline& p, const ShaderSources& sources) {
    auto* gl = p.gl;
    p.sources = sources;
    p.vertex = head(-1, false) + sources.vertex + sources.math + sources.vertexMain;
    p.vertexLit = head(-1, false, "KESTROVE_LIT_VERTEX") + sources.vertex + sources.math + sources.vertexMain;
    p.vertexPoint =
        head(-1, false, "KESTROVE_POINT_VERTEX") + sources.vertex + sources.math + sources.vertexMain;
    for (const std::string* vertex : {&p.vertex, &p.vertexPoint}) // the lit one: in the general program
        gl->glDeleteShader(compile(gl, GL_VERTEX_SHADER, *vertex));
    for (size_t kind = 0; kind < DrawPlan::programCount; ++kind)
        for (bool occluded : {false, true})
            if (DrawPlan::exists(static_cast<DrawPlan::Program>(kind), occluded))
                gl->glDeleteShader(compile(gl, GL_FRAGMENT_SHADER,
                                           head(int(kind), occluded) + sources.fragment + sources.math +
                                               sources.fragmentMain));
    gl->glDeleteProgram(link(gl, p.vertexLit, sources, size_t(DrawPlan::Program::general), true).program);
    releaseCompiler();

    gl->glGenVertexArrays(1, &p.vao);
    gl->glGenBuffers(1, &p.indices);
    gl->glBindVertexArray(p.vao);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.indices);
    gl->glBindVertexArray(0);
    GLint texels = 0;
    gl->glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
    p.recordsLimit = std::max<size_t>(1, static_cast<size_t>(std::max(texels, 0)) / 6);
    p.recordsPerDraw = p.recordsLimit;
    GLfloat points[2] = {0, 0};
    gl->glGetFloatv(GL_POINT_SIZE_RANGE, points);
    p.pointLimit = std::isfinite(points[1]) ? std::max(points[1], 0.f) : 0.f;
    gl->glGenBuffers(1, &p.stage);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, p.stage);
    gl->glBufferData(GL_UNIFORM_BUFFER, sizeof(KestroveGPU::Stage), nullptr, GL_DYNAMIC_DRAW);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, 0);

    gl->glGenSamplers(1, &p.linear);
    gl->glGenSamplers(1, &p.mipmapped);
    for (GLuint s : {p.linear, p.mipmapped}) {
        gl->glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    gl->glSamplerParameteri(p.linear, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glSamplerParameteri(p.mipmapped, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
}

bool newPicture(QOpenGLFunctions_3_3_Core* gl, GLuint unit, int width, int height, GLuint& texture,
                GLuint& framebuffer); // below
GLuint newTexture(QOpenGLFunctions_3_3_Core* gl, int width, int height, const uint8_t* pixels,
                  int levels);                                                             // below
GLuint finishTexture(QOpenGLFunctions_3_3_Core* gl, GLuint name, int levels, bool filled); // below

// The blending and point state every frame draws its records with; the set-up warm-up draws with it too, as
// the rasteriser builds its code for the state it meets.
void useRecordState(QOpenGLFunctions_3_3_Core* gl) {
    gl->glEnable(GL_BLEND);
    gl->glEnable(GL_PROGRAM_POINT_SIZE); // the point programs' size, their coordinates from the top
    gl->glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_UPPER_LEFT);
    gl->glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace

KestroveGPU::Slot::~Slot() {
    if (!garbage_) return;
    garbage_->buffer(buffer_);
    garbage_->texture(recordTexture_);
    garbage_->texture(frost_);
    garbage_->texture(driftTexture_);
    garbage_->texture(occluderTexture_);
    garbage_->fence(available_);
}

bool KestroveGPU::Slot::busy() const {
    return available_ != nullptr;
}

KestroveGPU::KestroveGPU(SpriteBank& b, const ShaderSources& sources)
    : bank(b), garbage_(std::make_shared<GLGarbage>()) {
    make(sources);
    finish();
}

KestroveGPU::KestroveGPU(SpriteBank& b, Unfinished, const ShaderSources& sources)
    : bank(b), garbage_(std::make_shared<GLGarbage>()) {
    make(sources);
    if (software_) prepareSetup();
}

void KestroveGPU::make(const ShaderSources& sources) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) throw EngineFailure(noGL);
    offscreen_ = std::make_unique<QOffscreenSurface>();
    offscreen_->setFormat(surfaceFormat());
    offscreen_->create();
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(surfaceFormat());
    if (!context_->create() || !offscreen_->isValid()) throw EngineFailure(noGL);
    const QSurfaceFormat got = context_->format();
    if (got.renderableType() != QSurfaceFormat::OpenGL || got.version() < qMakePair(3, 3) ||
        !context_->makeCurrent(offscreen_.get()))
        throw EngineFailure(noGL);
    pipeline_ = std::make_unique<GLPipeline>();
    pipeline_->gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context_.get());
    if (!pipeline_->gl || !pipeline_->gl->initializeOpenGLFunctions()) throw EngineFailure(noGL);
    const auto* renderer = reinterpret_cast<const char*>(pipeline_->gl->glGetString(GL_RENDERER));
    software_ = isSoftware(renderer ? renderer : "");
    // The compiler's library ran its start-up code, all through its pages, as the driver loaded; the
    // builds to come read far fewer.
    if (software_) releaseCompilerCode();
    buildPrograms(*pipeline_, sources);
    GLint maxSize = 0;
    pipeline_->gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    maxTextureSize_ = maxSize;
    pipeline_->gl->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport_);
    cache_ = GroupCache(GroupCache::defaultBytes, std::min(maxSize, 4096));
}

void KestroveGPU::finish() {
    if (finished_) return;
    if (!makeCurrent(offscreen_.get())) throw EngineFailure(noGL);
    bank.finish(*this);
    finished_ = true;
    trimPending_ = true; // the programs built to check the shaders are gone
    lastCodeRelease_ = clock();
}

namespace {

// Textures of the kinds a frame binds at each unit, each with the sampler a frame gives it, for the set-up
// warm-up: the rasteriser builds a program for the state of every texture and sampler it reads (its format,
// its levels, whether its sides are powers of two).
struct StandIns {
    GLuint atlas = 0, mask = 0, backdrop = 0, sheet = 0, halfSheet = 0, drifts = 0, occluders = 0;
    GLuint recordBuffer = 0, records = 0, still = 0, stillFbo = 0, picture = 0, pictureFbo = 0;

    // The picture cache's pictures are as wide as a target rounded up to 256 pixels, and 256 pixels or
    // twice as many tall at first; `targetWidth` guesses a target's width.
    StandIns(QOpenGLFunctions_3_3_Core* gl, const GLPipeline& pipeline, int targetWidth) : gl(gl) {
        const std::vector<uint8_t> blank(8 * 8 * 4, 0);
        atlas =
            newTexture(gl, 2048, 6, nullptr, 1); // as wide as the sprite atlas, its height no power of two
        mask = newTexture(gl, 6, 6, blank.data(), 1);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 6, 6, 0, GL_RED, GL_UNSIGNED_BYTE, blank.data()); // frost
        backdrop = newTexture(gl, 6, 6, blank.data(), 1);
        // A sheet has sides that are not powers of two, and two levels, or its second one alone.
        sheet = finishTexture(gl, newTexture(gl, 6, 6, blank.data(), 2), 2, true);
        halfSheet = newTexture(gl, 6, 6, blank.data(), 1);
        const int cacheWidth = (targetWidth + 255) / 256 * 256;
        newPicture(gl, unitStill, 6, 6, still, stillFbo);
        newPicture(gl, unitCache, std::has_single_bit(unsigned(cacheWidth)) ? 8 : 6, 8, picture, pictureFbo);
        for (GLuint unit = 0; unit < unitDrifts; ++unit) {
            gl->glBindSampler(unit, unit < unitShared ? pipeline.linear : pipeline.mipmapped);
            gl->glActiveTexture(GL_TEXTURE0 + unit);
            gl->glBindTexture(GL_TEXTURE_2D, unit == unitMask         ? mask
                                             : unit == unitBackground ? backdrop
                                             : unit >= unitShared     ? sheet
                                                                      : atlas);
        }
        size_t capacity = 0; // the list textures at the sizes a first frame makes them
        fillDriftTexture(gl, unitDrifts, nullptr, 0, 1, drifts, capacity);
        capacity = 0;
        fillOccluderTexture(gl, unitOccluders, {}, SIZE_MAX, occluders, capacity);
        gl->glGenBuffers(1, &recordBuffer);
        gl->glBindBuffer(GL_ARRAY_BUFFER, recordBuffer);
        gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bufferTextureBytes(0)), nullptr, GL_STREAM_DRAW);
        bindListTexture(gl, unitRecords, GL_TEXTURE_BUFFER, records);
        gl->glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, recordBuffer);
        gl->glActiveTexture(GL_TEXTURE0);
    }
    ~StandIns() {
        for (GLuint unit = 0; unit < unitDrifts; ++unit) gl->glBindSampler(unit, 0);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (GLuint fbo : {stillFbo, pictureFbo})
            if (fbo) gl->glDeleteFramebuffers(1, &fbo);
        for (GLuint t : {atlas, mask, backdrop, sheet, halfSheet, drifts, occluders, records, still, picture})
            if (t) gl->glDeleteTextures(1, &t);
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl->glDeleteBuffers(1, &recordBuffer);
    }
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    // Binds `texture` at the unit the still drift's picture and the picture cache's atlas share.
    void bindPicture(GLuint texture) const {
        gl->glActiveTexture(GL_TEXTURE0 + unitCache);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glActiveTexture(GL_TEXTURE0);
    }
    void bindSheets(GLuint texture) const {
        for (GLuint unit = unitShared; unit < unitDrifts; ++unit) {
            gl->glActiveTexture(GL_TEXTURE0 + unit);
            gl->glBindTexture(GL_TEXTURE_2D, texture);
        }
        gl->glActiveTexture(GL_TEXTURE0);
    }

    QOpenGLFunctions_3_3_Core* gl;
};

} // namespace

void KestroveGPU::prepareSetup() {
    auto* gl = pipeline_->gl;
    {
        // The drawing state a frame draws with, into one pixel of the target, and of a kept picture for the
        // programs that draw into one; the records' buffers are empty.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const StandIns standIns(
            gl, *pipeline_,
            screen ? int(std::lround(screen->geometry().width() * screen->devicePixelRatio())) : 0);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl->glViewport(0, 0, 1, 1);
        useRecordState(gl);
        gl->glBindVertexArray(pipeline_->vao);
        auto draw = [&](const std::string& vertex, size_t kind, bool occluded, const char* define) {
            GLProgram p;
            try {
                p = link(gl, vertex, pipeline_->sources, kind, occluded, define);
            } catch (const EngineFailure&) {
                return; // reported when a frame wants it
            }
            const auto program = static_cast<DrawPlan::Program>(kind);
            const bool kept = program == DrawPlan::Program::shape || program == DrawPlan::Program::glow ||
                              program == DrawPlan::Program::wire || program == DrawPlan::Program::point;
            standIns.bindPicture(define ? standIns.still : standIns.picture);
            // Window tops are drawn into the picture cache too; the still drift is drawn into its picture
            // without its glints, and shown from it with them.
            std::vector<GLuint> targets{0};
            if (kept) targets.push_back(standIns.pictureFbo);
            if (define && std::string_view(define) == "KESTROVE_NO_GLINTS") targets = {standIns.stillFbo};
            // A sheet holds two levels, or its second one alone.
            const bool sheet = DrawPlan::samplesSheet(program);
            for (const GLuint texture : {standIns.sheet, standIns.halfSheet}) {
                if (sheet) standIns.bindSheets(texture);
                for (const GLuint fbo : targets) {
                    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
                    if (DrawPlan::drawsPoints(program))
                        gl->glDrawArrays(GL_POINTS, 0, 1);
                    else
                        gl->glDrawArrays(GL_TRIANGLES, 0, 3);
                }
                if (!sheet) break;
            }
            if (sheet) standIns.bindSheets(standIns.sheet);
            gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            gl->glDeleteProgram(p.program);
            gl->glFinish();
            releaseCompilerCode();
            returnFreeMemory(); // what its link held, before the next is linked
        };
        // Not the general program: it reads every unit, in states no set of stand-ins foretells, so what
        // a frame draws with it is built then whatever is built here. Its build is the largest of all.
        for (size_t kind = 0; kind < DrawPlan::programCount; ++kind)
            for (bool occluded : {false, true})
                if (DrawPlan::exists(static_cast<DrawPlan::Program>(kind), occluded) &&
                    static_cast<DrawPlan::Program>(kind) != DrawPlan::Program::general)
                    draw(pipeline_->vertexOf(kind), kind, occluded, nullptr);
        for (const char* still : {"KESTROVE_STILL", "KESTROVE_NO_GLINTS"})
            draw(pipeline_->vertex, size_t(DrawPlan::Program::drift), false, still);
        gl->glBindVertexArray(0);
        gl->glUseProgram(0);
        gl->glDisable(GL_BLEND);
    }
    // A clear of part of a picture (the picture cache clears each region it draws) is drawn as a quad by
    // a program of the driver's own.
    GLuint texture = 0, framebuffer = 0;
    if (newPicture(gl, 0, 2, 2, texture, framebuffer)) {
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(0, 0, 1, 1);
        gl->glClearColor(0, 0, 0, 0);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl->glDeleteFramebuffers(1, &framebuffer);
        gl->glDeleteTextures(1, &texture);
    }
    // A character sheet's second level is made by a blit, with a program of the driver's own that its disk
    // cache never holds: built here rather than as the first visitor comes in, beside its sheets.
    const std::vector<uint8_t> blank(6 * 6 * 4, 0);
    if (const GLuint sheet = upload(6, 6, blank.data(), 2)) gl->glDeleteTextures(1, &sheet);
    gl->glFinish();
    releaseCompiler();
    releaseCompilerCode();
    returnFreeMemory();
}

KestroveGPU::~KestroveGPU() {
    if (!context_ || !pipeline_ || !context_->makeCurrent(offscreen_.get())) return;
    collectGarbage();
    auto* gl = pipeline_->gl;
    for (StillDrift& still : stills_) dropStill(still);
    gl->glDeleteProgram(pipeline_->still.program);
    gl->glDeleteProgram(pipeline_->stillRender.program);
    for (const auto& pair : pipeline_->programs)
        for (const GLProgram& p : pair) gl->glDeleteProgram(p.program);
    gl->glDeleteVertexArrays(1, &pipeline_->vao);
    gl->glDeleteBuffers(1, &pipeline_->indices);
    gl->glDeleteBuffers(1, &pipeline_->stage);
    gl->glDeleteSamplers(1, &pipeline_->linear);
    gl->glDeleteSamplers(1, &pipeline_->mipmapped);
    if (atlasFbo_) gl->glDeleteFramebuffers(1, &atlasFbo_);
    if (atlas_) gl->glDeleteTextures(1, &atlas_);
    context_->doneCurrent();
}

QSurfaceFormat KestroveGPU::surfaceFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(3, 3);
    f.setProfile(QSurfaceFormat::CoreProfile);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setAlphaBufferSize(8);
    f.setDepthBufferSize(0);
    f.setStencilBufferSize(0);
    f.setSwapInterval(0);
    return f;
}

void KestroveGPU::prepareProcess() {
    setenv("LP_NUM_THREADS", "1", 0);
}

bool KestroveGPU::isSoftware(std::string_view renderer) {
    return renderer.find("llvmpipe") != std::string_view::npos ||
           renderer.find("softpipe") != std::string_view::npos ||
           renderer.find("swrast") != std::string_view::npos;
}

bool KestroveGPU::softwareRasteriser() {
    static const bool software = [] {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
        QOpenGLContext* const before = QOpenGLContext::currentContext();
        QSurface* const surface = before ? before->surface() : nullptr;
        QOffscreenSurface offscreen;
        offscreen.setFormat(surfaceFormat());
        offscreen.create();
        QOpenGLContext context;
        context.setFormat(surfaceFormat());
        bool soft = false;
        if (context.create() && offscreen.isValid() && context.makeCurrent(&offscreen)) {
            const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
            soft = isSoftware(name ? name : "");
            context.doneCurrent();
        }
        if (before && surface) before->makeCurrent(surface);
        return soft;
    }();
    return software;
}

bool KestroveGPU::makeCurrent(QSurface* surface) {
    if (QOpenGLContext::currentContext() == context_.get() && context_->surface() == surface) return true;
    return context_->makeCurrent(surface);
}

void KestroveGPU::collectGarbage() {
    std::vector<uint32_t> textures, buffers;
    std::vector<void*> fences;
    garbage_->take(textures, buffers, fences);
    auto* gl = pipeline_->gl;
    if (!textures.empty()) gl->glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    if (!buffers.empty()) gl->glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    for (void* f : fences) gl->glDeleteSync(static_cast<GLsync>(f));
}

bool KestroveGPU::submit(const Canvas& canvas, const Target& into, QWindow* drawable, Slot& slot, bool wait) {
    // 1. Nothing to draw into.
    if (!(canvas.size.width > 0) || !(canvas.size.height > 0) || !bank.texture) return false;
    if (!into.surface || into.width <= 0 || into.height <= 0) return false;
    if (slot.garbage_ && slot.garbage_ != garbage_) return false; // a slot of another renderer
    if (!makeCurrent(into.surface)) return false;
    auto* gl = pipeline_->gl;
    collectGarbage();

    // 2. The slot's fence: a busy slot is skipped, or waited on for at most a second.
    if (slot.available_) {
        auto fence = static_cast<GLsync>(slot.available_);
        const GLenum status =
            gl->glClientWaitSync(fence, wait ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, wait ? waitBound : 0);
        if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED) return false;
        gl->glDeleteSync(fence);
        slot.available_ = nullptr;
    }
    slot.garbage_ = garbage_;

    // 3. The plan: the records that can show, in runs, and the groups shown from their kept pictures.
    const GLuint fbo = into.framebuffer ? into.framebuffer : context_->defaultFramebufferObject();
    const size_t occluderCount = std::min(canvas.occluders.size(), Canvas::maxOccluders);
    const Float2 pixelsPerPoint{static_cast<float>(into.width / canvas.size.width),
                                static_cast<float>(into.height / canvas.size.height)};
    const GroupCache::Target where{
        into.surface,
        fbo,
        into.width,
        into.height,
        {static_cast<float>(canvas.size.width), static_cast<float>(canvas.size.height)}};
    const std::span<const Float4> occluders{canvas.occluders.data(), occluderCount};
    cache_.screen(canvas.commands, canvas.groups, occluders, where, known_);
    if (!makeAtlas()) {
        logLine("The renderer could not make its picture cache; groups are drawn directly.");
        cache_.disable();
        cache_.screen(canvas.commands, canvas.groups, occluders, where, known_);
    }
    plan_.pointLimit = pipeline_->pointLimit;
    plan_.listLimit = std::bit_floor(size_t(std::max(maxTextureSize_, 1)));
    plan_.build(canvas.commands, occluders, static_cast<float>(canvas.size.width),
                static_cast<float>(canvas.size.height), pixelsPerPoint, canvas.groups, known_);
    keepResident(canvas, pixelsPerPoint[0]);
    cache_.prepare(plan_, cacheFrame_);
    plan_.join(cacheFrame_.runs);
    stats_ = {};
    stats_.cached = cacheFrame_.cached;
    stats_.rendered = cacheFrame_.rendered;
    stats_.direct = cacheFrame_.direct;
    stats_.cachedPixels = cacheFrame_.pixels;
    stats_.cacheBytes = size_t(atlasW_) * size_t(atlasH_) * 4;
    stats_.pictures = cache_.entries();

    // 4. Instance buffer.
    const size_t count = std::max(canvas.commands.size(), plan_.records.size());
    const size_t n = count * sizeof(Instance);
    if (n > 0 && (!slot.buffer_ || slot.bufferBytes_ < n)) {
        if (!slot.buffer_) gl->glGenBuffers(1, &slot.buffer_);
        slot.bufferBytes_ = bufferTextureBytes(n);
        gl->glBindBuffer(GL_ARRAY_BUFFER, slot.buffer_);
        gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(slot.bufferBytes_), nullptr,
                         GL_STREAM_DRAW);
        if (!slot.recordTexture_) {
            gl->glGenTextures(1, &slot.recordTexture_);
            gl->glBindTexture(GL_TEXTURE_BUFFER, slot.recordTexture_);
            gl->glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, slot.buffer_);
        }
    }

    // 5. Frost texture, uploaded only when another mask buffer or a changed one arrives. A mask shorter than
    // its size says is not read.
    const bool hasMask =
        canvas.iceW > 0 && canvas.iceH > 0 && canvas.iceW <= maxTextureSize_ &&
        canvas.iceH <= maxTextureSize_ && canvas.ice &&
        canvas.ice->size() >= static_cast<size_t>(canvas.iceW) * static_cast<size_t>(canvas.iceH);
    if (hasMask) {
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (!slot.frost_ || slot.frostW_ != canvas.iceW || slot.frostH_ != canvas.iceH) {
            if (!slot.frost_) gl->glGenTextures(1, &slot.frost_);
            gl->glBindTexture(GL_TEXTURE_2D, slot.frost_);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, canvas.iceW, canvas.iceH, 0, GL_RED, GL_UNSIGNED_BYTE,
                             nullptr);
            slot.frostW_ = canvas.iceW;
            slot.frostH_ = canvas.iceH;
            slot.lastIce_.reset();
        }
        if (slot.lastIce_ != canvas.ice || slot.lastIceVersion_ != canvas.iceVersion) {
            gl->glBindTexture(GL_TEXTURE_2D, slot.frost_);
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, canvas.iceW, canvas.iceH, GL_RED, GL_UNSIGNED_BYTE,
                                canvas.ice->data());
            slot.lastIce_ = canvas.ice;
            slot.lastIceVersion_ = canvas.iceVersion;
            ++slot.frostUploads_;
        }
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    } else if (slot.frost_) {
        gl->glDeleteTextures(1, &slot.frost_);
        slot.frost_ = 0;
        slot.frostW_ = slot.frostH_ = 0;
        slot.lastIce_.reset();
    }

    // 6. The draw: the groups drawn into the atlas, then the frame, run by run.
    const uint64_t frame = ++pipeline_->frame;
    const DrawPlan::Run* stillRun = nullptr;
    StillDrift* still = stillDrift(canvas, into, fbo, frame, stillRun);
    if (!plan_.records.empty() && slot.buffer_) {
        // Enough indices for the records of one draw.
        const size_t perDraw = std::min(plan_.records.size(), pipeline_->recordsPerDraw);
        if (pipeline_->indexRecords < perDraw) {
            pipeline_->indexRecords = grown(perDraw, indexStep, indexStep);
            std::vector<GLuint> indices(pipeline_->indexRecords * 6);
            for (size_t r = 0; r < pipeline_->indexRecords; ++r) {
                const auto v = static_cast<GLuint>(4 * r);
                const GLuint quad[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
                std::copy(std::begin(quad), std::end(quad), indices.begin() + static_cast<long>(6 * r));
            }
            gl->glBindVertexArray(pipeline_->vao);
            gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                             static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                             GL_STATIC_DRAW);
        }
        gl->glBindVertexArray(pipeline_->vao);

        // Textures: the atlas stands in for whatever is absent or released.
        const bool atlasReady = bank.texture->resident();
        const GLuint atlas = bank.texture->name();
        auto nameOf = [atlas](const std::shared_ptr<Texture>& t) {
            return t && t->resident() ? t->name() : atlas;
        };
        // A sheet whose texture could not be restored is left out rather than drawn from the atlas.
        std::array<bool, unitDrifts> missing{};
        auto sheetOf = [&](const std::shared_ptr<Cast::Sheet>& s, int unit) {
            missing[size_t(unit)] = s && s->texture && !s->texture->resident();
            return s ? nameOf(s->texture) : atlas;
        };
        GLuint names[unitDrifts];
        std::fill(std::begin(names), std::end(names), atlas);
        names[unitMask] = slot.frost_ ? slot.frost_ : atlas;
        names[unitBackground] = nameOf(canvas.backdrop);
        if (const Cast* cast = canvas.cast) { // the sheets the canvas was drawn from
            names[unitShared] = sheetOf(cast->shared, unitShared);
            names[unitPet] = sheetOf(cast->pets.sheet, unitPet);
            names[unitYeti] = sheetOf(cast->yetis.sheet, unitYeti);
            names[unitPlow] = sheetOf(cast->plows.sheet, unitPlow);
            for (size_t h = 0; h < cast->heads.size(); ++h)
                names[unitHead0 + h] = sheetOf(cast->heads[h].sheet, unitHead0 + int(h));
        }
        for (GLuint unit = 0; unit < unitDrifts; ++unit) {
            gl->glActiveTexture(GL_TEXTURE0 + unit);
            gl->glBindTexture(GL_TEXTURE_2D, names[unit]);
            gl->glBindSampler(unit, unit < unitShared ? pipeline_->linear : pipeline_->mipmapped);
        }
        // The picture cache's atlas is bound for the runs that read it, after its pictures are drawn.
        gl->glActiveTexture(GL_TEXTURE0 + unitCache);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        gl->glBindSampler(unitCache, 0);

        // 7. The drifts' heights, and the records' occluder lists.
        fillDriftTexture(gl, unitDrifts, canvas.drifts.data(), canvas.drifts.size(), maxTextureSize_,
                         slot.driftTexture_, slot.driftBytes_);
        fillOccluderTexture(gl, unitOccluders, plan_.occluders, plan_.listLimit, slot.occluderTexture_,
                            slot.occluderBytes_);

        // 8. Stage; the factor goes to each program the frame uses.
        Stage stage;
        stage.size = {static_cast<float>(canvas.size.width), static_cast<float>(canvas.size.height)};
        stage.time = static_cast<float>(std::fmod(canvas.time, 3600.0));
        stage.columns = static_cast<float>(Canvas::driftColumns);
        stage.occluderCount = static_cast<uint32_t>(occluderCount);
        gl->glBindBuffer(GL_UNIFORM_BUFFER, pipeline_->stage);
        gl->glBufferData(GL_UNIFORM_BUFFER, sizeof(Stage), &stage, GL_DYNAMIC_DRAW);
        gl->glBindBufferBase(GL_UNIFORM_BUFFER, 0, pipeline_->stage);
        const float fx = static_cast<float>(2 / canvas.size.width),
                    fy = static_cast<float>(2 / canvas.size.height);
        const Viewport view = viewportFor(into.width, into.height);

        useRecordState(gl);
        gl->glActiveTexture(GL_TEXTURE0 + unitRecords);
        gl->glBindTexture(GL_TEXTURE_BUFFER, slot.recordTexture_);
        gl->glBindBuffer(GL_ARRAY_BUFFER, slot.buffer_);

        // The records drawn go up, in pieces a buffer texture can hold: each piece holds the records from
        // its start on, those of groups shown from their pictures left out.
        uploads_.clear();
        auto needs = [&](const DrawPlan::Run& r) { uploads_.push_back({r.first, r.first + r.count}); };
        for (const DrawPlan::Run& r : cacheFrame_.runs) needs(r);
        for (const GroupCache::Render& g : cacheFrame_.renders)
            for (uint32_t k = g.firstRun; k < g.firstRun + g.runCount; ++k) needs(plan_.runs[k]);
        std::sort(uploads_.begin(), uploads_.end());
        size_t merged = 0;
        for (const auto& u : uploads_) {
            if (merged > 0 && u.first <= uploads_[merged - 1].second)
                uploads_[merged - 1].second = std::max(uploads_[merged - 1].second, u.second);
            else
                uploads_[merged++] = u;
        }
        uploads_.resize(merged);
        size_t pieceStart = 0, pieceEnd = 0;
        auto upload = [&](size_t from) {
            pieceStart = from;
            pieceEnd = std::min(plan_.records.size(), from + perDraw);
            for (const auto& [lo, hi] : uploads_) {
                const size_t a = std::max<size_t>(lo, pieceStart), b = std::min<size_t>(hi, pieceEnd);
                if (a < b)
                    gl->glBufferSubData(
                        GL_ARRAY_BUFFER, static_cast<GLintptr>((a - pieceStart) * sizeof(Instance)),
                        static_cast<GLsizeiptr>((b - a) * sizeof(Instance)), plan_.records.data() + a);
            }
        };
        upload(0);

        shader::Reference ref{};
        GLuint bound = 0;
        auto draw = [&](const DrawPlan::Run& run) {
            // Without the atlas (it could not be restored) its sprites are left out.
            if (!atlasReady &&
                (DrawPlan::samplesAtlas(run.program) || run.program == DrawPlan::Program::general))
                return;
            const bool sheet = DrawPlan::samplesSheet(run.program);
            if (sheet && run.band >= 1 && run.band <= 9 && missing[size_t(unitShared + run.band - 1)]) return;
            const auto kind = static_cast<size_t>(run.program);
            auto& pair = pipeline_->programs[kind];
            const bool occluded = run.occluded || (sharesOccluded(run.program) && pair[1].program != 0);
            GLProgram& p = pair[occluded];
            if (!p.program && !pipeline_->broken[kind][occluded]) {
                try {
                    p = link(gl, pipeline_->vertexOf(kind), pipeline_->sources, kind, occluded);
                    bound = p.program; // linking left it in use
                    releaseCompiler();
                    trimPending_ = true;
                } catch (const EngineFailure&) {
                    pipeline_->broken[kind][occluded] = true;
                    logLine(noGL);
                }
                if (occluded && sharesOccluded(run.program) && p.program &&
                    pair[0].program) { // not drawn again
                    gl->glDeleteProgram(pair[0].program);
                    pair[0] = GLProgram{};
                }
            }
            if (!p.program) return; // its records are left out
            p.drawn = frameTime_;
            if (p.program != bound) {
                gl->glUseProgram(p.program);
                bound = p.program;
            }
            p.useFrame(gl, frame, fx, fy, view.guardX, view.guardY, pixelsPerPoint[0]);
            if (sheet && run.band != p.band) {
                p.band = run.band;
                gl->glUniform1i(p.sheet, unitShared + run.band - 1);
                gl->glUniform1f(p.sheetOrigin, ref.bandOrigin(run.band));
            }
            if (run.program == DrawPlan::Program::cached) { // its unit is shared with the still drift
                gl->glActiveTexture(GL_TEXTURE0 + unitCache);
                gl->glBindTexture(GL_TEXTURE_2D, atlas_);
            }
            const bool stillOne = still && stillRun && run.program == DrawPlan::Program::drift &&
                                  run.first == stillRun->first && run.count == stillRun->count;
            for (size_t from = run.first, to = size_t(run.first) + run.count; from < to;) {
                if (from < pieceStart || from >= pieceEnd) upload(from); // continues in the next piece
                const size_t upto = std::min(to, pieceEnd);
                auto elements = [&] {
                    if (DrawPlan::drawsPoints(run.program))
                        gl->glDrawArrays(GL_POINTS, static_cast<GLint>(from - pieceStart),
                                         static_cast<GLsizei>(upto - from));
                    else
                        gl->glDrawElements(
                            GL_TRIANGLES, static_cast<GLsizei>(6 * (upto - from)), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(6 * (from - pieceStart) * sizeof(GLuint)));
                    ++stats_.draws;
                };
                if (stillOne &&
                    drawStill(*still, fbo, into.width, into.height, p.program, fx, fy, view, frame, elements))
                    bound = pipeline_->still.program;
                else
                    elements();
                from = upto;
            }
        };

        // 9. The groups whose pictures changed, into the atlas at the target's pixel grid: each region
        // cleared, then its records drawn with the viewport put where the target's origin falls.
        if (!cacheFrame_.renders.empty()) {
            gl->glBindFramebuffer(GL_FRAMEBUFFER, atlasFbo_);
            gl->glEnable(GL_SCISSOR_TEST);
            gl->glClearColor(0, 0, 0, 0);
            for (const GroupCache::Render& g : cacheFrame_.renders) {
                gl->glScissor(g.region.x, g.region.y, g.region.width, g.region.height);
                gl->glClear(GL_COLOR_BUFFER_BIT);
                useViewport(g.originX, g.originY, into, view);
                for (uint32_t k = g.firstRun; k < g.firstRun + g.runCount; ++k) draw(plan_.runs[k]);
            }
            gl->glDisable(GL_SCISSOR_TEST);
        }
        // 10. The frame: cleared to transparent, then every run in painter's order.
        clearTarget(fbo, into);
        for (const DrawPlan::Run& run : cacheFrame_.runs) draw(run);
        gl->glBindVertexArray(0);
        gl->glActiveTexture(GL_TEXTURE0);
    } else {
        clearTarget(fbo, into);
    }

    // 11. Present and fence the slot; then what stayed idle goes out of memory.
    if (drawable) context_->swapBuffers(drawable);
    GLsync fence = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl->glFlush();
    releaseIdle();
    if (!fence) {
        gl->glFinish();
        return true;
    }
    slot.available_ = fence;

    // 12. Waiting: at most a second for the frame.
    if (!wait) return true;
    const GLenum status = gl->glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, waitBound);
    if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED) return false;
    gl->glDeleteSync(fence);
    slot.available_ = nullptr;
    return true;
}

KestroveGPU::Viewport KestroveGPU::viewportFor(int width, int height) const {
    // Twice the target's size, so that the target's share is a half and every vertex lands on the pixel it
    // lands on in the target's own viewport, to the bit; an odd side, or one past the driver's largest
    // viewport, keeps its own.
    auto margin = [](int side, int largest) {
        return side > 0 && side % 2 == 0 && 2 * side <= largest ? side / 2 : 0;
    };
    Viewport v;
    v.marginX = margin(width, maxViewport_[0]);
    v.marginY = margin(height, maxViewport_[1]);
    v.guardX = v.marginX > 0 ? 0.5f : 1.0f;
    v.guardY = v.marginY > 0 ? 0.5f : 1.0f;
    return v;
}

void KestroveGPU::useViewport(int originX, int originY, const Target& into, const Viewport& view) const {
    pipeline_->gl->glViewport(originX - view.marginX, originY - view.marginY, into.width + 2 * view.marginX,
                              into.height + 2 * view.marginY);
}

void KestroveGPU::clearTarget(uint32_t fbo, const Target& into) {
    auto* gl = pipeline_->gl;
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    useViewport(0, 0, into, viewportFor(into.width, into.height));
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glClearColor(0, 0, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

namespace {

// A texture of width x height pixels, one level, read texel for pixel, and a framebuffer drawing into it;
// false, with neither made, when GL cannot. The texture is made on texture unit `unit`, which is left with
// none bound. Its texels are stored in the order of a translucent window's (blue, green, red, alpha): the
// software rasteriser builds a program once more for each order of texels it draws into.
bool newPicture(QOpenGLFunctions_3_3_Core* gl, GLuint unit, int width, int height, GLuint& texture,
                GLuint& framebuffer) {
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    gl->glGenTextures(1, &texture);
    gl->glActiveTexture(GL_TEXTURE0 + unit);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool ok = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                    gl->glGetError() == GL_NO_ERROR;
    if (!ok) {
        gl->glDeleteFramebuffers(1, &framebuffer);
        gl->glDeleteTextures(1, &texture);
        framebuffer = texture = 0;
    }
    return ok;
}

} // namespace

bool KestroveGPU::makeAtlas() {
    const int w = cache_.atlasWidth(), h = cache_.atlasHeight();
    if (w == atlasW_ && h == atlasH_) return true;
    auto* gl = pipeline_->gl;
    if (atlasFbo_) gl->glDeleteFramebuffers(1, &atlasFbo_);
    if (atlas_) gl->glDeleteTextures(1, &atlas_);
    atlasFbo_ = atlas_ = 0;
    atlasW_ = atlasH_ = 0;
    trimPending_ = true;
    if (w <= 0 || h <= 0) return true;
    if (!newPicture(gl, 0, w, h, atlas_, atlasFbo_)) return false;
    atlasW_ = w;
    atlasH_ = h;
    return true;
}

KestroveGPU::StillDrift* KestroveGPU::stillDrift(const Canvas& canvas, const Target& into, uint32_t fbo,
                                                 uint64_t frame, const DrawPlan::Run*& run) {
    // Targets not drawn for a while let theirs go.
    std::erase_if(stills_, [&](StillDrift& s) {
        const bool gone = s.used + 1800 < frame;
        if (gone) dropStill(s);
        return gone;
    });
    run = nullptr;
    for (const DrawPlan::Run& r : plan_.runs)
        if (r.program == DrawPlan::Program::drift && !r.occluded && r.count == 1 &&
            plan_.records[r.first].uv[2] == 0) { // no lanes
            run = &r;
            break;
        }
    WordHash hash;
    if (run) {
        const Instance& record = plan_.records[run->first];
        const float first = record.uv[1];
        if (first >= 0 && first + Canvas::driftColumns <= float(canvas.drifts.size())) {
            static_assert(sizeof(Instance) % 8 == 0 && sizeof(Float2) == 8);
            hash.add(&record, sizeof record / 8);
            hash.add(canvas.drifts.data() + size_t(first), Canvas::driftColumns);
            hash.add(float(canvas.size.width));
            hash.add(float(canvas.size.height));
            hash.add(uint64_t(uint32_t(into.width)) << 32 | uint32_t(into.height));
        } else {
            run = nullptr;
        }
    }
    auto it = std::find_if(stills_.begin(), stills_.end(), [&](const StillDrift& s) {
        return s.surface == into.surface && s.framebuffer == fbo;
    });
    if (!run) {
        if (it != stills_.end()) {
            dropStill(*it);
            stills_.erase(it);
        }
        return nullptr;
    }
    if (it == stills_.end()) {
        stills_.push_back({});
        it = std::prev(stills_.end());
        it->surface = into.surface;
        it->framebuffer = fbo;
    }
    StillDrift& still = *it;
    still.used = frame;
    if (still.hash != hash.h) { // new or changed: drawn as it is until a frame repeats it
        still.hash = hash.h;
        still.drawn = false;
        return nullptr;
    }
    return &still;
}

bool KestroveGPU::drawStill(StillDrift& still, uint32_t target, int width, int height, uint32_t drift,
                            float fx, float fy, const Viewport& view, uint64_t frame,
                            const std::function<void()>& draw) {
    auto* gl = pipeline_->gl;
    GLProgram& p = pipeline_->still;
    GLProgram& r = pipeline_->stillRender;
    if (!p.program || !r.program) {
        if (pipeline_->stillBroken) return false;
        try {
            const auto kind = size_t(DrawPlan::Program::drift);
            if (!p.program)
                p = link(gl, pipeline_->vertex, pipeline_->sources, kind, false, "KESTROVE_STILL");
            if (!r.program)
                r = link(gl, pipeline_->vertex, pipeline_->sources, kind, false, "KESTROVE_NO_GLINTS");
            releaseCompiler();
            trimPending_ = true;
        } catch (const EngineFailure&) {
            pipeline_->stillBroken = true;
            gl->glUseProgram(drift);
            return false;
        }
    }
    gl->glActiveTexture(GL_TEXTURE0 + unitStill);
    if (!still.drawn) {
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        if (!still.texture || still.width != width || still.height != height) {
            dropStill(still);
            const bool made = newPicture(gl, unitStill, width, height, still.texture, still.fbo);
            gl->glBindFramebuffer(GL_FRAMEBUFFER, target);
            if (!made) {
                gl->glUseProgram(drift);
                return false;
            }
            still.width = width;
            still.height = height;
        }
        // The drift alone over transparent, without its glints.
        gl->glBindFramebuffer(GL_FRAMEBUFFER, still.fbo);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glUseProgram(r.program);
        r.useFrame(gl, frame, fx, fy, view.guardX, view.guardY, 1);
        draw();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, target);
        still.drawn = true;
        ++stillRenders_;
    }
    gl->glUseProgram(p.program);
    p.drawn = r.drawn = frameTime_; // the render is drawn again whenever the drift changes
    p.useFrame(gl, frame, fx, fy, view.guardX, view.guardY, 1);
    gl->glBindTexture(GL_TEXTURE_2D, still.texture);
    draw();
    return true;
}

void KestroveGPU::dropStill(StillDrift& still) {
    auto* gl = pipeline_->gl;
    if (still.fbo) gl->glDeleteFramebuffers(1, &still.fbo);
    if (still.texture) gl->glDeleteTextures(1, &still.texture);
    still.fbo = still.texture = 0;
    still.width = still.height = 0;
    still.drawn = false;
}

void KestroveGPU::limitPictureCache(size_t bytes) {
    cache_ = GroupCache(bytes, std::min(maxTextureSize_, 4096));
}

void KestroveGPU::limitRecordsPerDraw(size_t records) {
    pipeline_->recordsPerDraw = std::clamp<size_t>(records, 1, pipeline_->recordsLimit);
}

int KestroveGPU::linkedPrograms() const {
    int n = (pipeline_->still.program != 0) + (pipeline_->stillRender.program != 0);
    for (const auto& pair : pipeline_->programs)
        for (const GLProgram& p : pair) n += p.program != 0;
    return n;
}

int KestroveGPU::maxTextureSize() const {
    return maxTextureSize_;
}

std::shared_ptr<Texture> KestroveGPU::makeTexture(int width, int height, const uint8_t* pixels, int mipLevels,
                                                  std::string* error) {
    return makeTexture(width, height, pixels, mipLevels, Source{}, error);
}

std::shared_ptr<Texture> KestroveGPU::makeTexture(int width, int height, const uint8_t* pixels, int mipLevels,
                                                  Source source, std::string* error) {
    auto fail = [error]() -> std::shared_ptr<Texture> {
        if (error) *error = atlasFailure;
        return nullptr;
    };
    // The context lives on the main thread; textures are made there.
    if (QThread::currentThread() != context_->thread()) return fail();
    if (width <= 0 || height <= 0 || width > maxTextureSize_ || height > maxTextureSize_) return fail();
    const bool large = size_t(width) * size_t(height) * 4 >= releasableBytes;
    if (!pixels && !(source && large && software_ && finished_)) return fail();
    QSurface* keep = QOpenGLContext::currentContext() == context_.get() ? context_->surface() : nullptr;
    if (!makeCurrent(keep ? keep : offscreen_.get())) return fail();
    collectGarbage();
    int levels = 1;
    while (levels < mipLevels && std::max(width, height) >> levels > 0) ++levels;
    std::shared_ptr<Texture> texture;
    if (large && software_ && finished_) {
        // Kept as its source, or packed, until it is first drawn.
        texture = std::make_shared<Texture>(0, width, height, levels, garbage_);
        if (source)
            texture->source_ = std::move(source);
        else
            texture->packed_ = PackedPixels(pixels, size_t(width) * size_t(height));
    } else {
        const GLuint name = upload(width, height, pixels, levels);
        if (!name) return fail();
        texture = std::make_shared<Texture>(name, width, height, levels, garbage_);
    }
    texture->lastDrawn_ = clock();
    if (large) {
        if (software_ && source && !texture->source_) texture->source_ = std::move(source);
        std::erase_if(releasable_, [](const std::weak_ptr<Texture>& t) { return t.expired(); });
        releasable_.push_back(texture);
        trimPending_ = true; // the caller frees its pixels next
    }
    return texture;
}

namespace {

// A new texture bound on unit 0 with room for `levels` levels of width x height, its first level from
// `pixels` when given; GL errors before are cleared.
GLuint newTexture(QOpenGLFunctions_3_3_Core* gl, int width, int height, const uint8_t* pixels, int levels) {
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    gl->glGenTextures(1, &name);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, name);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return name;
}

// The bound texture `name` with its first level filled (when `filled`) and its other levels made from it;
// 0, with the texture gone, when it was not filled or GL failed.
GLuint finishTexture(QOpenGLFunctions_3_3_Core* gl, GLuint name, int levels, bool filled) {
    if (filled && levels > 1) gl->glGenerateMipmap(GL_TEXTURE_2D);
    if (!filled || gl->glGetError() != GL_NO_ERROR) {
        gl->glDeleteTextures(1, &name);
        return 0;
    }
    return name;
}

} // namespace

uint32_t KestroveGPU::upload(int width, int height, const uint8_t* pixels, int levels) {
    auto* gl = pipeline_->gl;
    return finishTexture(gl, newTexture(gl, width, height, pixels, levels), levels, true);
}

namespace {

// The 2 x 2 averages of rows `a` and `b` of 2 x `half` pixels into `half` pixels: across, then down, each
// rounded up (as the software rasteriser's linear filter does).
void halveRows(const uint8_t* a, const uint8_t* b, size_t half, uint8_t* out) {
    for (size_t x = 0; x < half * 4; ++x) {
        const size_t i = (x / 4) * 8 + x % 4;
        out[x] = uint8_t((((a[i] + a[i + 4] + 1) >> 1) + ((b[i] + b[i + 4] + 1) >> 1) + 1) >> 1);
    }
}

} // namespace

double KestroveGPU::clock() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void KestroveGPU::release(Texture& t) {
    if (!t.name_) return;
    auto* gl = pipeline_->gl;
    if (t.source_) {
        gl->glDeleteTextures(1, &t.name_);
        t.name_ = 0;
        t.reduced_ = false;
        trimPending_ = true;
        return;
    }
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    std::vector<uint8_t> pixels(size_t(t.width_) * size_t(t.height_) * 4);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, t.name_);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    if (gl->glGetError() != GL_NO_ERROR) return; // kept as it is
    t.packed_ = PackedPixels(pixels.data(), size_t(t.width_) * size_t(t.height_));
    gl->glDeleteTextures(1, &t.name_);
    t.name_ = 0;
    trimPending_ = true;
}

bool KestroveGPU::restore(Texture& t, bool full) {
    const bool reducible = t.source_ && t.mipLevels_ == 2;
    if (t.name_ && (!t.reduced_ || !full || !reducible)) return true;
    // Even sides halve into 2 x 2 averages as the rasteriser's mipmap generation makes the second level.
    const bool halve = reducible && !full && t.width_ % 2 == 0 && t.height_ % 2 == 0;
    GLuint name = 0;
    if (t.source_) {
        // The reduced one goes first, so that it is not held beside the whole texture.
        if (t.name_) pipeline_->gl->glDeleteTextures(1, &t.name_);
        t.name_ = 0;
        t.reduced_ = false;
        name = fromSource(t, halve);
    } else {
        std::vector<uint8_t> pixels(size_t(t.width_) * size_t(t.height_) * 4);
        t.packed_.unpack(pixels.data());
        name = upload(t.width_, t.height_, pixels.data(), t.mipLevels_);
    }
    trimPending_ = true;
    if (!name) return false;
    t.name_ = name;
    t.reduced_ = halve;
    t.packed_ = {};
    if (reducible && !full) reduce(t);
    return true;
}

uint32_t KestroveGPU::fromSource(Texture& t, bool halve) {
    auto* gl = pipeline_->gl;
    const int w = halve ? t.width_ / 2 : t.width_, h = halve ? t.height_ / 2 : t.height_;
    const int levels = halve ? 1 : t.mipLevels_;
    const GLuint name = newTexture(gl, w, h, nullptr, levels);
    // Rows go in as the source hands them on; halved, each even row waits for the odd one below it.
    const size_t row = size_t(t.width_) * 4;
    std::vector<uint8_t> even, halves;
    int next = 0;
    const bool made = t.source_([&](int first, int count, const uint8_t* pixels) {
        if (first != next || count <= 0 || count > t.height_ - first) {
            next = -1; // not the rows expected: the texture is not made
            return;
        }
        next = first + count;
        if (!halve) {
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, w, count, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            return;
        }
        halves.resize(size_t(count / 2 + 1) * size_t(w) * 4);
        int n = 0;
        for (int k = 0; k < count; ++k) {
            const uint8_t* r = pixels + size_t(k) * row;
            if ((first + k) % 2 == 0)
                even.assign(r, r + row);
            else
                halveRows(even.data(), r, size_t(w), halves.data() + size_t(n++) * size_t(w) * 4);
        }
        if (n > 0)
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first / 2, w, n, GL_RGBA, GL_UNSIGNED_BYTE,
                                halves.data());
    });
    return finishTexture(gl, name, levels, made && next == t.height_);
}

bool KestroveGPU::reduce(Texture& t) {
    if (!t.name_ || t.reduced_ || t.mipLevels_ != 2) return false;
    auto* gl = pipeline_->gl;
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    // The second level as the mipmap generation made it, so that what is drawn from it stays the same.
    const int w = std::max(1, t.width_ >> 1), h = std::max(1, t.height_ >> 1);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    gl->glFinish(); // the level may still be being made
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, t.name_);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    if (gl->glGetError() != GL_NO_ERROR) return false;
    const GLuint name = upload(w, h, pixels.data(), 1);
    if (!name) return false;
    gl->glDeleteTextures(1, &t.name_);
    t.name_ = name;
    t.reduced_ = true;
    trimPending_ = true;
    return true;
}

namespace {

// The sheet whose texture a sprite band samples (1 shared, 2 pet, 3 Yeti, 4 plow, 5 + s head sheet s).
const std::shared_ptr<Cast::Sheet>* sheetOfBand(const Cast& cast, int band) {
    switch (band) {
    case 1:
        return &cast.shared;
    case 2:
        return &cast.pets.sheet;
    case 3:
        return &cast.yetis.sheet;
    case 4:
        return &cast.plows.sheet;
    default:
        return band >= 5 && band <= 9 ? &cast.heads[size_t(band - 5)].sheet : nullptr;
    }
}

// The sheet bands (1 to 9) whose textures a record samples at their first level: fewer than two texels
// of the texture to a pixel along one of its sides at `pixelsPerPoint`, counting the rasteriser's level
// estimate, which may be lower by up to a factor of the square root of two for a rotated quad.
std::array<bool, 10> finelyDrawn(const std::vector<Instance>& records,
                                 const std::array<const std::shared_ptr<Texture>*, 10>& textures,
                                 double pixelsPerPoint) {
    std::array<bool, 10> fine{};
    shader::Reference ref{};
    const auto k = static_cast<float>(pixelsPerPoint > 0 ? pixelsPerPoint : 1);
    for (const Instance& r : records) {
        const float u0 = std::min(r.uv[0], r.uv[2]), u1 = std::max(r.uv[0], r.uv[2]);
        if (!(u0 >= 2)) continue; // another mode, or the atlas
        const int band = ref.sheetBand(u0), last = ref.sheetBand(u1);
        const Texture* t = textures[size_t(band)] ? textures[size_t(band)]->get() : nullptr;
        if (band != last) { // a sprite across bands: every band it reaches counts as finely drawn
            for (int b = band; b <= last && b < 10; ++b) fine[size_t(b)] = true;
            continue;
        }
        if (!t || fine[size_t(band)]) continue;
        const float bx = r.bottom[2] - r.bottom[0], by = r.bottom[3] - r.bottom[1];
        const float bottom = std::hypot(bx, by);
        const float width = std::max(bottom, std::hypot(r.top[2] - r.top[0], r.top[3] - r.top[1]));
        const float height = std::max(std::hypot(r.top[0] - r.bottom[0], r.top[1] - r.bottom[1]),
                                      std::hypot(r.top[2] - r.bottom[2], r.top[3] - r.bottom[3]));
        if (!(width > 0) || !(height > 0) || !(bottom > 0)) continue; // covers no pixel
        const float across = (u1 - u0) * float(t->width()) / (width * k);
        const float down = std::abs(r.uv[3] - r.uv[1]) * float(t->height()) / (height * k);
        const float turned = std::max(std::abs(bx), std::abs(by)) / bottom; // 1 square, 0.71 at 45°
        if (!(std::min(across, down) * turned >= 2)) fine[size_t(band)] = true;
    }
    return fine;
}

} // namespace

void KestroveGPU::keepResident(const Canvas& canvas, double pixelsPerPoint) {
    bool atlas = false, backdrop = false, every = false;
    std::array<bool, 10> bands{};
    for (const DrawPlan::Run& run : plan_.runs) {
        atlas |= DrawPlan::samplesAtlas(run.program);
        backdrop |= run.program == DrawPlan::Program::backdrop;
        every |= run.program == DrawPlan::Program::general;
        if (DrawPlan::samplesSheet(run.program) && run.band > 0 && run.band < 10)
            bands[size_t(run.band)] = true;
    }
    const double now = frameTime_ = clock();
    auto keep = [&](const std::shared_ptr<Texture>& t, bool full) {
        if (!t) return;
        t->lastDrawn_ = now;
        if (full) t->fineDrawn_ = now;
        restore(*t, full || now - t->fineDrawn_ < releaseAfter_);
    };
    if (atlas || every) keep(bank.texture, true);
    if (backdrop || every) keep(canvas.backdrop, true);
    if (!canvas.cast) return;
    // The textures of the sheets drawn, by band.
    std::array<const std::shared_ptr<Texture>*, 10> drawn{};
    for (int band = 1; band < 10; ++band)
        if (const auto* sheet = sheetOfBand(*canvas.cast, band);
            sheet && *sheet && (bands[size_t(band)] || every))
            drawn[size_t(band)] = &(*sheet)->texture;
    const std::array<bool, 10> fine =
        software_ ? finelyDrawn(plan_.records, drawn, pixelsPerPoint) : std::array<bool, 10>{};
    for (int band = 1; band < 10; ++band)
        if (drawn[size_t(band)]) keep(*drawn[size_t(band)], fine[size_t(band)]);
}

void KestroveGPU::releaseIdle() {
    // What this frame drew stays.
    const double now = frameTime_;
    if (trimPending_) changedAt_ = now;
    // A frame that made a program or a texture built what draws with it as it drew: the compiler's code it
    // read goes at once, so that it is not held through the next builds beside what they bring in.
    if (software_ && trimPending_) releaseCompilerCode();
    if (software_ && now - lastRelease_ >= std::min(1.0, releaseAfter_)) {
        lastRelease_ = now;
        for (const auto& weak : releasable_) {
            auto t = weak.lock();
            if (!t || !t->resident()) continue;
            if (t->lastDrawn_ < now - releaseAfter_)
                release(*t);
            else if (t->source_ && t->fineDrawn_ < now - releaseAfter_)
                reduce(*t);
        }
        std::erase_if(releasable_, [](const std::weak_ptr<Texture>& t) { return t.expired(); });
        auto drop = [&](GLProgram& p) {
            if (!p.program || p.drawn >= now - releaseAfter_) return;
            pipeline_->gl->glDeleteProgram(p.program);
            p = GLProgram{};
            trimPending_ = true;
        };
        for (auto& pair : pipeline_->programs)
            for (GLProgram& p : pair) drop(p);
        drop(pipeline_->still);
        drop(pipeline_->stillRender);
        // The rasteriser's shader compiler runs when a program or a drawing state is new, mostly in the
        // frames after a program or a texture was made or let go. The tens of megabytes of its code read
        // meanwhile go once that has settled, and at least as often as idle textures go.
        if (trimPending_) changedAt_ = now;
        const bool settled = changedAt_ > lastCodeRelease_ && now - changedAt_ >= codeSettles;
        if (settled || now - lastCodeRelease_ >= releaseAfter_) {
            lastCodeRelease_ = now;
            releaseCompilerCode();
        }
    }
    // Freed pixels and texture storage go back to the system rather than staying in the heap.
    if (trimPending_) returnFreeMemory();
    trimPending_ = false;
}

void KestroveGPU::setReleaseAfter(double seconds) {
    releaseAfter_ = seconds;
}

} // namespace kestrove
