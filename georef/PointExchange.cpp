/*
 * Moves control points between the model and two text formats: a CSV of name, pixel x, pixel y,
 * north, east and used, and the georeferencer's points format of map X/Y, source X/Y and an enable
 * flag. Readers walk the non-blank lines and split each one. They check every field strictly and
 * stop at the first fault, which LineFault records with its line number while emptying the points.
 * In the points format, source positions go through the image's geotransform when it has one;
 * otherwise they are the pixel column and the negated row.
 */
#include "georef/PointExchange.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/FileObject.h"
#include "platform/FormatText.h"
#include "platform/TextCodec.h"
#include "platform/TextTable.h"
#include "raster/ImageType.h"

namespace {

// Written at the start of every CSV export and skipped at the start of any file read.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Also the header that IsHeader looks for, ignoring case, on the first line of a CSV import.
constexpr std::string_view kCsvHeader = "name,pixel x,pixel y,north,east,used";
constexpr std::string_view kQgisHeader = "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual";
constexpr int kCsvFields = 6;
constexpr int kQgisMinFields = 5;  // older files stop after the enable flag

// Also drops a trailing CR, so a CR LF line end left by a split at LF disappears.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The shortest plain decimal text that reads back as the same double, whatever the locale.
std::string NumberText(double v) {
    // Room for every finite double in plain notation (about 330 characters at the extremes).
    char buf[400];
    // Fixed format with no precision writes the fewest digits that read back exactly; for example,
    // 0.1 gives "0.1" and 1e20 gives twenty-one digits with no exponent.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// A whole field that is one finite decimal number, and nothing else.
bool StrictNumber(std::string_view text, double* value) {
    text = Trim(text);
    // from_chars takes no leading '+', so it is stripped here; "+-5" would otherwise read as -5
    // and is refused instead.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    if (text.empty()) return false;
    const auto r =
        std::from_chars(text.data(), text.data() + text.size(), *value, std::chars_format::general);
    // The whole field must be consumed: "12abc" fails the end check, "1e400" fails as out of
    // range, and "inf" parses but is not finite.
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(*value);
}

// Pixel positions are whole; a sub-pixel position from another tool goes to the nearest.
int64_t NearestPixel(double v) { return static_cast<int64_t>(std::floor(v + 0.5)); }

// Fail sets the error, clears any points read so far and returns false. Callers can return its
// result directly, which also stops ForEachLine. A line of 0 means the point came from no file
// line, so no line prefix is added.
struct LineFault {
    PointImport* result;
    int32_t line;
    bool Fail(const std::string& what) const {
        result->ok = false;
        result->line = line;
        result->error = line > 0 ? FormatText(Tr(txt::kPointsLineFmt), line, what.c_str()) : what;
        result->points.clear();
        return false;
    }
};

// Splits a line at commas; a field in double quotes may hold commas and doubled quotes.
bool SplitCsvLine(std::string_view line, std::vector<std::string>* fields) {
    fields->clear();
    std::string field;
    bool quoted = false, wasQuoted = false;
    // A quote opens a field only when nothing but blanks precede it in that field. After the
    // closing quote, blanks are dropped, so ` "a,b" ,c` gives the fields `a,b` and `c`.
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && Trim(field).empty() && !wasQuoted) {
            field.clear();
            quoted = wasQuoted = true;
        } else if (c == ',') {
            // A quoted field keeps its inner and edge spaces; an unquoted one is trimmed.
            fields->push_back(wasQuoted ? field : std::string(Trim(field)));
            field.clear();
            wasQuoted = false;
        } else if (!(wasQuoted && (c == ' ' || c == '\t' || c == '\r'))) {
            field += c;
        }
    }
    // A quote still open at the end of the line fails the whole line.
    if (quoted) return false;
    fields->push_back(wasQuoted ? field : std::string(Trim(field)));
    return true;
}

// Calls fn(lineNumber, line) for every line that is not blank; stops when fn returns false.
template <typename Fn>
bool ForEachLine(std::string_view text, Fn fn) {
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    // Blank lines are counted but skipped, so the numbers passed on match the lines an editor
    // shows.
    int32_t number = 0;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // A last line without LF is still read.
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (Trim(line).empty()) continue;
        if (!fn(number, line)) return false;
    }
    return true;
}

