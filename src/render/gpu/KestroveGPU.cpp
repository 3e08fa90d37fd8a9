#include "render/gpu/KestroveGPU.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "render/Cast.h"
#include "render/gpu/EmbeddedShaders.h"
#include "render/gpu/GLGarbage.h"

namespace kestrove {
namespace {

constexpr const char* noGL = "Kestrove requires OpenGL 3.3 graphics.";
constexpr const char* atlasFailure = "Couldn’t allocate the artwork atlas.";
constexpr GLuint64 waitBound = 1'000'000'000; // one second, in nanoseconds

constexpr size_t instanceStart = 256 * 1024;
constexpr size_t instanceStep = 64 * 1024;
constexpr size_t driftStart = 16 * 1024;
constexpr size_t driftStep = 4 * 1024;

size_t grown(size_t need, size_t start, size_t step) {
    return std::max(start, (need + step - 1) / step * step);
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
};

} // namespace

// The GL objects shared by every slot: program, vertex array, samplers, the stage block.
class GLPipeline {
public:
    QOpenGLFunctions_3_3_Core* gl = nullptr;
    GLuint program = 0;
    GLuint vao = 0;
    GLuint linear = 0;
    GLuint mipmapped = 0;
    GLuint stage = 0;
    GLint factor = -1;
    GLint occluders = -1;
};

namespace {

GLuint compile(QOpenGLFunctions_3_3_Core* gl, GLenum type, const std::string& source) {
    GLuint shader = gl->glCreateShader(type);
    const char* text = source.c_str();
    gl->glShaderSource(shader, 1, &text, nullptr);
    gl->glCompileShader(shader);
    GLint ok = 0;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        gl->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
        gl->glGetShaderInfoLog(shader, length, nullptr, log.data());
        gl->glDeleteShader(shader);
        throw EngineFailure(log.c_str());
    }
    return shader;
}

void buildProgram(GLPipeline& p) {
    auto* gl = p.gl;
    const std::string head = "#version 330 core\n";
    const GLuint vs =
        compile(gl, GL_VERTEX_SHADER, head + shaders::vertex + shaders::math + shaders::vertexMain);
    GLuint fs = 0;
    try {
        fs =
            compile(gl, GL_FRAGMENT_SHADER, head + shaders::fragment + shaders::math + shaders::fragmentMain);
    } catch (...) {
        gl->glDeleteShader(vs);
        throw;
    }
    p.program = gl->glCreateProgram();
    gl->glAttachShader(p.program, vs);
    gl->glAttachShader(p.program, fs);
    gl->glLinkProgram(p.program);
    gl->glDeleteShader(vs);
    gl->glDeleteShader(fs);
    GLint ok = 0;
    gl->glGetProgramiv(p.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        gl->glGetProgramiv(p.program, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
        gl->glGetProgramInfoLog(p.program, length, nullptr, log.data());
        throw EngineFailure(log.c_str());
    }
    gl->glUseProgram(p.program);
    const std::pair<const char*, int> units[] = {
        {"sprites", unitSprites},       {"mask", unitMask},
        {"background", unitBackground}, {"sheetShared", unitShared},
        {"sheetPet", unitPet},          {"sheetYeti", unitYeti},
        {"sheetPlow", unitPlow},        {"sheetHead0", unitHead0},
        {"sheetHead1", unitHead0 + 1},  {"sheetHead2", unitHead0 + 2},
        {"sheetHead3", unitHead0 + 3},  {"sheetHead4", unitHead0 + 4},
        {"drifts", unitDrifts},
    };
    for (const auto& [name, unit] : units) gl->glUniform1i(gl->glGetUniformLocation(p.program, name), unit);
    p.factor = gl->glGetUniformLocation(p.program, "factor");
    p.occluders = gl->glGetUniformLocation(p.program, "occluders");
    const GLuint block = gl->glGetUniformBlockIndex(p.program, "Stage");
    if (block != GL_INVALID_INDEX) gl->glUniformBlockBinding(p.program, block, 0);

    gl->glGenVertexArrays(1, &p.vao);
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

} // namespace

KestroveGPU::Slot::~Slot() {
    if (!garbage_) return;
    garbage_->buffer(buffer_);
    garbage_->buffer(drifts_);
    garbage_->texture(frost_);
    garbage_->texture(driftTexture_);
    garbage_->fence(available_);
}

bool KestroveGPU::Slot::busy() const {
    return available_ != nullptr;
}

KestroveGPU::KestroveGPU(SpriteBank& b) : bank(b), garbage_(std::make_shared<GLGarbage>()) {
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
    buildProgram(*pipeline_);
    GLint maxSize = 0;
    pipeline_->gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    maxTextureSize_ = maxSize;
    bank.finish(*this);
}

KestroveGPU::~KestroveGPU() {
    if (!context_ || !pipeline_ || !context_->makeCurrent(offscreen_.get())) return;
    collectGarbage();
    auto* gl = pipeline_->gl;
    gl->glDeleteProgram(pipeline_->program);
    gl->glDeleteVertexArrays(1, &pipeline_->vao);
    gl->glDeleteBuffers(1, &pipeline_->stage);
    gl->glDeleteSamplers(1, &pipeline_->linear);
    gl->glDeleteSamplers(1, &pipeline_->mipmapped);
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

    // 3. Instance buffer.
    const size_t count = canvas.commands.size();
    const size_t n = count * sizeof(Instance);
    if (n > 0 && (!slot.buffer_ || slot.bufferBytes_ < n)) {
        if (!slot.buffer_) gl->glGenBuffers(1, &slot.buffer_);
        slot.bufferBytes_ = grown(n, instanceStart, instanceStep);
        gl->glBindBuffer(GL_ARRAY_BUFFER, slot.buffer_);
        gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(slot.bufferBytes_), nullptr,
                         GL_STREAM_DRAW);
    }

    // 4. Frost texture, uploaded only when another mask buffer or a changed one arrives. A mask shorter than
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

    // 5, 6. The pass: clear to transparent.
    const GLuint fbo = into.framebuffer ? into.framebuffer : context_->defaultFramebufferObject();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl->glViewport(0, 0, into.width, into.height);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glClearColor(0, 0, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT);

    // 7. The draw.
    if (n > 0 && slot.buffer_) {
        gl->glBindBuffer(GL_ARRAY_BUFFER, slot.buffer_);
        gl->glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n), canvas.commands.data());
        gl->glUseProgram(pipeline_->program);
        gl->glBindVertexArray(pipeline_->vao);
        const GLsizei stride = sizeof(Instance);
        const std::pair<int, size_t> attributes[] = {
            {4, offsetof(Instance, bottom)}, {4, offsetof(Instance, top)},    {4, offsetof(Instance, uv)},
            {4, offsetof(Instance, color0)}, {4, offsetof(Instance, color1)}, {2, offsetof(Instance, clipX)},
        };
        for (GLuint i = 0; i < 6; ++i) {
            gl->glEnableVertexAttribArray(i);
            gl->glVertexAttribPointer(i, attributes[i].first, GL_FLOAT, GL_FALSE, stride,
                                      reinterpret_cast<const void*>(attributes[i].second));
            gl->glVertexAttribDivisor(i, 1);
        }
        gl->glUniform2f(pipeline_->factor, static_cast<float>(2 / canvas.size.width),
                        static_cast<float>(2 / canvas.size.height));

