/*
 * Exercises the platform layer: CFileObject open modes, lengths, scratch files and failures; path
 * queries, single-level folder creation and non-replacing moves; conversion to UTF-8; the tick
 * clock and local time; worker threads; startup language selection with the Tr lookup; and the
 * write-then-replace of a file. Most file cases work inside their own TempDir. ReadFileBytes and
 * WriteFileBytes set up and check contents independently of the object under test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/Clock.h"
#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "platform/Texts.h"
#include "platform/Thread.h"
#include "support/LanguageGuard.h"
#include "support/TestImages.h"

// Three opens of one path in turn. A plain create writes 11 bytes. A no-truncate create keeps
// them, so the end is at 11 and the appended "!" makes 12 bytes. A third plain create cuts the
// file back to zero length.
TEST(FileObject, CreateTruncatesUnlessNoTruncate) {
    TempDir dir;
    const std::string p = dir.File("a.bin");
    {
        // Each block scopes its CFileObject, so the object ends at the brace before the next open
        // or the byte check.
        CFileObject f;
        ASSERT_TRUE(f.Open(p, CFileObject::modeCreate | CFileObject::modeWrite));
        ASSERT_TRUE(f.Write("hello world", 11));
        EXPECT_EQ(f.GetFilePath(), p);
    }
    {
        CFileObject f;
        ASSERT_TRUE(f.Open(
            p, CFileObject::modeCreate | CFileObject::modeNoTruncate | CFileObject::modeReadWrite));
        EXPECT_EQ(f.GetLength(), 11);
        EXPECT_EQ(f.Seek(0, CFileObject::end), 11);
        ASSERT_TRUE(f.Write("!", 1));
    }
    EXPECT_EQ(ReadFileBytes(p), "hello world!");
    {
        CFileObject f;
        ASSERT_TRUE(f.Open(p, CFileObject::modeCreate | CFileObject::modeWrite));
        EXPECT_EQ(f.GetLength(), 0);
    }
}

// Trace: ten bytes are written and the position moves to 2. SetLength(6) drops "6789" and puts the
// position at 6, so "X" lands at offset 6 for 7 bytes. SetLength(9) adds two zero bytes and moves
// the position to 9.
TEST(FileObject, SetLengthMovesPositionToNewEnd) {
    TempDir dir;
    const std::string p = dir.File("b.bin");
    CFileObject f;
    ASSERT_TRUE(f.Open(p, CFileObject::modeCreate | CFileObject::modeReadWrite));
    ASSERT_TRUE(f.Write("0123456789", 10));
    ASSERT_EQ(f.Seek(2, CFileObject::begin), 2);
    ASSERT_TRUE(f.SetLength(6));
    EXPECT_EQ(f.GetPosition(), 6);
    ASSERT_TRUE(f.Write("X", 1));
    ASSERT_TRUE(f.SetLength(9));  // extends with zero bytes
    EXPECT_EQ(f.GetPosition(), 9);
    f.Close();
    // The explicit length 9 keeps the two NUL bytes, which a plain literal would stop at.
    EXPECT_EQ(ReadFileBytes(p), std::string("012345X\0\0", 9));
}

// A scratch file is written and read back through its handle and leaves no name in its
// folder, not even the one kept for file systems that cannot make a file without one.
TEST(FileObject, ScratchFilesHaveNoName) {
    TempDir dir;
    CFileObject f;
    ASSERT_TRUE(f.OpenScratch(dir.path(), dir.File("scratch.tmp")));
    ASSERT_TRUE(f.Write("tiles", 5));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    char buf[8] = {};
    // The write left the position at 5, so reading back needs a seek to 0 first.
    ASSERT_EQ(f.Seek(0, CFileObject::begin), 0);
    // Asking for 8 bytes returns 5, the count actually read.
    EXPECT_EQ(f.Read(buf, 8), 5u);
    EXPECT_EQ(std::string(buf, 5), "tiles");
    // With the folder missing, both the folder and the named path fail.
    EXPECT_FALSE(f.OpenScratch(dir.File("missing"), dir.File("missing/scratch.tmp")));
}

// Failed opens leave the object closed, so the first Write has no handle. The later read-only open
// refuses Write as well.
TEST(FileObject, ReadAndFailures) {
    TempDir dir;
    CFileObject f;
    EXPECT_FALSE(f.Open(dir.File("missing"), CFileObject::modeRead));
    EXPECT_FALSE(f.Open(dir.path(), CFileObject::modeRead)) << "a folder is not a file";
    EXPECT_FALSE(f.Write("x", 1)) << "write on a closed file";
    ASSERT_TRUE(WriteFileBytes(dir.File("c"), "abcdef"));
    ASSERT_TRUE(f.Open(dir.File("c"), CFileObject::modeRead | CFileObject::shareDenyNone));
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    // Reads return the count delivered: 2 of the remaining bytes after the first 4, then 0 at the
    // end without error.
    EXPECT_EQ(f.Read(buf, 16), 2u);
    EXPECT_EQ(f.Read(buf, 16), 0u);
    EXPECT_FALSE(f.Write("x", 1)) << "write on a read-only file";
}

// CreateOneDirectory makes a single level and fails if the folder exists. MoveFilePath refuses to
// overwrite, so b is deleted first, and the move then leaves only b, holding "A".
TEST(FileSystem, QueriesAndChanges) {
    TempDir dir;
    const std::string sub = JoinPath(dir.path(), "sub");
    EXPECT_FALSE(PathExists(sub));
    EXPECT_TRUE(CreateOneDirectory(sub));
    EXPECT_FALSE(CreateOneDirectory(sub)) << "exists already";
    EXPECT_FALSE(CreateOneDirectory(JoinPath(sub, "x/y"))) << "only one level";
    EXPECT_TRUE(PathExists(sub));
    EXPECT_TRUE(PathIsDirectory(sub));
    EXPECT_FALSE(DeleteFilePath(sub)) << "delete is for files";

    const std::string a = JoinPath(sub, "a.txt"), b = JoinPath(sub, "b.txt");
    ASSERT_TRUE(WriteFileBytes(a, "A"));
    ASSERT_TRUE(WriteFileBytes(b, "B"));
    EXPECT_FALSE(PathIsDirectory(a));
    EXPECT_FALSE(MoveFilePath(a, b)) << "never replaces an existing target";
    EXPECT_EQ(ReadFileBytes(b), "B");
    EXPECT_TRUE(DeleteFilePath(b));
    EXPECT_TRUE(MoveFilePath(a, b));
    EXPECT_FALSE(PathExists(a));
    EXPECT_EQ(ReadFileBytes(b), "A");
    // a is gone after the move, so deleting it fails.
    EXPECT_FALSE(DeleteFilePath(a));
}

// JoinPath adds a separator only when the folder lacks a trailing one and returns the bare name
// for an empty folder. FolderOf of a bare name is empty.
TEST(FileSystem, PathJoinAndSplit) {
    struct Case {
        std::string folder, name, joined;
    } cases[] = {
        {"/data", "x.tif", "/data/x.tif"},
        {"/data/", "x.tif", "/data/x.tif"},
        {"", "x.tif", "x.tif"},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined);
    EXPECT_EQ(FileNameOf("/a/b/c.tif"), "c.tif");
    EXPECT_EQ(FileNameOf("c.tif"), "c.tif");
    EXPECT_EQ(FolderOf("/a/b/c.tif"), "/a/b");
    EXPECT_EQ(FolderOf("c.tif"), "");
}

TEST(TextCodec, ConvertsToUtf8AndFailsEmpty) {
    // The tests run in a UTF-8 locale (or the C locale, treated as UTF-8).
    EXPECT_EQ(AnsiToUtf8("影像.tif"), "影像.tif");
    EXPECT_EQ(AnsiToUtf8("plain"), "plain");
    // Empty input also gives empty output, so an empty result cannot tell a failed conversion from
    // empty text.
    EXPECT_EQ(AnsiToUtf8(""), "");
    EXPECT_EQ(AnsiToUtf8(std::string("bad\xff\xfe", 5)), "") << "invalid bytes give the empty text";
}

TEST(Clock, TickCountAdvancesAndLocalTimeIsPlausible) {
    uint32_t a = GetTickCount32();
    uint32_t b = GetTickCount32();
    // The cast keeps the unsigned difference right across a wrap of the 32-bit counter. Two calls
    // in a row must be under 1000 apart.
    EXPECT_LT(static_cast<uint32_t>(b - a), 1000u);
    LocalTime t = GetLocalTimeNow();
    EXPECT_GE(t.year, 2020);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    // Up to 60 is allowed, so a leap second passes.
    EXPECT_LE(t.second, 60);
}

// The worker spins until release is set, so it must still be running and WaitFor(20) must return
// false. After release, Wait blocks until it ends, and ran shows its body finished.
TEST(Thread, WorkerRunsAndItsEndIsKnown) {
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    auto h = StartWorkerThread([&] {
        while (!release) std::this_thread::yield();
        ran = 1;
    });
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->IsRunning());
    EXPECT_FALSE(h->WaitFor(20));
    release = true;
    h->Wait();
    EXPECT_FALSE(h->IsRunning());
    EXPECT_EQ(ran, 1);
}

TEST(Language, StartupOptionsChooseEnglish) {
    ProcessLanguageGuard guard;
    struct Case {
        std::vector<std::string> args;
        int32_t language;
        int remaining;
    } cases[] = {
        {{"prog"}, 0, 1},
        {{"prog", "--lang", "en", "x.tif"}, 1, 2},
        {{"prog", "--lang=en"}, 1, 1},
        {{"prog", "--lang", "zh"}, 0, 1},
    };
    // Each case rebuilds a null-terminated argv over the strings' own buffers, and argc may be
    // lowered. "--lang en" removes two arguments and leaves prog and x.tif. "--lang=en" removes
    // one. "--lang zh" removes both but keeps language 0.
    for (auto& c : cases) {
        g_language = 0;
        std::vector<char*> argv;
        for (auto& a : c.args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(c.args.size());
        InitLanguageFromStartup(argc, argv.data());
        EXPECT_EQ(g_language, c.language) << c.args.size();
        EXPECT_EQ(argc, c.remaining);
    }
    // Tr returns the second text of the pair when g_language is 1 and the first when it is 0.
    g_language = 1;
    TextPair t{"中文", "English"};
    EXPECT_STREQ(Tr(t), "English");
    g_language = 0;
    EXPECT_STREQ(Tr(t), "中文");
}

// Bytes go to the temporary before the target is replaced. Success leaves the new bytes and no
// temporary. A folder target gives Failed, with the folder intact and the temporary gone. A
// temporary in a missing folder gives NoTemporary.
TEST(FileObject, WriteFileReplacingNeverLeavesAHalfFile) {
    TempDir dir;
    const std::string target = dir.File("model.txt"), temp = dir.File("model.txt.tmp");
    ASSERT_TRUE(WriteFileBytes(target, "old contents"));
    EXPECT_EQ(WriteFileReplacing(target, temp, "new"), ReplaceOutcome::Written);
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_FALSE(PathExists(temp));

    // A target that cannot be replaced (a folder) stays as it was, and no temporary is left.
    const std::string folder = dir.File("folder");
    ASSERT_TRUE(CreateOneDirectory(folder));
    EXPECT_EQ(WriteFileReplacing(folder, temp, "x"), ReplaceOutcome::Failed);
    EXPECT_TRUE(PathIsDirectory(folder));
    EXPECT_FALSE(PathExists(temp));

    // No temporary file can be made where its folder does not exist.
    EXPECT_EQ(WriteFileReplacing(target, dir.File("missing/model.tmp"), "x"),
              ReplaceOutcome::NoTemporary);
    // The target still holds "new" from the first successful write.
    EXPECT_EQ(ReadFileBytes(target), "new");
}