bool IsHeader(const std::vector<std::string>& fields, std::string_view header) {
    std::vector<std::string> names;
    SplitCsvLine(header, &names);
    // A shorter first line passes when its fields match the header's first names: "#Name,Pixel X"
    // matches the CSV header. The `| 0x20` fold makes ASCII letters compare regardless of case.
    if (fields.size() < 2 || fields.size() > names.size()) return false;
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string f = fields[i];
        if (i == 0 && !f.empty() && f[0] == '#') f.erase(0, 1);
        if (f.size() != names[i].size() ||
            !std::equal(f.begin(), f.end(), names[i].begin(),
                        [](char a, char b) { return (a | 0x20) == (b | 0x20); }))
            return false;
    }
    return true;
}

bool ReadNumber(const LineFault& fault, const std::string& text, const char* column,
                double* value) {
    if (StrictNumber(text, value)) return true;
    return fault.Fail(FormatText(Tr(txt::kPointsBadNumber), column, text.c_str()));
}

// Only "0" or "1" after trimming; "yes" or "2" fail the line.
bool ReadFlag(const LineFault& fault, const std::string& text, const char* column, int32_t* flag) {
    const std::string_view t = Trim(text);
    if (t == "0" || t == "1") {
        *flag = t == "1" ? 1 : 0;
        return true;
    }
    return fault.Fail(FormatText(Tr(txt::kPointsBadFlag), column, text.c_str()));
}

// The checks a point typed into the control-point dialog and picked on the image meets.
bool CheckPoint(const LineFault& fault, const std::string& utf8Name, double px, double py,
                int32_t width, int32_t height, ImageCorrectPoint* point) {
    // A non-empty name that comes back empty from the conversion to the system code page is
    // refused.
    const std::string name = Utf8ToAnsi(utf8Name);
    if (!utf8Name.empty() && name.empty()) return fault.Fail(Tr(txt::kPointNameNotEncodable));
    if (!CMapImageCorrect::IsStorablePointName(name))
        return fault.Fail(Tr(txt::kPointNameNotStorable));
    // A pixel beyond any image (1e20) has no whole-number form: it is reported as given.
    const auto far = [](double v) { return !(std::fabs(v) < 1e15); };
    if (far(px) || far(py))
        return fault.Fail(FormatText(Tr(txt::kPointsOffImageText), FormatText("%.10g", px).c_str(),
                                     FormatText("%.10g", py).c_str(), width, height));
    // Halves round up, and the image's width and height are themselves allowed. With width 100, x
    // 100.4 gives 100 and is accepted; 100.5 gives 101 and is refused.
    const int64_t x = NearestPixel(px), y = NearestPixel(py);
    if (x < 0 || y < 0 || x > width || y > height)
        return fault.Fail(FormatText(Tr(txt::kPointsOffImage),
                                     static_cast<int>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                                     static_cast<int>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)),
                                     width, height));
    point->name = name;
    point->pixelX = static_cast<int32_t>(x);
    point->pixelY = static_cast<int32_t>(y);
    return true;
}

// One CSV row (name, pixel x, pixel y, north, east, used) as a point, appended to the result.
bool ReadCsvPoint(const LineFault& fault, const std::vector<std::string>& f, int32_t width,
                  int32_t height) {
    ImageCorrectPoint p;
    double px = 0, py = 0;
    // Numbers are checked in column order before the name and position, so the first bad column is
    // the one reported.
    if (!ReadNumber(fault, f[1], "pixel x", &px) || !ReadNumber(fault, f[2], "pixel y", &py) ||
        !ReadNumber(fault, f[3], "north", &p.measured.x) ||
        !ReadNumber(fault, f[4], "east", &p.measured.y) || !ReadFlag(fault, f[5], "used", &p.used))
        return false;
    if (!CheckPoint(fault, f[0], px, py, width, height, &p)) return false;
    fault.result->points.push_back(p);
    return true;
}

// A georeferencer line: split at commas, or at tabs when it has no comma.
void SplitQgisLine(std::string_view line, std::vector<std::string>* fields) {
    // Commas win: tabs are split on only in a line with no comma. A line with neither becomes one
    // field.
    if (line.find(',') != std::string_view::npos || line.find('\t') == std::string_view::npos) {
        SplitCsvLine(line, fields);
        return;
    }
    fields->clear();
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // When no tab follows, `tab - start` overflows to a huge count, and substr then takes the
        // rest of the line.
        fields->emplace_back(Trim(line.substr(start, tab - start)));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
}

