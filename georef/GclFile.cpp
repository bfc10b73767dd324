// The correction file (".GCL"): CR LF text lines in the system code page, no header.
//   PIXELSIZE:<width>, <height>,
//   CORRECTTYPE:BOUNDARY | CONTROLPOINT | NULL
//   BOUNDARYRECT:<west>, <north>, <east>, <south>,      (boundary only; ten decimals)
//   CTRLPOINT:<used>,<name>,<px>,<py>,<north>,<east>,<resN>,<resE>,   (control points only)
// The reader is lenient: unknown lines, lines with too few fields and lines out of order are
// ignored, and numbers are read as far as they go.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "georef/CorrectModel.h"
#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/LenientNumber.h"
#include "platform/TextCodec.h"

namespace {

constexpr std::string_view kPixelSize = "PIXELSIZE:";
constexpr std::string_view kCorrectType = "CORRECTTYPE:";
constexpr std::string_view kBoundaryRect = "BOUNDARYRECT";
constexpr std::string_view kControlPoint = "CTRLPOINT:";
// Keywords that make a line something else wherever they appear in it.
constexpr std::string_view kLineKeywords[] = {kCorrectType, kPixelSize};

bool Contains(std::string_view line, std::string_view word) {
    return line.find(word) != std::string_view::npos;
}

// Field k of `values`: the piece after the k-th comma up to the next one; the last field runs
// to the end of the line. Returns false when fewer than `count` fields exist.
bool SplitFields(std::string_view values, size_t count, std::string_view* fields) {
    size_t start = 0;
    for (size_t k = 0; k < count; ++k) {
        if (start > values.size()) return false;
        const size_t comma = values.find(',', start);
        if (comma == std::string_view::npos) {
            if (k + 1 < count) return false;
            fields[k] = values.substr(start);
        } else {
            fields[k] = values.substr(start, comma - start);
        }
        start = comma == std::string_view::npos ? values.size() + 1 : comma + 1;
    }
    return true;
}

// The text after the first occurrence of `keyword`, or nothing when it does not occur.
bool ValuesAfter(std::string_view line, std::string_view keyword, std::string_view& values) {
    const size_t at = line.find(keyword);
    if (at == std::string_view::npos) return false;
    values = line.substr(at + keyword.size());
    return true;
}

void ApplyLine(CMapImageCorrect& m, std::string_view line) {
    std::string_view values;
    std::string_view f[8];
    if (Contains(line, kCorrectType)) {
        m.correctType = Contains(line, "BOUNDARY")       ? CorrectTypeBoundary
                        : Contains(line, "CONTROLPOINT") ? CorrectTypeControlPoint
                                                         : CorrectTypeNone;
        return;
    }
    if (Contains(line, kBoundaryRect) && m.correctType == CorrectTypeBoundary) {
        if (ValuesAfter(line, "BOUNDARYRECT:", values) && SplitFields(values, 4, f)) {
            m.west = ParseLenientDouble(f[0]);
            m.north = ParseLenientDouble(f[1]);
            m.east = ParseLenientDouble(f[2]);
            m.south = ParseLenientDouble(f[3]);
        }
        return;
    }
    if (ValuesAfter(line, kPixelSize, values)) {
        if (SplitFields(values, 2, f)) {
            m.pixelWidth = ParseLenientInt32(f[0]);
            m.pixelHeight = ParseLenientInt32(f[1]);
        }
        return;
    }
    if (m.correctType == CorrectTypeControlPoint && ValuesAfter(line, kControlPoint, values)) {
        if (!SplitFields(values, 8, f)) return;
        ImageCorrectPoint p;
        p.used = ParseLenientInt32(f[0]);
        p.name.assign(f[1]);
        p.pixelX = ParseLenientInt32(f[2]);
        p.pixelY = ParseLenientInt32(f[3]);
        p.measured.x = ParseLenientDouble(f[4]);
        p.measured.y = ParseLenientDouble(f[5]);
        p.residual.x = ParseLenientDouble(f[6]);
        p.residual.y = ParseLenientDouble(f[7]);
        m.points.push_back(std::move(p));
    }
}

// The system's text for an error number; a general one when none was recorded.
std::string SystemErrorText(int error) { return std::strerror(error != 0 ? error : EIO); }

void Append(std::string& out, std::initializer_list<std::string_view> parts) {
    for (std::string_view p : parts) out.append(p);
}

}  // namespace

namespace {
// A name as the model holds it (system code page) in the file's character set, and back. A
// name that cannot be converted keeps its bytes: nothing is ever replaced on the way.
std::string NameInCharset(const std::string& name, const std::string& from, const std::string& to) {
    if (from.empty() || to.empty() || from == to) return name;
    std::string converted;
    return ConvertCharset(name, from, to, converted) ? converted : name;
}
}  // namespace

