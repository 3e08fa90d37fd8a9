// The kit sheet drawn through OpenGL (offscreen on an Xvfb display, QT_QUICK_BACKEND=rhi) matches the
// software scene graph the unit tests use, at a few probes.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>

#include "support/XSession.h"

namespace kestrove::testing {
namespace {

QImage render(const QString& out, bool gl, std::string* backend) {
    if (gl)
        ::setenv("QT_QUICK_BACKEND", "rhi", 1);
    else
        ::unsetenv("QT_QUICK_BACKEND");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto printed = XSession::run({KESTROVE_UI_REVIEW, "--out", out.toStdString(), "kit"});
    ::unsetenv("QT_QUICK_BACKEND");
    if (!printed) return {};
    const auto at = printed->find("backend: ");
    if (backend && at != std::string::npos)
        *backend = printed->substr(at + 9, printed->find('\n', at) - at - 9);
    return QImage(out + "/kit@1x.png");
}

TEST(KitOnGL, MatchesTheSoftwareSceneGraph) {
    XSession x;
    if (!x.start("1280x800x24", false)) GTEST_SKIP() << "no Xvfb";
    QTemporaryDir soft, gl;
    std::string softBackend, glBackend;
    const QImage a = render(soft.path(), false, &softBackend);
    const QImage b = render(gl.path(), true, &glBackend);
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_EQ(softBackend, "software");
    EXPECT_EQ(glBackend, "opengl");
    ASSERT_EQ(a.size(), b.size());
    // The primary button's fill, the panel, a slider's accent, the landscape and the night.
    for (QPoint p : {QPoint(30, 80), QPoint(600, 225), QPoint(470, 295), QPoint(80, 440), QPoint(380, 530)}) {
        const QColor s = a.pixelColor(p), g = b.pixelColor(p);
        SCOPED_TRACE(::testing::Message() << p.x() << "," << p.y());
        EXPECT_NEAR(s.red(), g.red(), 6);
        EXPECT_NEAR(s.green(), g.green(), 6);
        EXPECT_NEAR(s.blue(), g.blue(), 6);
    }
}

} // namespace
} // namespace kestrove::testing
