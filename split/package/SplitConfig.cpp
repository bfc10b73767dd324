#include "split/package/SplitConfig.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/Clock.h"
#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "raster/LargeImage.h"
#include "split/package/Md5Digest.h"
#include "split/package/SplitNames.h"

namespace {
// Leading blanks, an optional sign, the digits up to the first other character; 0 without
// digits. Values beyond 64 bits saturate.
int64_t ParseDecimal(const char* text) { return text ? std::strtoll(text, nullptr, 10) : 0; }

int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A 0/1 switch held as element text: 1 when the text begins with "1". An empty element (or
// one without text) leaves *value as it was, which callers preset to 0.
void ReadSwitch(const TiXmlElement* e, int32_t* value) {
    const char* text = e->GetText();
    if (text && *text) *value = text[0] == '1' ? 1 : 0;
}

void AddTextElement(TiXmlElement* parent, const char* name, const std::string& text) {
    auto* e = new TiXmlElement(name);
    e->LinkEndChild(new TiXmlText(text.c_str()));
    parent->LinkEndChild(e);
}

// TinyXML's own layout (the printer lays out exactly as SaveFile does), written to a
// temporary file that replaces the old one only once all its bytes are on the disk.
bool SaveDocument(const TiXmlDocument& doc, const std::string& path) {
    TiXmlPrinter printer;
    doc.Accept(&printer);
    if (WriteFileReplacing(path, path + ".tmp", printer.Str()) == ReplaceOutcome::Written)
        return true;
    // A full disk has no room for the temporary file, yet the position must still be
    // recorded (the last tile before the GCP file): the file's own room takes it.
    return errno == ENOSPC && OverwriteFileInPlace(path, printer.Str());
}

struct LoadedConfig {
    TiXmlDocument doc;
    TiXmlElement* container = nullptr;
};

// No configuration this system writes comes near these; a file beyond them is refused before
// the XML parser, whose recursion and attribute handling a hostile file could exhaust.
constexpr int64_t kMaxConfigBytes = 16 * 1024 * 1024;
constexpr int kMaxConfigDepth = 64;
constexpr int64_t kMaxConfigAttributes = 4096;

// A cheap pass over the markup: the deepest nesting of elements and the number of attribute
// assignments, each counted as far as the limit (comments, declarations and texts do not
// count, quoted attribute values are skipped).
bool WithinConfigBounds(const std::string& text) {
    int depth = 0;
    int64_t attributes = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != '<') continue;
        if (i + 1 >= n) break;
        const char c = text[i + 1];
        if (c == '!' || c == '?') {  // a comment, CDATA, doctype or declaration
            const char* end = c == '!' && text.compare(i, 4, "<!--") == 0 ? "-->" : ">";
            const size_t close = text.find(end, i + 2);
            if (close == std::string::npos) break;
            i = close;
            continue;
        }
        if (c == '/') {
            if (depth > 0) --depth;
            const size_t close = text.find('>', i);
            if (close == std::string::npos) break;
            i = close;
            continue;
        }
        // An opening tag: count its assignments, skipping quoted values, up to its end.
        size_t j = i + 1;
        char quote = 0;
        for (; j < n; ++j) {
            const char d = text[j];
            if (quote) {
                if (d == quote) quote = 0;
            } else if (d == '"' || d == '\'') {
                quote = d;
            } else if (d == '=') {
                if (++attributes > kMaxConfigAttributes) return false;
            } else if (d == '>') {
                break;
            }
        }
        if (j >= n) break;
        if (text[j - 1] != '/' && ++depth > kMaxConfigDepth) return false;
        i = j;
    }
    return true;
}

// Reads the file as TinyXML's LoadFile does (line ends made LF), but only a regular file of a
// bounded size and shape; no link is followed.
bool ParseConfigFile(const std::string& path, TiXmlDocument* doc) {
    std::string text;
    if (!ReadWholeFile(path, kMaxConfigBytes, &text, nullptr, CFileObject::modeNoFollow) ||
        !WithinConfigBounds(text))
        return false;
    std::string normal;
    normal.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normal += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            normal += text[i];
        }
    }
    doc->SetValue(path.c_str());
    doc->Parse(normal.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !doc->Error();
}

// Loads the file and finds the container: the root's first child element, whatever the names.
bool LoadConfig(const std::string& path, LoadedConfig* loaded) {
    if (!ParseConfigFile(path, &loaded->doc)) return false;
    TiXmlElement* root = loaded->doc.FirstChildElement();
    loaded->container = root ? root->FirstChildElement() : nullptr;
    return loaded->container != nullptr;
}
}  // namespace

std::string SplitConfigPath(const CLargeImage& image) {
    return MakeSplitNames(image.filePath, image.outputFolder).basePath + ".xml";
}