void CMapImageCorrect::ApplyGclText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    points.clear();
    lastFit.Reset();
    // A file written on a system with another code page: GB18030 (Chinese Windows) is the
    // one whose text is known to turn up beside images. Text valid in neither is read as it
    // is, and its names keep their bytes.
    gclCharset.clear();
    const std::string whole(text);
    if (!IsValidInCharset(whole, SystemCodePage()) &&
        IsValidInCharset(whole, kChineseWindowsCharset))
        gclCharset = kChineseWindowsCharset;
    // A line ends at LF (a CR before it stays in the line); once no LF is left, at CR. A last
    // line without either is not read.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.find('\r', pos);
        if (end == std::string_view::npos) break;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() < 10) continue;
        const size_t before = points.size();
        ApplyLine(*this, line);
        if (points.size() > before)
            points.back().name = NameInCharset(points.back().name, gclCharset, SystemCodePage());
    }
    // The load-time fit uses a solver of its own: the model's solver keeps the last fit that
    // the compute job made. A failed fit leaves residuals and boundary as read.
    if (correctType == CorrectTypeControlPoint && points.size() > 1) {
        CMapImageFourParameter temporary;
        FitWith(temporary);
    }
}

int32_t CMapImageCorrect::ReadGcl() {
    if (gclPath.empty()) return 0;
    CFileObject file;
    if (!file.Open(gclPath, CFileObject::modeRead)) return 0;
    const int64_t length = file.GetLength();
    if (length < 0) return 0;
    // Memory grows with the file's size (its text, then its points); a file too large for the
    // memory available counts as one that cannot be read.
    try {
        std::string text;
        // Read in pieces up to the file's length; the text ends at the first zero byte, so
        // nothing after it is kept.
        constexpr uint32_t kPiece = 1 << 20;
        int64_t done = 0;
        while (done < length) {
            const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(kPiece, length - done));
            const size_t old = text.size();
            text.resize(old + want);
            const uint32_t got = file.Read(&text[old], want);
            if (got != want) return 0;  // a read error or a file cut short meanwhile
            done += got;
            const size_t zero = text.find('\0', old);
            if (zero != std::string::npos) {
                text.resize(zero);
                break;
            }
        }
        file.Close();
        ApplyGclText(text);
    } catch (const std::bad_alloc&) {
        std::vector<ImageCorrectPoint>().swap(points);
        return 0;
    }
    return 1;
}

std::string CMapImageCorrect::GclText() const {
    std::string out;
    Append(out,
           {"PIXELSIZE:", std::to_string(pixelWidth), ", ", std::to_string(pixelHeight), ",\r\n"});
    if (correctType == CorrectTypeBoundary) {
        out += "CORRECTTYPE:BOUNDARY\r\n";
        Append(out, {"BOUNDARYRECT:", FormatFixed(west, 10), ", ", FormatFixed(north, 10), ", ",
                     FormatFixed(east, 10), ", ", FormatFixed(south, 10), ", \r\n"});
    } else if (correctType == CorrectTypeControlPoint) {
        out += "CORRECTTYPE:CONTROLPOINT\r\n";
        for (const ImageCorrectPoint& p : points) {
            const std::string name =
                NameInCharset(StorablePointName(p.name), SystemCodePage(), gclCharset);
            Append(out, {"CTRLPOINT:", std::to_string(p.used), ",", name, ",",
                         std::to_string(p.pixelX), ",", std::to_string(p.pixelY), ",",
                         FormatFixed(p.measured.x, 3), ",", FormatFixed(p.measured.y, 3), ",",
                         FormatFixed(p.residual.x, 3), ",", FormatFixed(p.residual.y, 3), ",\r\n"});
        }
    } else {
        out += "CORRECTTYPE:NULL\r\n";
    }
    return out;
}

bool CMapImageCorrect::WriteGcl() {
    lastWriteError.clear();
    if (gclPath.empty()) return false;
    for (ImageCorrectPoint& p : points)
        if (!IsStorablePointName(p.name)) p.name = StorablePointName(p.name);
    std::string text;
    try {
        text = GclText();
    } catch (const std::bad_alloc&) {
        lastWriteError = std::strerror(ENOMEM);
        return false;
    }

    // Write a complete new file beside the old one and only then put it in the old one's
    // place, so that a full disk or a crash never leaves a cut-off correction file.
    errno = 0;
    const ReplaceOutcome outcome = WriteFileReplacing(gclPath, gclPath + ".tmp~", text);
    if (outcome == ReplaceOutcome::Written) return true;
    if (outcome == ReplaceOutcome::Failed) {
        lastWriteError = SystemErrorText(errno);
        return false;
    }
    // No new file can be made in the folder (no right to create files there): write over the
    // old file in place, which may still be allowed.
    // Written over the old bytes and cut to length after, then flushed: a full disk or a
    // crash half-way never leaves less than the old file's length of bytes.
    const int temporaryError = errno;
    errno = 0;
    if (OverwriteFileInPlace(gclPath, text)) return true;
    // The old file's error says more when there is one; else why the folder refused.
    lastWriteError = SystemErrorText(errno != 0 ? errno : temporaryError);
    return false;
}

bool CMapImageCorrect::IsStorablePointName(std::string_view name) {
    if (name.find_first_of(std::string_view(",\r\n\0", 4)) != std::string_view::npos) return false;
    for (std::string_view keyword : kLineKeywords)
        if (Contains(name, keyword)) return false;
    return true;
}

std::string CMapImageCorrect::StorablePointName(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c == ',' || c == '\r' || c == '\n' || c == '\0') c = ' ';
    for (std::string_view keyword : kLineKeywords) {
        for (size_t at = s.find(keyword); at != std::string::npos; at = s.find(keyword, at))
            s[at + keyword.size() - 1] = ';';
    }
    return s;
}
