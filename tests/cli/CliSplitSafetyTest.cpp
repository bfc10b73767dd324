// Split jobs as separate processes meeting each other, hostile configurations, small pack
// parts, and folders that cannot be written or vanish during the job.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliSplitFixture.h"
#include "platform/FileSystem.h"
#include "raster/LargeImage.h"
#include "support/FolderFiles.h"
#include "support/SmallFileSystem.h"

namespace {
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Replaces the first occurrence of `from` in the file; false when it is not there.
bool EditFile(const std::string& path, const std::string& from, const std::string& to) {
    std::string text = ReadFileBytes(path);
    const size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return WriteFileBytes(path, text);
}

// The tiles a job in this process makes when it continues the package in folder: every
// estimate message follows one tile made.
int ContinueInProcess(const std::string& image, const std::string& folder, SplitOutcome* o) {
    CLargeImage source;
    EXPECT_TRUE(source.Open(image));
    source.outputFolder = folder;
    RecordingWindow window;
    source.progressWindow = &window;
    ScriptedQuestions questions({MbResult::Yes});
    *o = RunSplitJob(source);
    int made = 0;
    for (const SentMessage& m : window.sent)
        made += m.message == WM_SPLIT_TIMING && m.lParam == kTimingEstimate;
    return made;
}
}  // namespace

// Two jobs on one package at once: the second (another command line, or the desktop's job
// in this process) is refused at once, naming the folder; the first completes the package as
// an uninterrupted run does. A job killed outright leaves no lock behind.
TEST(CliSplitSafety, OneJobPerPackage) {
    CliSplitFixture f;
    const Files expect = f.Reference("");
    const pid_t first = Spawn({"split", f.image, f.folder, "--recut"});
    ASSERT_GT(first, 0);
    // The first job is held still while it holds the package, so that the others meet it
    // however fast the machine is.
    const bool started = WaitForFirstTile(f.Dir());
    kill(first, SIGSTOP);
    const CliResult second = f.Split("--recut");

    CLargeImage desktop;
    ASSERT_TRUE(desktop.Open(f.image));
    desktop.outputFolder = f.folder;
    RecordingWindow window;
    desktop.progressWindow = &window;
    ScriptedQuestions questions({MbResult::Yes});
    const SplitOutcome inProcess = RunSplitJob(desktop);
    kill(first, SIGCONT);
    const int firstStatus = WaitExit(first);
    ASSERT_TRUE(started);
    EXPECT_EQ(firstStatus, 0);

    const std::string refusal = "Another split job is using the folder " + f.Dir();
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(Contains(second.err, refusal)) << second.err;
    EXPECT_FALSE(Contains(second.out, ", tile ")) << "the refused job made no tile";
    EXPECT_EQ(inProcess.end, SplitEnd::Failed);
    EXPECT_TRUE(Contains(inProcess.reason, f.Dir())) << inProcess.reason;
    EXPECT_TRUE(questions.asked.empty()) << "refused before reading the package";
    EXPECT_EQ(DifferentFiles(PackageFiles(f.Dir()), expect), "");

    const pid_t killed = Spawn({"split", f.image, f.folder, "--recut"});
    ASSERT_GT(killed, 0);
    const bool working = WaitForFirstTile(f.Dir(), 3);
    kill(killed, SIGKILL);
    WaitExit(killed);
    ASSERT_TRUE(working);
    const CliResult after = f.Split("--continue");
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(DifferentFiles(PackageFiles(f.Dir()), expect), "");
}

// A part index no pack of this image can reach is a damaged configuration: the job says so
// at once and offers to cut again, makes no stray part file, and a new cut removes any.
TEST(CliSplitSafety, HostilePartIndexes) {
    CliSplitFixture f(600, 300);  // 10 tiles
    const Files expect = f.Reference("");
    for (const char* value : {"2147483647", "100000000", "99999999999", "12"}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(f.Split("--recut").status, 0);
        const std::string xml = f.Dir() + "/地图.xml";
        ASSERT_TRUE(EditFile(xml, "<SpliteResult>1<", "<SpliteResult>0<"));
        ASSERT_TRUE(EditFile(xml, "PartIndex=\"1\"", std::string("PartIndex=\"") + value + "\""));

        const CliResult declined = f.Split("--continue");
        EXPECT_EQ(declined.status, 1) << declined.err;
        EXPECT_TRUE(Contains(declined.err, "is damaged: its part index")) << declined.err;
        for (const std::string& name : FilesIn(f.Dir()))
            EXPECT_FALSE(Contains(name, ".part")) << name << " was made";

        // Parts an earlier job left under every name "%d" can give.
        for (const char* part : {"2147483647", "-2147483648", "100000000", "12", "3"})
            WriteFileBytes(f.Dir() + "/地图.part" + part + ".pack", "stray");
        const CliResult recut = f.Split("--recut");
        EXPECT_EQ(recut.status, 0) << recut.err;
        EXPECT_EQ(DifferentFiles(PackageFiles(f.Dir()), expect), "");
    }
}

