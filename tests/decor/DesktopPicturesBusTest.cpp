// Xfce's desktop picture through a real xfconfd on a private session bus.
#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include "platform/pictures/XfconfPictures.h"

namespace kestrove {
namespace {

std::string query(const std::string& property) {
    QProcess p;
    p.start("xfconf-query", {"-c", "xfce4-desktop", "-p", QString::fromStdString(property)});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
}

TEST(DesktopPicturesBusTest, XfconfKeepsAPicturePerMonitorAndWorkspace) {
    int workspace = 2;
    XfconfPictures xfce({[](const std::string& id) -> std::optional<std::string> {
                             if (id == "A") return "Virtual-1";
                             if (id == "bad") return "../x";
                             return std::nullopt;
                         },
                         [&] { return workspace; }});
    EXPECT_EQ(xfce.current("A"), std::nullopt);
    ASSERT_TRUE(xfce.set("A", "/home/u/my beach.jpg", {3, true, std::array<double, 4>{0.5, 0.25, 1, 1}}));
    EXPECT_EQ(xfce.current("A"), "/home/u/my beach.jpg");
    const std::string base = "/backdrop/screen0/monitorVirtual-1/workspace2";
    EXPECT_EQ(query(base + "/last-image"), "/home/u/my beach.jpg");
    EXPECT_EQ(query(base + "/image-style"), "5");
    EXPECT_NE(query(base + "/rgba1").find("0.25"), std::string::npos);
    // Another workspace has a picture of its own; unknown or unsafe outputs are refused.
    workspace = 0;
    EXPECT_EQ(xfce.current("A"), std::nullopt);
    EXPECT_FALSE(xfce.set("B", "/x.jpg", {}));
    EXPECT_FALSE(xfce.set("bad", "/x.jpg", {}));
}

} // namespace
} // namespace kestrove

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
