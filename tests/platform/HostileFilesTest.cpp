// Files that are not what their names promise: symbolic links planted under a name the
// program writes, FIFOs and devices named as files to read, files far larger than any real
// one, link loops, and names meant to take over a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/TerminalText.h"
#include "support/LanguageGuard.h"
#include "support/TestImages.h"

namespace {
const std::string kOutsideBytes = "root:x:0:0:root:/root:/bin/bash\n";

// A folder "shared" holding a link to a file outside it; returns the link's path.
std::string PlantLink(const TempDir& dir, const std::string& name, std::string* target) {
    *target = dir.File("outside.txt");
    EXPECT_TRUE(WriteFileBytes(*target, kOutsideBytes));
    ::mkdir(dir.File("shared").c_str(), 0777);
    const std::string link = dir.File("shared/" + name);
    EXPECT_EQ(::symlink(target->c_str(), link.c_str()), 0);
    return link;
}
}  // namespace

// Writing under a name that is a link to a file elsewhere never changes that file.
TEST(HostileFiles, WritesNeverGoThroughAPlantedLink) {
    struct Case {
        const char* what;
        uint32_t flags;
    };
    const Case cases[] = {
        {"create and truncate", CFileObject::modeCreate | CFileObject::modeWrite},
        {"create, keep, read-write",
         CFileObject::modeCreate | CFileObject::modeNoTruncate | CFileObject::modeReadWrite},
        {"existing, write", CFileObject::modeWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string target;
        const std::string link = PlantLink(dir, "map.sko", &target);
        CFileObject f;
        EXPECT_FALSE(f.Open(link, c.flags | CFileObject::modeNoFollow));
        EXPECT_EQ(errno, ELOOP);
        EXPECT_EQ(ReadFileBytes(target), kOutsideBytes);
    }
    // A file replaced through a temporary name: a link planted under the temporary name is
    // removed, not written through, and the file gets its bytes.
    TempDir dir;
    std::string target;
    const std::string link = PlantLink(dir, "map.xml.tmp", &target);
    const std::string path = dir.File("shared/map.xml");
    EXPECT_EQ(WriteFileReplacing(path, link, "<new/>"), ReplaceOutcome::Written);
    EXPECT_EQ(ReadFileBytes(target), kOutsideBytes);
    EXPECT_EQ(ReadFileBytes(path), "<new/>");
    struct stat st;
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

// Reading refuses whatever is not a regular file, at once: a FIFO without a writer would
// hold the open for ever, a device never ends.
TEST(HostileFiles, ReadingRefusesWhatIsNotARegularFile) {
    ProcessLanguageGuard guard;
    g_language = 1;
    TempDir dir;
    const std::string fifo = dir.File("map.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ::mkdir(dir.File("folder.xml").c_str(), 0777);
    const std::string plain = dir.File("plain.csv");
    WriteFileBytes(plain, "a,b\n");
    struct Case {
        std::string path;
        bool opens;
        const char* says;
    };
    const Case cases[] = {
        {fifo, false, "not a regular file"},
        {dir.File("folder.xml"), false, "not a regular file"},
        {"/dev/zero", false, "not a regular file"},
        {dir.File("missing.csv"), false, "no such file"},
        {plain, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CFileObject f;
        EXPECT_EQ(f.Open(c.path, CFileObject::modeRead | CFileObject::shareDenyNone), c.opens);
        std::string text, why;
        EXPECT_EQ(ReadWholeFile(c.path, 1024, &text, &why), c.opens);
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_EQ(IsRegularFile(c.path), c.opens);
    }
    // Writing to a device stays possible for whoever names one.
    CFileObject sink;
    EXPECT_TRUE(sink.Open("/dev/null", CFileObject::modeWrite));
}

TEST(HostileFiles, ReadingStopsAtTheSizeCap) {
    ProcessLanguageGuard guard;
    g_language = 1;
    TempDir dir;
    const std::string path = dir.File("big.csv");
    WriteFileBytes(path, std::string(4097, ','));
    std::string text, why;
    EXPECT_FALSE(ReadWholeFile(path, 4096, &text, &why));
    EXPECT_NE(why.find("larger than"), std::string::npos) << why;
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(ReadWholeFile(path, 4097, &text, &why));
    EXPECT_EQ(text.size(), 4097u);
}

// Paths are resolved as the system resolves them: "link/.." is the folder above the link's
// target, not the folder holding the link.
TEST(HostileFiles, PathsResolveThroughLinksAsTheSystemDoes) {
    ProcessLanguageGuard guard;
    g_language = 1;
    TempDir dir;
    ::mkdir(dir.File("here").c_str(), 0777);
    ::mkdir(dir.File("there").c_str(), 0777);
    ::mkdir(dir.File("there/deep").c_str(), 0777);
    ASSERT_EQ(::symlink(dir.File("there/deep").c_str(), dir.File("here/link").c_str()), 0);
    const std::string real = ResolvePathAsSystem(dir.path());
    struct Case {
        std::string given;
        std::string resolved;
    };
    const Case cases[] = {
        {dir.File("here/link/../map.tif"), real + "/there/map.tif"},
        {dir.File("here/link/../pk/new/"), real + "/there/pk/new"},  // not there yet
        {dir.File("here/./link/x.tif"), real + "/there/deep/x.tif"},
        {dir.File("here/../here/map.tif"), real + "/here/map.tif"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolvePathAsSystem(c.given), c.resolved) << c.given;

    // A loop of links is named a loop, not a missing file.
    const std::string loop = dir.File("loop.tif");
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_FALSE(IsRegularFile(loop));
    EXPECT_NE(DescribeOpenFailure(loop, errno).find("loop of symbolic links"), std::string::npos);
    int error = 0;
    ResolvePathAsSystem(loop + "/x", &error);
    EXPECT_EQ(error, ELOOP);
    // A link that is merely refused is called a link.
    std::string target;
    const std::string link = PlantLink(dir, "map.sko", &target);
    EXPECT_NE(DescribeOpenFailure(link, ELOOP).find("is a symbolic link"), std::string::npos);
}

TEST(HostileFiles, TerminalEscapesArePrintedAsText) {
    struct Case {
        std::string raw;
        std::string shown;
    };
    const Case cases[] = {
        {"P1", "P1"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"a\rb\tc\x7f", "a\\x0db\\x09c\\x7f"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},                            // the eight-bit CSI in UTF-8
        {"\xe7\x82\xb9 1", "\xe7\x82\xb9 1"},      // Chinese passes unchanged
        {"say \"hi\" \\", "say \\\"hi\\\" \\\\"},  // quotes cannot end the name's quotes
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeForTerminal(c.raw), c.shown);
}
