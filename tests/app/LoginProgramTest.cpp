/*
 * Builds a throwaway directory with a build tree, an installed prefix and a file that cannot be
 * executed, then asks which program the autostart entry may name. The running program is
 * preferred, the given fallback comes next, and nothing is the answer when neither will do.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/SystemServices.h"

using namespace kestrove;

namespace {
// Creates an empty file and its parent directories. A failed ASSERT leaves just this helper, not
// the calling test.
void touch(const QString& path, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    if (executable) f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

// The autostart entry names an installed program, never one inside a build tree.
TEST(LoginProgram, NamesTheInstalledProgram) {
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/build/CMakeCache.txt");
    // The build tree has a share/kestrove directory too, so its mere presence must not make the
    // built program count as installed.
    QDir().mkpath(root + "/build/share/kestrove");
    touch(root + "/build/src/app/kestrove", true);
    touch(root + "/prefix/bin/kestrove", true);
    QDir().mkpath(root + "/prefix/share/kestrove");
    touch(root + "/other/bin/kestrove"); // not executable
    const std::string built = (root + "/build/src/app/kestrove").toStdString();
    const std::string installed = (root + "/prefix/bin/kestrove").toStdString();

    EXPECT_EQ(SystemServices::loginProgram(installed, "/usr/local/bin/kestrove"), installed) << "itself";
    EXPECT_EQ(SystemServices::loginProgram(built, installed), installed)
        << "the copy installed from the tree";
    // An empty, missing or non-executable fallback gives no program, and so does one inside the
    // build tree.
    EXPECT_EQ(SystemServices::loginProgram(built, ""), std::nullopt);
    EXPECT_EQ(SystemServices::loginProgram(built, (root + "/missing/kestrove").toStdString()), std::nullopt);
    EXPECT_EQ(SystemServices::loginProgram(built, (root + "/other/bin/kestrove").toStdString()),
              std::nullopt);
    EXPECT_EQ(SystemServices::loginProgram(built, built), std::nullopt);
}
