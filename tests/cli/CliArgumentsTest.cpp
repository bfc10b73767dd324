// The command line every command shares: one parser that names an unknown option and its
// command, "--name=value" as "--name value", "--" before a name that looks like an option,
// --json read back as JSON, --quiet, and errors about files and folders that end with the
// system's reason.
#include <cpl_json.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <set>

#include "cli/CliSplitFixture.h"
#include "cli/CliTestSupport.h"
#include "platform/FileSystem.h"
#include "support/TestImages.h"

namespace {
// Shell-quotes each argument, so that paths holding spaces, leading dashes or the Chinese file
// name reach RunCli's command line as one word.
std::string Q(const std::string& s) { return ShellQuote(s); }

CPLJSONObject ParseJson(const std::string& text) {
    CPLJSONDocument doc;
    // EXPECT rather than ASSERT: a parse failure is recorded with the text, and the root is still
    // returned so the test goes on.
    EXPECT_TRUE(doc.LoadMemory(text)) << text;
    return doc.GetRoot();
}

// A 400 x 300 GeoTIFF without georeferencing, with three control points in its correction
// file.
struct PointsImage {
    // dir is declared before image, so the TempDir already exists when image's initializer calls
    // dir.File.
    TempDir dir;
    std::string image = dir.File("地图.tif");
    PointsImage() {
        EXPECT_TRUE(WriteTestImage(image, "GTiff", MakeRecipe(400, 300, 1)));
        // Each --add takes five values: name, pixel x, pixel y, north, east (list[2] reads back y
        // 290, north 3999460.25, east 500380). The first uses the "--add=name" form, with the
        // other four values as the following words.
        EXPECT_EQ(RunCli("points " + Q(image) +
                         " --add=北角 10 20 4000000 500000 --add B 390 20 "
                         "4000000 500760 --add C 200 290 3999460.25 500380")
                      .status,
                  0);
    }
};
}  // namespace

// Each bad argument must exit with status 2, name the command in front of the message and print
// the usage line. An option before the command gets a message without a command name.
TEST(CliArguments, UnknownOptionIsNamedWithItsCommand) {
    PointsImage f;
    const std::string img = Q(f.image);
    const std::string dir = Q(f.dir.path());
    struct Case {
        std::string args;
        const char* says;
    } cases[] = {
        {"info " + img + " --jsn", "tessaril-cli info: unknown option --jsn"},
        {"gcp " + img + " " + dir + " --fast", "tessaril-cli gcp: unknown option --fast"},
        {"points " + img + " --remove 1", "tessaril-cli points: unknown option --remove"},
        {"points " + img + " --bogus=1", "tessaril-cli points: unknown option --bogus"},
        {"points " + img + " --append=yes --import x.csv",
         "tessaril-cli points: option --append takes no value"},
        {"points " + img + " --import", "tessaril-cli points: option --import needs a value"},
        {"points " + img + " --add A 1 2", "tessaril-cli points: option --add needs 5 values"},
        {"compute " + img + " -q", "tessaril-cli compute: unknown option -q"},
        {"split " + img + " " + dir + " --fast", "tessaril-cli split: unknown option --fast"},
        {"verify " + dir + " --deep", "tessaril-cli verify: unknown option --deep"},
        {"extract " + dir + " --level 0 --tile 1 out",
         "tessaril-cli extract: unknown option --tile"},
        {"sample " + Q(f.dir.File("s.tif")) + " --big",
         "tessaril-cli sample: unknown option --big"},
        {"--bogus info " + img, "tessaril-cli: unknown option --bogus"},
    };
    for (const Case& c : cases) {
        // --lang en makes the messages English, so the expected texts match.
        const CliResult r = RunCli("--lang en " + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find("usage: tessaril-cli"), std::string::npos) << c.args << "\n" << r.err;
    }
}

TEST(CliArguments, ValuesAfterAnEqualsSignAndWordsAfterTheEnd) {
    PointsImage f;
    const std::string csv = f.dir.File("p.csv");
    CliResult r = RunCli("points " + Q(f.image) + " --export=" + Q(csv));
    ASSERT_EQ(r.status, 0) << r.err;
    // An option placed before the image is still taken; deleting point 2 leaves 2 of the 3 points.
    r = RunCli("points --delete=2 " + Q(f.image));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("control points: 2"), std::string::npos) << r.out;
    r = RunCli("points " + Q(f.image) + " --import=" + Q(csv));
    ASSERT_EQ(r.status, 0) << r.err;
    // After importing the 3-point export the count is 3, not 5.
    EXPECT_NE(r.out.find("control points: 3"), std::string::npos) << r.out;

    // An image whose name begins with dashes is reached after "--".
    const std::string odd = f.dir.File("--odd.tif");
    ASSERT_TRUE(WriteTestImage(odd, "GTiff", MakeRecipe(8, 8, 1)));
    r = RunCli("info --json -- " + Q(odd));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ParseJson(r.out).GetInteger("width"), 8);
    // After "--" even "--help" is a name.
    r = RunCli("--lang en info -- --help");
    // Status 1 with nothing on standard output: "--help" was opened as an image path, not read as
    // the help option.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no such file: --help: "), std::string::npos) << r.err;
}