std::string SplitConfigEncoding() {
    std::string cs = SystemCodePage();
    std::transform(cs.begin(), cs.end(), cs.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (cs == "GB2312" || cs == "GBK" || cs == "CP936" || cs == "EUC-CN") return "gb2312";
    return SystemCodePage();
}

int32_t WriteSplitConfig(const CLargeImage& image, int32_t status, int32_t first, int32_t second,
                         int32_t third, int32_t deleteBlackBG, uint64_t partSize) {
    const SplitNames names = MakeSplitNames(image.filePath, image.outputFolder);
    CreateOneDirectory(names.imageDir);  // an existing directory is fine

    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", SplitConfigEncoding().c_str(), "yes"));
    auto* root = new TiXmlElement("Vornal_Tessaril");
    doc.LinkEndChild(root);
    auto* container = new TiXmlElement("FinishStatus");
    root->LinkEndChild(container);

    const LocalTime t = GetLocalTimeNow();
    AddTextElement(container, "Time",
                   FormatText("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                              t.minute, t.second));
    AddTextElement(container, "Declare", status == 1 ? "Splite Success" : "Splite unFinished");
    CMd5Digest md5;
    md5.Compute(image.filePath);  // an empty text when the digest fails
    AddTextElement(container, "MD5", md5.Result());
    AddTextElement(container, "SrcFilePath", image.filePath);
    AddTextElement(container, "DesFilePath", names.basePath);
    AddTextElement(container, "SpliteResult", status == 1 ? "1" : "0");
    if (status == 0) {
        auto* info = new TiXmlElement("UnFinishInfo");
        info->SetAttribute("First", first);
        info->SetAttribute("Second", second);
        info->SetAttribute("Third", third);
        info->LinkEndChild(new TiXmlText("Dir And File Index"));
        container->LinkEndChild(info);
    }
    AddTextElement(container, "DeleteBlackBG", deleteBlackBG == 1 ? "1" : "0");
    auto* part = new TiXmlElement("PartConfig");
    part->SetAttribute("PartSize", FormatText("%" PRIu64, partSize).c_str());
    part->SetAttribute("PartIndex", 1);
    part->LinkEndChild(new TiXmlText("Part Size and Index"));
    container->LinkEndChild(part);

    return SaveDocument(doc, names.basePath + ".xml") ? 1 : 0;
}

int32_t ReadSplitConfig(const CLargeImage& image, SplitConfigState* state) {
    return ReadSplitConfigFile(SplitConfigPath(image), state);
}

int32_t ReadSplitConfigFile(const std::string& path, SplitConfigState* state) {
    if (!PathExists(path)) {
        state->status = -1;
        return 1;
    }
    LoadedConfig loaded;
    if (!LoadConfig(path, &loaded)) return 0;
    const TiXmlElement* c = loaded.container;

    const TiXmlElement* result = c->FirstChildElement("SpliteResult");
    if (!result) return 0;
    ReadSwitch(result, &state->status);

    const TiXmlElement* info = c->FirstChildElement("UnFinishInfo");
    if (!info) return 0;
    const char* first = info->Attribute("First");
    const char* second = info->Attribute("Second");
    const char* third = info->Attribute("Third");
    // A position with a part missing is no position: keep the caller's.
    if (!first || !second || !third) return 0;
    state->first = ClampToInt32(ParseDecimal(first));
    state->second = ClampToInt32(ParseDecimal(second));
    state->third = ClampToInt32(ParseDecimal(third));

    const TiXmlElement* black = c->FirstChildElement("DeleteBlackBG");
    if (!black) return 0;
    ReadSwitch(black, &state->deleteBlackBG);

    const TiXmlElement* part = c->FirstChildElement("PartConfig");
    if (!part) return 0;
    const char* size = part->Attribute("PartSize");
    const char* index = part->Attribute("PartIndex");
    if (!size || !index) return 0;
    const int64_t partSize = ParseDecimal(size);
    state->partSize = partSize > 0 ? static_cast<uint64_t>(partSize) : 0;
    state->partIndex = std::max(1, ClampToInt32(ParseDecimal(index)));
    return 1;
}

int32_t UpdateSplitConfig(const CLargeImage& image, int32_t status, int32_t first, int32_t second,
                          int32_t third, int32_t partIndex) {
    const std::string path = SplitConfigPath(image);
    if (!PathExists(path)) return 0;
    LoadedConfig loaded;
    if (!LoadConfig(path, &loaded)) return 0;
    TiXmlElement* result = loaded.container->FirstChildElement("SpliteResult");
    TiXmlElement* info = loaded.container->FirstChildElement("UnFinishInfo");
    TiXmlElement* part = loaded.container->FirstChildElement("PartConfig");
    if (!result || !info || !part) return 0;
    result->Clear();
    result->LinkEndChild(new TiXmlText(status == 1 ? "1" : "0"));
    info->SetAttribute("First", first);
    info->SetAttribute("Second", second);
    info->SetAttribute("Third", third);
    part->SetAttribute("PartIndex", partIndex);
    return SaveDocument(loaded.doc, path) ? 1 : 0;
}