        // Textures: the atlas stands in for whatever is absent.
        const GLuint atlas = bank.texture->name();
        auto nameOf = [atlas](const std::shared_ptr<Texture>& t) { return t ? t->name() : atlas; };
        auto sheetOf = [&](const std::shared_ptr<Cast::Sheet>& s) { return s ? nameOf(s->texture) : atlas; };
        GLuint names[unitDrifts];
        std::fill(std::begin(names), std::end(names), atlas);
        names[unitMask] = slot.frost_ ? slot.frost_ : atlas;
        names[unitBackground] = nameOf(canvas.backdrop);
        if (const Cast* cast = canvas.cast) { // the sheets the canvas was drawn from
            names[unitShared] = sheetOf(cast->shared);
            names[unitPet] = sheetOf(cast->pets.sheet);
            names[unitYeti] = sheetOf(cast->yetis.sheet);
            names[unitPlow] = sheetOf(cast->plows.sheet);
            for (size_t h = 0; h < cast->heads.size(); ++h)
                names[unitHead0 + h] = sheetOf(cast->heads[h].sheet);
        }
        for (GLuint unit = 0; unit < unitDrifts; ++unit) {
            gl->glActiveTexture(GL_TEXTURE0 + unit);
            gl->glBindTexture(GL_TEXTURE_2D, names[unit]);
            gl->glBindSampler(unit, unit < unitShared ? pipeline_->linear : pipeline_->mipmapped);
        }