TEST(CliArguments, JsonOutputReadsBack) {
    PointsImage f;
    CliResult r = RunCli("points " + Q(f.image) + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    CPLJSONObject points = ParseJson(r.out);
    EXPECT_EQ(points.GetString("type"), "CONTROLPOINT");
    // The correction file sits beside the image, named image + ".GCL".
    EXPECT_EQ(points.GetString("correctionFile"), f.image + ".GCL");
    CPLJSONArray list = points.GetArray("points");
    ASSERT_EQ(list.Size(), 3);
    EXPECT_EQ(list[0].GetString("name"), "北角");
    EXPECT_EQ(list[2].GetInteger("pixelY"), 290);
    EXPECT_DOUBLE_EQ(list[2].GetDouble("north"), 3999460.25);
    EXPECT_DOUBLE_EQ(list[2].GetDouble("east"), 500380);
    EXPECT_TRUE(list[1].GetBool("used"));

    // A change reports on standard error, so that standard output stays one JSON object.
    r = RunCli("--lang en points " + Q(f.image) + " --delete 1 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ParseJson(r.out).GetArray("points").Size(), 2);

    r = RunCli("info " + Q(f.image) + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    CPLJSONObject info = ParseJson(r.out);
    // info sees the deletion done above (2 points). ownGeoTransform is false for this image, yet
    // geoTransform still has six entries.
    EXPECT_EQ(info.GetInteger("width"), 400);
    EXPECT_EQ(info.GetInteger("height"), 300);
    EXPECT_EQ(info.GetInteger("bands"), 1);
    EXPECT_EQ(info.GetArray("geoTransform").Size(), 6);
    EXPECT_FALSE(info.GetBool("ownGeoTransform"));
    EXPECT_EQ(info.GetObj("correction").GetString("type"), "CONTROLPOINT");
    EXPECT_EQ(info.GetObj("correction").GetArray("points").Size(), 2);
    EXPECT_GT(info.GetObj("baseScale").GetDouble("northPerPixel"), 0);

    // A package checked: the summary and no faults; then one with a tile cut short.
    CliSplitFixture s(300, 200);
    ASSERT_EQ(s.Split("").status, 0);
    r = RunCli("verify " + Q(s.Dir()) + " --json");
    EXPECT_EQ(r.status, 0) << r.err;
    CPLJSONObject ok = ParseJson(r.out);
    EXPECT_TRUE(ok.GetBool("passed"));
    EXPECT_GT(ok.GetInteger("tiles"), 0);
    EXPECT_EQ(ok.GetArray("faults").Size(), 0);
    const std::string pack = s.Dir() + "/地图.pack";
    const std::string bytes = ReadFileBytes(pack);
    // At least 101 bytes are needed, so that size() - 100 cannot wrap and the cut file is not
    // empty.
    ASSERT_GT(bytes.size(), 100u);
    ASSERT_TRUE(WriteFileBytes(pack, bytes.substr(0, bytes.size() - 100)));
    r = RunCli("verify --json " + Q(s.Dir()));
    // A damaged package exits with 1 but still prints one JSON object whose faults list is not
    // empty.
    EXPECT_EQ(r.status, 1) << r.err;
    CPLJSONObject bad = ParseJson(r.out);
    EXPECT_FALSE(bad.GetBool("passed"));
    EXPECT_GT(bad.GetArray("faults").Size(), 0);
}

TEST(CliArguments, QuietLongCommandsPrintNothingButSucceed) {
    CliSplitFixture s(300, 200);
    CliResult r = s.Split("--quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    r = RunCli("verify --quiet " + Q(s.Dir()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    TempDir out;
    // --level=0 with --mosaic writes one image, m.tif, of that level.
    r = RunCli("extract " + Q(s.Dir()) + " --level=0 --mosaic --quiet " + Q(out.File("m.tif")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(PathExists(out.File("m.tif")));

    PointsImage f;
    r = RunCli("compute --quiet " + Q(f.image));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // compute writes its result beside the source, named with the Rotate_ prefix.
    EXPECT_TRUE(PathExists(f.dir.File("Rotate_地图.tif")));
}

TEST(CliArguments, FileAndFolderErrorsEndWithTheSystemsReason) {
    PointsImage f;
    const std::string img = Q(f.image);
    const std::string plainFile = f.dir.File("plain.txt");
    ASSERT_TRUE(WriteFileBytes(plainFile, "x"));
    // strerror of this system, so the expected reason matches the C library's own wording.
    const std::string noEntry = std::strerror(ENOENT);
    const std::string notDir = std::strerror(ENOTDIR);
    struct Case {
        std::string args;
        std::string says;  // how the sentence begins
        std::string reason;
    } cases[] = {
        {"info " + Q(f.dir.File("missing.tif")), "cannot open image: no such file: ", noEntry},
        {"gcp " + img + " " + Q(f.dir.File("nowhere")), "not a folder: ", noEntry},
        {"gcp " + img + " " + Q(plainFile), "not a folder: ", notDir},
        {"split " + img + " " + Q(plainFile + "/sub"), "The path is invalid,please reset!", notDir},
        {"points " + img + " --import " + Q(f.dir.File("missing.csv")), "Cannot read the file",
         noEntry},
        {"points " + img + " --export " + Q(f.dir.File("no/such.csv")), "Cannot write the file",
         noEntry},
        {"verify " + Q(f.dir.File("nowhere")), "", noEntry},
        {"sample " + Q(f.dir.File("no/such/s.tif")), "cannot write the sample map", noEntry},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli("--lang en " + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        // The verify case has an empty beginning, which find always matches, so only its ending is
        // checked.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        const std::string ending = ": " + c.reason + "\n";
        // Guards the substr below: an error shorter than the ending would make size() -
        // ending.size() wrap.
        ASSERT_GE(r.err.size(), ending.size()) << c.args;
        EXPECT_EQ(r.err.substr(r.err.size() - ending.size()), ending) << c.args << "\n" << r.err;
    }
    // In Chinese the sentence is Chinese and the reason follows its full-width colon.
    const CliResult zh =
        RunCli("--lang zh points " + img + " --import " + Q(f.dir.File("missing.csv")));
    EXPECT_NE(zh.err.find("无法读取文件"), std::string::npos) << zh.err;
    EXPECT_NE(zh.err.find("：" + noEntry + "\n"), std::string::npos) << zh.err;
}

// The manual and each command's --help name the same options.
TEST(CliArguments, ManualAndHelpNameTheSameOptions) {
    const std::string manual = ReadFileBytes(TESSARIL_MAN_PAGE);
    ASSERT_FALSE(manual.empty());
    const std::regex option("--([a-z][a-z-]*)");
    // roff writes each hyphen as "\-", so the pattern matches "\-\-name" with escaped hyphens
    // inside the name. The raw string's "\\-" is a regex for a backslash followed by a dash.
    const std::regex manOption(R"(\\-\\-([a-z](?:[a-z]|\\-)*))");
    std::set<std::string> inManual;
    for (auto it = std::sregex_iterator(manual.begin(), manual.end(), manOption);
         it != std::sregex_iterator(); ++it) {
        std::string name = (*it)[1];
        name = std::regex_replace(name, std::regex(R"(\\-)"), "-");
        while (!name.empty() && name.back() == '-') name.pop_back();
        inManual.insert(name);
    }
    std::set<std::string> inHelp;
    for (const char* command :
         {"info", "gcp", "points", "compute", "split", "verify", "extract", "sample", "serve"}) {
        const CliResult r = RunCli(std::string(command) + " --help");
        ASSERT_EQ(r.status, 0) << command;
        // Each command must have its own ".BI command" entry in the manual.
        EXPECT_NE(manual.find(std::string(".BI ") + command), std::string::npos) << command;
        for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), option);
             it != std::sregex_iterator(); ++it) {
            inHelp.insert((*it)[1]);
            // Every option named by a command's help must appear in the manual; the set makes the
            // count 0 or 1.
            EXPECT_EQ(inManual.count((*it)[1]), 1u) << command << " --" << (*it)[1];
        }
    }
    // The reverse check: every manual option must appear in some command's help, except the names
    // listed here.
    for (const std::string& name : inManual) {
        // The program's own options, and the prose's "--name" and its unknown "--remove".
        if (name == "lang" || name == "version" || name == "help" || name == "name" ||
            name == "remove")
            continue;
        EXPECT_EQ(inHelp.count(name), 1u) << "--" << name << " is in the manual only";
    }
}
