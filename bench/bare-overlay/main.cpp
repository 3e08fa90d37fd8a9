// The floor of the whole program's cost: a translucent, click-through OpenGL overlay over the whole primary
// display that only clears to transparent and swaps, at 30 frames a second (or the rate given as the first
// argument), with the surface format and the rasteriser threads the program uses. Runs until ended.
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

#include "render/gpu/KestroveGPU.h"

int main(int argc, char** argv) {
    kestrove::KestroveGPU::prepareProcess();
    QGuiApplication app(argc, argv);
    const double fps = argc > 1 ? std::atof(argv[1]) : 30;
    if (!(fps > 0 && fps <= 240)) return 2;

    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.setFormat(kestrove::KestroveGPU::surfaceFormat());
    window.setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowStaysOnTopHint |
                    Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();

    QOpenGLContext context;
    context.setFormat(kestrove::KestroveGPU::surfaceFormat());
    if (!context.create()) return 1;

    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!window.isExposed() || !context.makeCurrent(&window)) return;
        QOpenGLFunctions* gl = context.functions();
        gl->glViewport(0, 0, window.width(), window.height());
        gl->glClearColor(0, 0, 0, 0);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        context.swapBuffers(&window);
    });
    tick.start(static_cast<int>(1000 / fps));
    return app.exec();
}