        // 8. Drift buffer.
        const size_t m = std::max<size_t>(canvas.drifts.size(), 1) * sizeof(Float2);
        if (!slot.drifts_ || slot.driftBytes_ < m) {
            if (!slot.drifts_) gl->glGenBuffers(1, &slot.drifts_);
            slot.driftBytes_ = grown(m, driftStart, driftStep);
            gl->glBindBuffer(GL_TEXTURE_BUFFER, slot.drifts_);
            gl->glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(slot.driftBytes_), nullptr,
                             GL_STREAM_DRAW);
            if (!slot.driftTexture_) gl->glGenTextures(1, &slot.driftTexture_);
            gl->glBindTexture(GL_TEXTURE_BUFFER, slot.driftTexture_);
            gl->glTexBuffer(GL_TEXTURE_BUFFER, GL_RG32F, slot.drifts_);
        }
        gl->glBindBuffer(GL_TEXTURE_BUFFER, slot.drifts_);
        if (!canvas.drifts.empty())
            gl->glBufferSubData(GL_TEXTURE_BUFFER, 0,
                                static_cast<GLsizeiptr>(canvas.drifts.size() * sizeof(Float2)),
                                canvas.drifts.data());
        gl->glActiveTexture(GL_TEXTURE0 + unitDrifts);
        gl->glBindTexture(GL_TEXTURE_BUFFER, slot.driftTexture_);

        // 9. Stage and occluders.
        const size_t occluderCount = std::min(canvas.occluders.size(), Canvas::maxOccluders);
        Stage stage;
        stage.size = {static_cast<float>(canvas.size.width), static_cast<float>(canvas.size.height)};
        stage.time = static_cast<float>(std::fmod(canvas.time, 3600.0));
        stage.columns = static_cast<float>(Canvas::driftColumns);
        stage.occluderCount = static_cast<uint32_t>(occluderCount);
        gl->glBindBuffer(GL_UNIFORM_BUFFER, pipeline_->stage);
        gl->glBufferData(GL_UNIFORM_BUFFER, sizeof(Stage), &stage, GL_DYNAMIC_DRAW);
        gl->glBindBufferBase(GL_UNIFORM_BUFFER, 0, pipeline_->stage);
        static const Float4 zero{0, 0, 0, 0};
        gl->glUniform4fv(pipeline_->occluders, occluderCount ? static_cast<GLsizei>(occluderCount) : 1,
                         occluderCount ? canvas.occluders.data()->data() : zero.data());

        gl->glEnable(GL_BLEND);
        gl->glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl->glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(count));
        gl->glBindVertexArray(0);
        gl->glActiveTexture(GL_TEXTURE0);
    }

    // 10. Present and fence the slot.
    if (drawable) context_->swapBuffers(drawable);
    GLsync fence = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl->glFlush();
    if (!fence) {
        gl->glFinish();
        return true;
    }
    slot.available_ = fence;

    // 11. Waiting: at most a second for the frame.
    if (!wait) return true;
    const GLenum status = gl->glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, waitBound);
    if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED) return false;
    gl->glDeleteSync(fence);
    slot.available_ = nullptr;
    return true;
}

int KestroveGPU::maxTextureSize() const {
    return maxTextureSize_;
}

std::shared_ptr<Texture> KestroveGPU::makeTexture(int width, int height, const uint8_t* pixels, int mipLevels,
                                                  std::string* error) {
    auto fail = [error]() -> std::shared_ptr<Texture> {
        if (error) *error = atlasFailure;
        return nullptr;
    };
    // The context lives on the main thread; textures are made there.
    if (QThread::currentThread() != context_->thread()) return fail();
    if (width <= 0 || height <= 0 || width > maxTextureSize_ || height > maxTextureSize_ || !pixels)
        return fail();
    QSurface* keep = QOpenGLContext::currentContext() == context_.get() ? context_->surface() : nullptr;
    if (!makeCurrent(keep ? keep : offscreen_.get())) return fail();
    auto* gl = pipeline_->gl;
    collectGarbage();
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    int levels = 1;
    while (levels < mipLevels && std::max(width, height) >> levels > 0) ++levels;
    GLuint name = 0;
    gl->glGenTextures(1, &name);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, name);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (levels > 1) gl->glGenerateMipmap(GL_TEXTURE_2D);
    if (gl->glGetError() != GL_NO_ERROR) {
        gl->glDeleteTextures(1, &name);
        return fail();
    }
    return std::make_shared<Texture>(name, width, height, levels, garbage_);
}

} // namespace kestrove
