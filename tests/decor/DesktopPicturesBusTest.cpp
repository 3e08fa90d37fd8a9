// Xfce's desktop picture through a real xfconfd on a private session bus.
#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include "platform/pictures/XfconfPictures.h"

namespace kestrove {
namespace {

// Reads the setting back through a separate program, so the expectations do not rest on
// XfconfPictures' own reading. Only standard output is taken and the line break at its end is
// trimmed; a program that fails to start therefore yields an empty string.
std::string query(const std::string& property) {
    QProcess p;
    p.start("xfconf-query", {"-c", "xfce4-desktop", "-p", QString::fromStdString(property)});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
}

// `-n` lets xfconf-query create a property that does not exist yet, and creating one needs the
// type given with `-t`. The exit code is not looked at, so a failed write shows up in the
// expectation that follows.
void setQuery(const std::string& property, const char* type, const std::string& value) {
    QProcess p;
    p.start("xfconf-query", {"-c", "xfce4-desktop", "-p", QString::fromStdString(property), "-n", "-t", type,
                             "-s", QString::fromStdString(value)});
    p.waitForFinished(10000);
}

TEST(DesktopPicturesBusTest, XfconfKeepsAPicturePerMonitorAndWorkspace) {
    // The callbacks below capture these three by reference, so changing them later changes what
    // the display seems to report without building a new object.
    int workspace = 2;
    std::optional<int> count = 3;
    bool known = true;
    XfconfPictures xfce({[&](const std::string& id) -> std::optional<std::string> {
                             if (!known) return std::nullopt;
                             if (id == "A") return "Virtual-1";
                             if (id == "bad") return "../x";
                             return std::nullopt;
                         },
                         [&] { return workspace; }, [&] { return count; }});
    EXPECT_EQ(xfce.current("A", std::nullopt), std::nullopt);
    ASSERT_TRUE(xfce.set("A", std::nullopt, "/home/u/my beach.jpg",
                         {3, true, std::array<double, 4>{0.5, 0.25, 1, 1}}));
    EXPECT_EQ(xfce.current("A", std::nullopt), "/home/u/my beach.jpg");
    // Workspace 2 named outright and no workspace at all lead to the same entry, because the
    // callback answers 2 here.
    EXPECT_EQ(xfce.current("A", 2), "/home/u/my beach.jpg");
    const std::string base = "/backdrop/screen0/monitorVirtual-1/workspace2";
    EXPECT_EQ(query(base + "/last-image"), "/home/u/my beach.jpg");
    EXPECT_EQ(query(base + "/image-style"), "5");
    // The colour is kept as an array and printed over several lines, so only its green part, 0.25,
    // is searched for.
    EXPECT_NE(query(base + "/rgba1").find("0.25"), std::string::npos);
    // Another workspace has a picture of its own; unknown or unsafe outputs are refused.
    workspace = 0;
    EXPECT_EQ(xfce.current("A", std::nullopt), std::nullopt);
    EXPECT_FALSE(xfce.set("B", std::nullopt, "/x.jpg", {}));
    // "bad" does resolve, but to "../x", whose slash would change the property path; "B" resolves
    // to nothing.
    EXPECT_FALSE(xfce.set("bad", std::nullopt, "/x.jpg", {}));
    ASSERT_TRUE(xfce.set("A", 1, "/home/u/one.jpg", {}));
    EXPECT_EQ(query("/backdrop/screen0/monitorVirtual-1/workspace1/last-image"), "/home/u/one.jpg");

    // xfdesktop shows one workspace's picture everywhere unless told otherwise.
    using Workspaces = std::vector<DesktopPictures::Workspace>;
    EXPECT_EQ(xfce.workspaces("A"), (Workspaces{0}));
    setQuery("/backdrop/single-workspace-number", "int", "2");
    EXPECT_EQ(xfce.workspaces("A"), (Workspaces{2}));
    setQuery("/backdrop/single-workspace-mode", "bool", "false");
    // With single mode off the number 2 set above no longer counts, and the count of 3 gives
    // workspaces 0 to 2.
    EXPECT_EQ(xfce.workspaces("A"), (Workspaces{0, 1, 2}));
    count = std::nullopt;
    EXPECT_EQ(xfce.workspaces("A"), (Workspaces{0, 1, 2})) << "as last seen";

    // Once the display is gone the outputs and workspaces are the ones last seen.
    known = false;
    // While the display still answers, an output it does not know has no picture, even if its name
    // was known before. Only displayGone() makes the remembered "Virtual-1" count again.
    EXPECT_EQ(xfce.current("A", 1), std::nullopt);
    xfce.displayGone();
    EXPECT_EQ(xfce.current("A", 1), "/home/u/one.jpg");
    EXPECT_TRUE(xfce.set("A", 1, "/home/u/back.jpg", {}));
    EXPECT_EQ(query("/backdrop/screen0/monitorVirtual-1/workspace1/last-image"), "/home/u/back.jpg");
}

} // namespace
} // namespace kestrove

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