// A line of names only: none of its fields is a number.
bool IsNamesLine(const std::vector<std::string>& fields) {
    double ignored = 0;
    for (const std::string& f : fields)
        if (StrictNumber(f, &ignored)) return false;
    // A single field never counts as a names line, so a one-word first line goes on to the
    // field-count check.
    return fields.size() >= 2;
}

// The text after "#CRS:" names a geographic coordinate system (angles, not lengths).
bool IsGeographicCrs(std::string_view definition) {
    const std::string text(Trim(definition));
    if (text.empty()) return false;
    // GDAL's own error messages are silenced while the definition is parsed. A definition it
    // cannot read counts as not geographic.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    OGRSpatialReference srs;
    if (srs.SetFromUserInput(text.c_str()) != OGRERR_NONE) return false;
    return srs.IsGeographic() != 0;
}

// A file saved under another name (".csv", ".txt") by the georeferencer or a tool writing
// its format: "#CRS:" first, or its header.
bool LooksLikeQgis(std::string_view text) {
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    // Only the first line is examined. The third field may be "sourceX" or "pixelX", and the first
    // may carry a '#'.
    const std::string_view first = Trim(text.substr(0, text.find('\n')));
    if (first.substr(0, 5) == "#CRS:") return true;
    std::vector<std::string> f;
    SplitQgisLine(first, &f);
    if (f.size() < 4) return false;
    std::string a = f[0], b = f[2];
    if (!a.empty() && a[0] == '#') a.erase(0, 1);
    for (char& c : a) c = static_cast<char>(c | 0x20);
    for (char& c : b) c = static_cast<char>(c | 0x20);
    return a == "mapx" && (b == "sourcex" || b == "pixelx");
}

// A sentence about a file ended by the system's reason, in the current language's manner.
std::string WithReasonText(const std::string& sentence, int error) {
    // Language 0 takes a full-width colon; any other takes ": ". An error number of 0 reports
    // EIO's text.
    return sentence + (g_language == 0 ? "：" : ": ") + std::strerror(error != 0 ? error : EIO);
}

PointImport Finish(PointImport r) {
    // A file that parsed without fault but held no points is still a failure.
    if (r.ok && r.points.empty()) {
        r.ok = false;
        r.error = Tr(txt::kPointsNoPoints);
    }
    return r;
}

}  // namespace

PointFileFormat PointFileFormatOf(const std::string& path) {
    const std::string_view ext = ".points";
    // Only ".points" at the end, in any letter case, selects the points format; every other path
    // is CSV, including one shorter than the extension.
    if (path.size() < ext.size()) return PointFileFormat::Csv;
    const std::string_view tail = std::string_view(path).substr(path.size() - ext.size());
    return std::equal(tail.begin(), tail.end(), ext.begin(),
                      [](char a, char b) { return (a | 0x20) == b; })
               ? PointFileFormat::QgisPoints
               : PointFileFormat::Csv;
}

