#pragma once
// A framebuffer whose texels are in a translucent window's order (blue, green, red, alpha), as the program's
// windows are: the software rasteriser takes paths of its own for some programs into such texels. For the
// benchmarks and the GL tests; made and freed in the context current at the time.
#include <QOpenGLFunctions>

namespace kestrove {

struct WindowTexels {
    GLuint texture = 0, framebuffer = 0;

    // Makes it, width x height, and leaves it bound as the framebuffer.
    void make(QOpenGLFunctions* gl, int width, int height) {
        gl->glGenTextures(1, &texture);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        gl->glGenFramebuffers(1, &framebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    void free(QOpenGLFunctions* gl) {
        gl->glDeleteFramebuffers(1, &framebuffer);
        gl->glDeleteTextures(1, &texture);
        texture = framebuffer = 0;
    }
};

} // namespace kestrove
