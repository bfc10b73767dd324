// The conventions every command keeps: --version, --help on standard output with status 0,
// and a split that fills a folder it has to make, recording full paths.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "cli/CliTestSupport.h"
#include "platform/FileSystem.h"
#include "split/package/Md5Digest.h"
#include "support/TestImages.h"

namespace {
std::string XmlText(const std::string& xml, const std::string& tag) {
    const size_t a = xml.find("<" + tag + ">"), b = xml.find("</" + tag + ">");
    if (a == std::string::npos || b == std::string::npos) return "<missing>";
    return xml.substr(a + tag.size() + 2, b - a - tag.size() - 2);
}
}  // namespace

TEST(CliConventions, VersionOfBothPrograms) {
    const CliResult r = RunCli("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("tessaril-cli ") + TESSARIL_VERSION + "\n");
    EXPECT_STREQ(TESSARIL_VERSION, "3.0.0");
#ifdef TESSARIL_APP_PATH
    // The desktop program answers without a display.
    TempDir dir;
    const std::string out = dir.File("out");
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + ShellQuote(TESSARIL_APP_PATH);
    const std::pair<const char*, const char*> cases[] = {{" --version", "tessaril 3.0.0\n"},
                                                         {" --help", "usage: tessaril"}};
    for (const auto& [option, starts] : cases) {
        const int raw = std::system((cmd + option + " >" + ShellQuote(out) + " 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << option;
        EXPECT_EQ(WEXITSTATUS(raw), 0) << option;
        const std::string text = ReadFileBytes(out);
        EXPECT_EQ(text.find(starts), 0u) << option << ": " << text;
    }
#endif
}

TEST(CliConventions, HelpOfEveryCommandGoesToStandardOutput) {
    for (const std::string command :
         {"info", "gcp", "points", "compute", "split", "verify", "extract", "sample", "serve"}) {
        for (const char* option : {" --help", " -h", " IMAGE --help"}) {
            const CliResult r = RunCli(command + option);
            EXPECT_EQ(r.status, 0) << command << option << "\n" << r.err;
            EXPECT_EQ(r.out.find("usage: tessaril-cli " + command), 0u) << command << option;
            EXPECT_EQ(r.err, "") << command << option;
        }
    }
    const CliResult all = RunCli("--help");
    EXPECT_EQ(all.status, 0);
    EXPECT_NE(all.out.find("verify FOLDER"), std::string::npos) << all.out;
    // Without any command it is a wrong command line.
    EXPECT_EQ(RunCli("").status, 2);
}

// Run from another working directory with relative paths and a folder two levels from
// existing: the folder is made and the configuration names full paths, so that its digest
// and a later resume do not depend on where the command ran.
TEST(CliConventions, SplitMakesItsFolderAndRecordsFullPaths) {
    TempDir dir;
    CreateOneDirectory(dir.File("work"));
    const ImageRecipe recipe =
        Georeferenced(MakeRecipe(300, 200, 3), {500000, 1, 0, 4000000, 0, -1});
    ASSERT_TRUE(WriteTestImage(dir.File("work/图.tif"), "GTiff", recipe));

    const std::string cmd = "cd " + ShellQuote(dir.File("work")) + " && " +
                            ShellQuote(TESSARIL_CLI_PATH) +
                            " split ./图.tif ../out/new/ >/dev/null 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 0);

    const std::string xml = ReadFileBytes(dir.File("out/new/图/图.xml"));
    ASSERT_FALSE(xml.empty());
    const std::string source = dir.File("work/图.tif");
    EXPECT_EQ(XmlText(xml, "SrcFilePath"), source);
    EXPECT_EQ(XmlText(xml, "DesFilePath"), dir.File("out/new/图/图"));
    CMd5Digest md5;
    md5.Compute(source);
    EXPECT_EQ(XmlText(xml, "MD5"), md5.Result());
    EXPECT_NE(xml.find("<SpliteResult>1<"), std::string::npos);

    // A folder that cannot be made (its parent is a file) is refused before anything is cut.
    const CliResult r =
        RunCli("--lang en split " + ShellQuote(source) + " " + ShellQuote(source + "/sub"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The path is invalid"), std::string::npos) << r.err;
}