SourceFrame ReadSourceFrame(const std::string& imagePath) {
    SourceFrame frame;
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    GDALDatasetUniquePtr ds(
        GDALDataset::Open(GdalFileName(imagePath).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) return frame;
    frame.georeferenced = ds->GetGeoTransform(frame.gt) == CE_None;
    // Without a geotransform, gt is set back to SourceFrame's default.
    if (!frame.georeferenced) std::copy_n(SourceFrame().gt, 6, frame.gt);
    if (const OGRSpatialReference* srs = ds->GetSpatialRef()) {
        char* wkt = nullptr;
        if (srs->exportToWkt(&wkt) == OGRERR_NONE && wkt) frame.crs = wkt;
        CPLFree(wkt);
    }
    return frame;
}

std::string PointsToCsv(const std::vector<ImageCorrectPoint>& points) {
    // CSV output has CR LF line ends and starts with the mark and header.
    std::string text(kBom);
    text += std::string(kCsvHeader) + "\r\n";
    for (const ImageCorrectPoint& p : points) {
        std::string name = AnsiToUtf8(p.name);
        // Quoted only where a spreadsheet would misread it.
        if (name.find_first_of("\",") != std::string::npos || Trim(name) != name) {
            std::string q = "\"";
            for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
            name = q + "\"";
        }
        text += name + "," + std::to_string(p.pixelX) + "," + std::to_string(p.pixelY) + "," +
                NumberText(p.measured.x) + "," + NumberText(p.measured.y) + "," +
                (p.used ? "1" : "0") + "\r\n";
    }
    return text;
}

std::string PointsToQgis(const std::vector<ImageCorrectPoint>& points, const SourceFrame& frame) {
    // The CRS line holds the frame's WKT, which is empty when the image has none; lines end with
    // LF only.
    std::string text = "#CRS: " + frame.crs + "\n" + std::string(kQgisHeader) + "\n";
    const double* gt = frame.gt;
    for (const ImageCorrectPoint& p : points) {
        // Without a geotransform, the row is negated here, and PointsFromQgis negates it back on
        // import.
        double sx = p.pixelX, sy = -static_cast<double>(p.pixelY);
        if (frame.georeferenced) {
            // Example: gt {500000, 2, 0, 4000000, 0, -2} sends pixel (10, 20) to (500020,
            // 3999960).
            sx = gt[0] + p.pixelX * gt[1] + p.pixelY * gt[2];
            sy = gt[3] + p.pixelX * gt[4] + p.pixelY * gt[5];
        }
        // Map X is east, map Y north; so are dX and dY (residual.x is the north one).
        const double dx = p.residual.y, dy = p.residual.x;
        text += NumberText(p.measured.y) + "," + NumberText(p.measured.x) + "," + NumberText(sx) +
                "," + NumberText(sy) + "," + (p.used ? "1" : "0") + "," + NumberText(dx) + "," +
                NumberText(dy) + "," + NumberText(std::hypot(dx, dy)) + "\n";
    }
    return text;
}

PointImport PointsFromCsv(std::string_view text, int32_t width, int32_t height) {
    PointImport r;
    r.ok = true;
    bool first = true;
    std::vector<std::string> f;
    ForEachLine(text, [&](int32_t number, std::string_view line) {
        const LineFault fault{&r, number};
        if (!SplitCsvLine(line, &f)) return fault.Fail(Tr(txt::kPointsUnquoted));
        // Only the first non-blank line may be the header; any later header line fails the field
        // count or the number checks.
        const bool header = first && IsHeader(f, kCsvHeader);
        first = false;
        if (header) return true;
        if (f.size() != kCsvFields)
            return fault.Fail(
                FormatText(Tr(txt::kPointsFieldCount), kCsvFields, static_cast<int>(f.size())));
        return ReadCsvPoint(fault, f, width, height);
    });
    return Finish(std::move(r));
}

PointImport PointsFromQgis(std::string_view text, const SourceFrame& frame, int32_t width,
                           int32_t height, bool acceptGeographic) {
    PointImport r;
    r.ok = true;
    bool first = true;
    std::vector<std::string> f;
    const double* gt = frame.gt;
    // The determinant of the geotransform's 2x2 part. When it is zero, the transform cannot be
    // inverted, and the negated-row fallback is used.
    const double det = gt[1] * gt[5] - gt[2] * gt[4];
    ForEachLine(text, [&](int32_t number, std::string_view line) {
        const LineFault fault{&r, number};
        const std::string_view trimmed = Trim(line);
        // A CRS line is checked wherever it appears, not only first, and is never taken as a
        // point.
        if (trimmed.substr(0, 5) == "#CRS:") {
            if (!acceptGeographic && IsGeographicCrs(trimmed.substr(5))) {
                r.geographicCrs = true;
                return fault.Fail(Tr(txt::kPointsGeographicCrs));
            }
            return true;
        }
        SplitQgisLine(line, &f);
        // The first line is the header whatever it names (mapX,mapY,pixelX,pixelY in older
        // files, sourceX,sourceY now); a first line of numbers is a point.
        const bool header = first && (IsHeader(f, kQgisHeader) || IsNamesLine(f));
        first = false;
        if (header) return true;
        // Between 5 and 8 fields are accepted, but the message names only the minimum.
        if (f.size() < kQgisMinFields || f.size() > 8)
            return fault.Fail(
                FormatText(Tr(txt::kPointsFieldCount), kQgisMinFields, static_cast<int>(f.size())));
        ImageCorrectPoint p;
        double sx = 0, sy = 0, ignored = 0;
        // mapX is east and goes into measured.y; mapY is north and goes into measured.x.
        if (!ReadNumber(fault, f[0], "mapX", &p.measured.y) ||
            !ReadNumber(fault, f[1], "mapY", &p.measured.x) ||
            !ReadNumber(fault, f[2], "sourceX", &sx) || !ReadNumber(fault, f[3], "sourceY", &sy) ||
            !ReadFlag(fault, f[4], "enable", &p.used))
            return false;
        const char* const extra[] = {"dX", "dY", "residual"};
        // dX, dY and residual must be numbers, but their values are dropped, because residuals
        // come from the model's own fit.
        for (size_t k = 5; k < f.size(); ++k)
            if (!ReadNumber(fault, f[k], extra[k - 5], &ignored)) return false;
        double px = sx, py = -sy;
        if (frame.georeferenced && det != 0) {
            // The inverse of the raster's affine transform.
            const double dx = sx - gt[0], dy = sy - gt[3];
            // With the example gt above, (500020, 3999960) gives dx 20, dy -40 and det -4, so px =
            // 10 and py = 20.
            px = (gt[5] * dx - gt[2] * dy) / det;
            py = (gt[1] * dy - gt[4] * dx) / det;
        }
        // The file carries no names, so points are named P1, P2 and so on, in the order they are
        // accepted.
        if (!CheckPoint(fault, "P" + std::to_string(r.points.size() + 1), px, py, width, height,
                        &p))
            return false;
        r.points.push_back(p);
        return true;
    });
    return Finish(std::move(r));
}

bool ExportPointsFile(const std::string& path, const std::vector<ImageCorrectPoint>& points,
                      const SourceFrame& frame, std::string* error) {
    const std::string text = PointFileFormatOf(path) == PointFileFormat::QgisPoints
                                 ? PointsToQgis(points, frame)
                                 : PointsToCsv(points);
    errno = 0;
    // The text goes to path + ".tmp" first and then replaces the file.
    if (WriteFileReplacing(path, path + ".tmp", text) == ReplaceOutcome::Written) return true;
    // errno is read at once, before any later call can change it.
    const int why = errno != 0 ? errno : EIO;
    if (error) *error = WithReasonText(FormatText(Tr(txt::kPointsCannotWrite), path.c_str()), why);
    return false;
}

PointImport ImportPointsFile(const std::string& path, const SourceFrame& frame, int32_t width,
                             int32_t height, bool acceptGeographic) {
    // Tens of thousands of points take a megabyte; a larger file is no control-point file, and
    // its fields would take many times its size in memory. A FIFO is refused, not waited on.
    constexpr int64_t kMaxPointFileBytes = 16 * 1024 * 1024;
    std::string text, why;
    if (ReadWholeFile(path, kMaxPointFileBytes, &text, &why)) {
        // The points format is chosen by extension or by the first line's content, so a renamed
        // export is still read as one.
        const bool qgis = PointFileFormatOf(path) == PointFileFormat::QgisPoints || LooksLikeQgis(text);
        // A line of a great many separators (commas, or tabs in a tab-separated file) would
        // become as many fields in memory before the line is found wrong: it is found wrong
        // first.
        constexpr size_t kMostSeparators = 256;
        int32_t line = 1;
        size_t separators = 0;
        for (const char c : text) {
            if (c == '\n') {
                ++line;
                separators = 0;
            } else if ((c == ',' || c == '\t') && ++separators > kMostSeparators) {
                PointImport r;
                r.line = line;
                r.error = FormatText(
                    Tr(txt::kPointsLineFmt), line,
                    FormatText(Tr(txt::kPointsFieldCount), qgis ? kQgisMinFields : kCsvFields,
                               static_cast<int>(separators) + 1)
                        .c_str());
                return r;
            }
        }
        // Spreadsheets on Chinese Windows save CSV in GBK; everything else is UTF-8.
        std::string converted;
        // Text is converted only when it is not valid UTF-8 and the GB18030 conversion succeeds;
        // otherwise it is parsed as it is.
        if (!IsValidInCharset(text, "UTF-8") && ConvertCharset(text, "GB18030", "UTF-8", converted))
            text = converted;
        if (qgis) return PointsFromQgis(text, frame, width, height, acceptGeographic);
        return PointsFromCsv(text, width, height);
    }
    PointImport r;
    // A file that is not there, or not reachable, is told with the system's reason; one that
    // is there but refused (a FIFO, too large) with the reason it was refused.
    struct stat st {};
    // A file that stat cannot reach gets the system's reason, read from errno right after the
    // failed call.
    if (::stat(path.c_str(), &st) != 0) {
        r.error = WithReasonText(FormatText(Tr(txt::kPointsCannotRead), path.c_str()), errno);
        return r;
    }
    r.error = FormatText(Tr(txt::kPointsCannotRead), path.c_str()) +
              (g_language == 0 ? "：" : ": ") + why;
    return r;
}

PointImport EmbeddedControlPoints(const std::string& imagePath, int32_t width, int32_t height,
                                  bool acceptGeographic) {
    PointImport r;
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    GDALDatasetUniquePtr ds(
        GDALDataset::Open(GdalFileName(imagePath).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) {
        r.error = FormatText(Tr(txt::kPointsCannotRead), imagePath.c_str());
        return r;
    }
    const int count = ds->GetGCPCount();
    if (count <= 0) {
        r.error = Tr(txt::kNoEmbeddedPoints);
        return r;
    }
    const OGRSpatialReference* srs = ds->GetGCPSpatialRef();
    // A geographic GCP reference is refused unless the caller accepts it; GCPs with no reference
    // pass.
    if (!acceptGeographic && srs != nullptr && srs->IsGeographic()) {
        r.geographicCrs = true;
        r.error = Tr(txt::kPointsGeographicCrs);
        return r;
    }
    r.ok = true;
    const GDAL_GCP* gcps = ds->GetGCPs();
    for (int i = 0; i < count; ++i) {
        const LineFault fault{&r, 0};
        const GDAL_GCP& g = gcps[i];
        const std::string id = g.pszId != nullptr ? g.pszId : "";
        ImageCorrectPoint p;
        // GCP X is east and Y is north, so they are swapped into the model's north-first order.
        p.measured.x = g.dfGCPY;  // north
        p.measured.y = g.dfGCPX;  // east
        // Non-finite values are refused before the position check, and the message names the GCP's
        // id.
        if (!std::isfinite(g.dfGCPX) || !std::isfinite(g.dfGCPY) || !std::isfinite(g.dfGCPPixel) ||
            !std::isfinite(g.dfGCPLine)) {
            fault.Fail(FormatText(Tr(txt::kPointsBadNumber), "GCP", id.c_str()));
            return r;
        }
        // GCPs without an id are named by their position in the image's list: P1 for the first.
        if (!CheckPoint(fault, id.empty() ? "P" + std::to_string(i + 1) : id, g.dfGCPPixel,
                        g.dfGCPLine, width, height, &p))
            return r;
        r.points.push_back(p);
    }
    return Finish(std::move(r));
}

// Checks one row, such as a point typed into the dialog, by the same rules as a CSV line. The
// result holds either that one point or an error.
PointImport PointFromFields(const std::vector<std::string>& fields, int32_t width, int32_t height) {
    PointImport r;
    r.ok = true;
    const LineFault fault{&r, 0};
    if (fields.size() != kCsvFields)
        fault.Fail(
            FormatText(Tr(txt::kPointsFieldCount), kCsvFields, static_cast<int>(fields.size())));
    else
        ReadCsvPoint(fault, fields, width, height);
    return r;
}

// A null result means points may be entered; any other value is the message that refuses them.
const char* PointEntryRefusal(int32_t imageType, int32_t correctType) {
    if (imageType == ImageTypeImg) return Tr(txt::kPointsRefusedImg);
    if (correctType == CorrectTypeBoundary) return Tr(txt::kPointsRefusedBoundary);
    return nullptr;
}

bool ApplyImportedPoints(CMapImageCorrect& model, const std::vector<ImageCorrectPoint>& points,
                         bool append) {
    // Residuals are cleared on every imported point, since they belong to a fit that has not been
    // made with these points.
    if (!append) model.points.clear();
    for (ImageCorrectPoint p : points) {
        p.residual = Coordinate();
        model.points.push_back(p);
    }
    // Any points switch the model to control-point correction. The result is whether the
    // correction file could be written.
    if (!model.points.empty()) model.correctType = CorrectTypeControlPoint;
    return model.WriteGcl();
}