// Small parts: a stopped job, and one killed before any position was saved, continue with
// the part size the package was begun with when none is given, and end as one
// uninterrupted run.
TEST(CliSplitSafety, ResumeWithSmallParts) {
    for (const char* partSize : {"300000", "1048576"}) {
        SCOPED_TRACE(partSize);
        CliSplitFixture f;
        const Files expect = f.Reference(std::string("--part-size ") + partSize);
        ASSERT_EQ(expect.count("地图.part2.pack"), 1u) << "the pack is divided";
        for (const bool saved : {true, false}) {
            SCOPED_TRACE(saved ? "stopped" : "killed before the first save");
            std::filesystem::remove_all(f.Dir());
            const pid_t pid = Spawn({"split", f.image, f.folder, "--part-size", partSize});
            ASSERT_GT(pid, 0);
            const bool started = WaitForFirstTile(f.Dir(), 5);
            kill(pid, !started ? SIGKILL : saved ? SIGINT : SIGKILL);
            const int status = WaitExit(pid);
            ASSERT_TRUE(started);
            const std::string xml = ReadFileBytes(f.Dir() + "/地图.xml");
            if (saved) {
                EXPECT_EQ(status, 130);
                EXPECT_FALSE(Contains(xml, "First=\"-1\"")) << xml;
            } else {
                EXPECT_TRUE(Contains(xml, "First=\"-1\"")) << xml;
            }
            const CliResult r = f.Split("--continue");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(DifferentFiles(PackageFiles(f.Dir()), expect), "");
        }
    }
}

// The periodic save: a job killed after some tiles with a short save interval has recorded
// a position, and the continued job makes only the tiles after it.
TEST(CliSplitSafety, PeriodicSaveRecordsProgress) {
    CliSplitFixture f;
    const Files expect = f.Reference("");
    const pid_t pid = Spawn({"split", f.image, f.folder, "--save-interval", "1"});
    ASSERT_GT(pid, 0);
    const bool working = WaitForFirstTile(f.Dir(), 20);
    kill(pid, SIGKILL);
    WaitExit(pid);
    ASSERT_TRUE(working);
    const std::string xml = ReadFileBytes(f.Dir() + "/地图.xml");
    EXPECT_TRUE(Contains(xml, "<SpliteResult>0<")) << xml;
    EXPECT_FALSE(Contains(xml, "First=\"-1\"")) << "no position was recorded\n" << xml;

    SplitOutcome o;
    const int made = ContinueInProcess(f.image, f.folder, &o);
    EXPECT_EQ(o.end, SplitEnd::Complete) << o.reason;
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 127) << "the continued job began again from the start";
    EXPECT_EQ(DifferentFiles(PackageFiles(f.Dir()), expect), "");
}

// A folder holding a package that cannot be written: said before any tile is made, and the
// package is left as it was.
TEST(CliSplitSafety, ReadOnlyFolderIsReportedAtOnce) {
    SmallFileSystem fs(64u << 20);
    if (!fs.ok()) GTEST_SKIP() << fs.why();
    CliSplitFixture f(600, 300);
    const std::string split =
        "--lang en split " + ShellQuote(f.image) + " " + ShellQuote(fs.path());
    ASSERT_EQ(RunCli(split + " --recut").status, 0);
    const Files before = PackageFiles(fs.File("地图"));
    ASSERT_TRUE(fs.SetReadOnly(true));
    for (const char* answer : {"--recut", "--continue", "--cancel"}) {
        SCOPED_TRACE(answer);
        const CliResult r = RunCli(split + " " + answer);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Contains(r.err, "The folder " + fs.File("地图") + " cannot be written to"))
            << r.err;
        EXPECT_FALSE(Contains(r.out, ", tile ")) << r.out;
    }
    fs.SetReadOnly(false);
    EXPECT_EQ(DifferentFiles(PackageFiles(fs.File("地图")), before), "");
}

// The package folder deleted while the job runs: the job ends with that reason and never
// says the export completed.
TEST(CliSplitSafety, FolderDeletedDuringTheJob) {
    CliSplitFixture f;
    const std::string out = f.temp.File("job.out"), err = f.temp.File("job.err");
    const pid_t pid = Spawn({"split", f.image, f.folder, "--recut"}, out, err);
    ASSERT_GT(pid, 0);
    const bool started = WaitForFirstTile(f.Dir(), 2);
    kill(pid, SIGSTOP);  // the folder goes while the job is in the middle of its work
    std::error_code ec;
    std::filesystem::remove_all(f.Dir(), ec);
    kill(pid, SIGCONT);
    const int status = WaitExit(pid);
    ASSERT_TRUE(started);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(Contains(ReadFileBytes(err), "was deleted or moved during the job"))
        << ReadFileBytes(err);
    EXPECT_FALSE(Contains(ReadFileBytes(out), "File export completed!"));
}

TEST(CliSplitSafety, BlackBackgroundOnOneBandHasNoEffect) {
    CliSplitFixture f(600, 300, 1);
    const CliResult r = f.Split("--delete-black-bg");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "no effect on a one-band image")) << r.err;
    EXPECT_TRUE(Contains(ReadFileBytes(f.Dir() + "/地图.xml"), "<DeleteBlackBG>0<"));
}
