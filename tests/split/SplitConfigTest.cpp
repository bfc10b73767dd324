/*
 * Tests the split configuration file that records a split's progress: WriteSplitConfig makes it
 * fresh, UpdateSplitConfig rewrites its status, position and part index, and ReadSplitConfig fills
 * a SplitConfigState from it. Each case gets its own temporary source path and output folder,
 * writes or tampers with the file's bytes, then compares the text or the values read back. Reading
 * is shown to be lenient about numbers but to stop at the first missing element. A save that
 * cannot create its temporary file leaves the old file as it was. Files shaped to exhaust the XML
 * parser are refused before parsing.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

#include "platform/FileSystem.h"
#include "raster/LargeImage.h"
#include "split/package/Md5Digest.h"
#include "split/package/SplitConfig.h"
#include "support/TestImages.h"

namespace {
// The configuration's text with the time of writing blanked out.
std::string WithoutTime(std::string text) {
    // The 6 added to each offset is the length of "<Time>", so only the text between the tags
    // becomes "T", and files written at different moments compare equal.
    const size_t a = text.find("<Time>"), b = text.find("</Time>");
    if (a != std::string::npos && b != std::string::npos) text.replace(a + 6, b - a - 6, "T");
    return text;
}

struct ConfigFixture {
    TempDir dir;
    CLargeImage image;
    // The default name has non-ASCII letters, so paths beyond ASCII are covered; only the output
    // folder is created, and the configuration lands in a subfolder named after the image
    // (输出/地图/地图.xml for the default).
    ConfigFixture(const std::string& imageName = "地图.tif") {
        image.filePath = dir.File("src/" + imageName);
        image.outputFolder = dir.File("输出");
        CreateOneDirectory(image.outputFolder);
    }
    std::string Path() const { return SplitConfigPath(image); }
    // A file written fresh, then one element's text or attribute replaced.
    void WriteWith(const std::string& from, const std::string& to) {
        // A fresh file with status 0, position -1/-1/-1, DeleteBlackBG 0 and part size 2097152000;
        // the lenient cases below replace pieces of exactly this text.
        ASSERT_EQ(WriteSplitConfig(image, 0, -1, -1, -1, 0, 2097152000ULL), 1);
        std::string text = ReadFileBytes(Path());
        // Only the first occurrence is replaced, and a missing from fails the test rather than
        // letting it run on an unchanged file.
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        ASSERT_TRUE(WriteFileBytes(Path(), text));
    }
};
}  // namespace

TEST(SplitConfig, FreshFileLayout) {
    ConfigFixture f;
    // Arguments after the image are status, the three position values, DeleteBlackBG and part
    // size; a fresh file's part index comes out as 1.
    ASSERT_EQ(WriteSplitConfig(f.image, 0, -1, -1, -1, 1, 2097152000ULL), 1);
    EXPECT_EQ(f.Path(), f.dir.File("输出/地图/地图.xml"));
    CMd5Digest md5;
    md5.Compute(f.image.filePath);
    const std::string text = ReadFileBytes(f.Path());
    EXPECT_EQ(WithoutTime(text),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
              "<Vornal_Tessaril>\n"
              "    <FinishStatus>\n"
              "        <Time>T</Time>\n"
              "        <Declare>Splite unFinished</Declare>\n"
              "        <MD5>" +
                  md5.Result() +
                  "</MD5>\n"
                  "        <SrcFilePath>" +
                  f.image.filePath +
                  "</SrcFilePath>\n"
                  "        <DesFilePath>" +
                  f.dir.File("输出/地图/地图") +
                  "</DesFilePath>\n"
                  "        <SpliteResult>0</SpliteResult>\n"
                  "        <UnFinishInfo First=\"-1\" Second=\"-1\" Third=\"-1\">Dir And File "
                  "Index</UnFinishInfo>\n"
                  "        <DeleteBlackBG>1</DeleteBlackBG>\n"
                  "        <PartConfig PartSize=\"2097152000\" PartIndex=\"1\">Part Size and "
                  "Index</PartConfig>\n"
                  "    </FinishStatus>\n"
                  "</Vornal_Tessaril>\n");
    const size_t t = text.find("<Time>");
    ASSERT_NE(t, std::string::npos);
    // The 19 characters right after "<Time>" must be digits, '-', ':' and spaces, with '-' at
    // index 4 and ':' at index 13: a year-first date, then the time.
    const std::string time = text.substr(t + 6, 19);
    EXPECT_EQ(time.size(), 19u);
    EXPECT_EQ(time.find_first_not_of("0123456789-: "), std::string::npos) << time;
    EXPECT_EQ(time[4], '-');
    EXPECT_EQ(time[13], ':');
    // The layout is TinyXML's own: saving the loaded document gives the same bytes.
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(f.Path().c_str()));
    // Resaving through TinyXML and comparing bytes shows the writer uses TinyXML's own declaration
    // and indentation, so loading and saving again does not change the file.
    ASSERT_TRUE(doc.SaveFile(f.dir.File("resaved.xml").c_str()));
    EXPECT_EQ(ReadFileBytes(f.dir.File("resaved.xml")), text);
    // Saves go through a file named Path() + ".tmp", and none may remain after a success.
    EXPECT_FALSE(PathExists(f.Path() + ".tmp"));
}

TEST(SplitConfig, CompleteStatusOmitsPositionAndEscapesPaths) {
    ConfigFixture f("a&b <c>.tif");
    ASSERT_EQ(WriteSplitConfig(f.image, 1, 2, 3, 4, 0, 5), 1);
    const std::string text = ReadFileBytes(f.Path());
    EXPECT_NE(text.find("<Declare>Splite Success</Declare>"), std::string::npos);
    EXPECT_NE(text.find("<SpliteResult>1</SpliteResult>"), std::string::npos);
    EXPECT_EQ(text.find("UnFinishInfo"), std::string::npos);
    // The '&', '<' and '>' of the source path must appear as entities in the element text.
    EXPECT_NE(text.find("a&amp;b &lt;c&gt;.tif</SrcFilePath>"), std::string::npos) << text;
    // Without UnFinishInfo the reading stops there, after the status.
    SplitConfigState s;
    // The result is 0 because UnFinishInfo is absent, yet status was already taken from
    // SpliteResult, which comes before it.
    EXPECT_EQ(ReadSplitConfig(f.image, &s), 0);
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.first, -1);
}

TEST(SplitConfig, ReadsBackWhatWasWrittenAndUpdated) {
    ConfigFixture f;
    SplitConfigState none;
    none.first = 7;
    // A missing file is not a failure: the result is 1, status is -1, and the caller's other
    // values stay (first remains 7).
    ASSERT_EQ(ReadSplitConfig(f.image, &none), 1);
    EXPECT_EQ(none.status, -1);
    EXPECT_EQ(none.first, 7);

    ASSERT_EQ(WriteSplitConfig(f.image, 0, -1, -1, -1, 1, 3000000), 1);
    // Update takes status, the three position values and the part index; DeleteBlackBG and part
    // size keep what Write put.
    ASSERT_EQ(UpdateSplitConfig(f.image, 0, 2, 5, 9, 3), 1);
    SplitConfigState s;
    ASSERT_EQ(ReadSplitConfig(f.image, &s), 1);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.first, 2);
    EXPECT_EQ(s.second, 5);
    EXPECT_EQ(s.third, 9);
    EXPECT_EQ(s.deleteBlackBG, 1);
    EXPECT_EQ(s.partSize, 3000000u);
    EXPECT_EQ(s.partIndex, 3);

    // Completion changes the result but keeps the declaration of the fresh file.
    ASSERT_EQ(UpdateSplitConfig(f.image, 1, 10, 0, 1, 4), 1);
    const std::string text = ReadFileBytes(f.Path());
    EXPECT_NE(text.find("<SpliteResult>1</SpliteResult>"), std::string::npos);
    // A status of 1 changes only SpliteResult; the Declare text written fresh stays.
    EXPECT_NE(text.find("<Declare>Splite unFinished</Declare>"), std::string::npos);
    EXPECT_NE(text.find("First=\"10\" Second=\"0\" Third=\"1\""), std::string::npos);
    EXPECT_NE(text.find("PartSize=\"3000000\" PartIndex=\"4\""), std::string::npos);
}

TEST(SplitConfig, LenientValues) {
    struct Case {
        const char* from;
        const char* to;
        int32_t result, status, first, black;
        uint64_t partSize;
        int32_t partIndex;
    } cases[] = {
        {"<SpliteResult>0<", "<SpliteResult>10<", 1, 1, -1, 0, 2097152000ULL, 1},
        {"<SpliteResult>0<", "<SpliteResult>2<", 1, 0, -1, 0, 2097152000ULL, 1},
        {"<SpliteResult>0<", "<SpliteResult><", 1, 0, -1, 0, 2097152000ULL, 1},
        {"<DeleteBlackBG>0<", "<DeleteBlackBG>1x<", 1, 0, -1, 1, 2097152000ULL, 1},
        {"First=\"-1\"", "First=\"  +12abc\"", 1, 0, 12, 0, 2097152000ULL, 1},
        {"First=\"-1\"", "First=\"x\"", 1, 0, 0, 0, 2097152000ULL, 1},
        {"PartSize=\"2097152000\"", "PartSize=\"-5\"", 1, 0, -1, 0, 0, 1},
        {"PartSize=\"2097152000\"", "PartSize=\"1048577\"", 1, 0, -1, 0, 1048577, 1},
        {"PartIndex=\"1\"", "PartIndex=\"0\"", 1, 0, -1, 0, 2097152000ULL, 1},
        // A missing element or attribute stops the reading; what follows keeps the preset.
        {"<DeleteBlackBG>0</DeleteBlackBG>", "", 0, 0, -1, 9, 77, 5},
        {" Second=\"-1\"", "", 0, 0, 4, 9, 77, 5},
        {"<PartConfig PartSize=\"2097152000\"", "<PartConfig", 0, 0, -1, 0, 77, 5},
        {"<SpliteResult>0</SpliteResult>", "", 0, 0, 4, 9, 77, 5},
        {"</Vornal_Tessaril>", "", 0, 0, 4, 9, 77, 5},  // not well-formed
    };
    // Each case starts from a fresh file with presets first 4, DeleteBlackBG 9, partSize 77 and
    // partIndex 5, so a value the reader never reached shows as its preset.
    for (const Case& c : cases) {
        ConfigFixture f;
        f.WriteWith(c.from, c.to);
        SplitConfigState s;
        s.first = 4;
        s.deleteBlackBG = 9;
        s.partSize = 77;
        s.partIndex = 5;
        // Per the table, "10" reads as status 1 while "2" or nothing read as 0; "  +12abc" gives
        // 12 and "x" gives 0; PartSize -5 gives 0; PartIndex 0 reads as 1. The missing cases show
        // the reading order: SpliteResult, the UnFinishInfo attributes as one group,
        // DeleteBlackBG, then PartConfig.
        EXPECT_EQ(ReadSplitConfig(f.image, &s), c.result) << c.to;
        EXPECT_EQ(s.status, c.status) << c.to;
        EXPECT_EQ(s.first, c.first) << c.to;
        EXPECT_EQ(s.deleteBlackBG, c.black) << c.to;
        EXPECT_EQ(s.partSize, c.partSize) << c.to;
        EXPECT_EQ(s.partIndex, c.partIndex) << c.to;
    }
}

TEST(SplitConfig, UpdateNeedsTheFileAndItsElements) {
    ConfigFixture f;
    // Without a file, Update fails and creates none.
    EXPECT_EQ(UpdateSplitConfig(f.image, 1, 0, 0, 0, 1), 0);
    EXPECT_FALSE(PathExists(f.Path()));
    // With PartConfig renamed, Update misses an element and must leave every byte of the file as
    // it was.
    f.WriteWith("<PartConfig", "<Other");
    const std::string before = ReadFileBytes(f.Path());
    EXPECT_EQ(UpdateSplitConfig(f.image, 1, 0, 0, 0, 1), 0);
    EXPECT_EQ(ReadFileBytes(f.Path()), before);
}

TEST(SplitConfig, AFailedSaveKeepsTheOldFile) {
    ConfigFixture f;
    ASSERT_EQ(WriteSplitConfig(f.image, 0, -1, -1, -1, 0, 100), 1);
    const std::string before = ReadFileBytes(f.Path());
    // The temporary file cannot be created where a folder of its name stands.
    ASSERT_TRUE(CreateOneDirectory(f.Path() + ".tmp"));
    EXPECT_EQ(UpdateSplitConfig(f.image, 0, 1, 2, 3, 1), 0);
    EXPECT_EQ(WriteSplitConfig(f.image, 0, -1, -1, -1, 1, 100), 0);
    EXPECT_EQ(ReadFileBytes(f.Path()), before);
}

// Files no writer of configurations makes, built to exhaust the XML parser (its recursion, its
// pairwise attribute check, its memory), are refused before parsing; the caller's values stay.
// A file of the usual shape with CR LF line ends, comments and deep-enough nesting still reads.
TEST(SplitConfig, HostileFilesAreRefusedBeforeParsing) {
    // 50000 open tags aim at the parser's recursion, the 200000 attributes at its pairwise
    // duplicate check, and 17 MB, beyond the 16 MB cap, at its memory.
    std::string nested;
    for (int i = 0; i < 50000; ++i) nested += "<a>";
    std::string attributes = "<Vornal_Tessaril><FinishStatus a0=\"0\"";
    for (int i = 1; i < 200000; ++i) attributes += " a" + std::to_string(i) + "=\"0\"";
    attributes += "/></Vornal_Tessaril>";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"nested", nested},
        {"attributes", attributes},
        {"above 16 MB", "<Vornal_Tessaril>" + std::string(17 << 20, ' ') + "</Vornal_Tessaril>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigFixture f;
        // A valid save first creates the configuration's folder; its bytes are then replaced by
        // the hostile text.
        ASSERT_EQ(WriteSplitConfig(f.image, 0, 1, 2, 3, 0, 2097152000ULL), 1);
        ASSERT_TRUE(WriteFileBytes(f.Path(), c.text));
        SplitConfigState s;
        s.first = 7;
        EXPECT_EQ(ReadSplitConfig(f.image, &s), 0);
        EXPECT_EQ(s.first, 7);
        // Update refuses too and does not rewrite the file, whose size stays that of the hostile
        // text.
        EXPECT_EQ(UpdateSplitConfig(f.image, 1, 0, 0, 0, 1), 0);
        EXPECT_EQ(ReadFileBytes(f.Path()).size(), c.text.size());
    }
    // A folder under the file's name.
    ConfigFixture f;
    ASSERT_EQ(WriteSplitConfig(f.image, 0, 1, 2, 3, 0, 2097152000ULL), 1);
    ASSERT_TRUE(DeleteFilePath(f.Path()));
    // A folder where the file should be makes reading fail rather than read nothing.
    ASSERT_TRUE(CreateOneDirectory(f.Path()));
    SplitConfigState s;
    EXPECT_EQ(ReadSplitConfig(f.image, &s), 0);

    // What TinyXML's own loading accepts is read alike: CR LF and CR line ends, comments,
    // attributes in single quotes, a few levels of unknown elements.
    ConfigFixture g;
    ASSERT_EQ(WriteSplitConfig(g.image, 0, 4, 5, 6, 1, 3000000ULL), 1);
    std::string text = ReadFileBytes(g.Path());
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const size_t at = crlf.find("<SpliteResult>");
    // Before SpliteResult go a comment holding a tag-like "<note>", unknown nested elements, an
    // attribute in single quotes holding '>', and a lone CR line end, all of which the reader must
    // skip.
    crlf.insert(at, "<!-- a <note> --><x><y><z q='>'/></y></x>\r");
    ASSERT_TRUE(WriteFileBytes(g.Path(), crlf));
    SplitConfigState read;
    EXPECT_EQ(ReadSplitConfig(g.image, &read), 1);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.third, 6);
    EXPECT_EQ(read.deleteBlackBG, 1);
    EXPECT_EQ(read.partSize, 3000000u);
    TiXmlDocument doc;
    // TinyXML's own loader accepts the same bytes, so the reader's checks before parsing refuse
    // nothing here that TinyXML reads.
    ASSERT_TRUE(doc.LoadFile(g.Path().c_str()));
}
