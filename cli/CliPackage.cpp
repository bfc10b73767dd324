// tessaril-cli verify and extract: an exported package read back, as the field software
// reads it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/ArgParser.h"
#include "cli/CliOpen.h"
#include "cli/Commands.h"
#include "cli/JsonText.h"
#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/TextTable.h"
#include "split/package/PackageCheck.h"

const char* const kVerifyUsage =
    "usage: tessaril-cli verify FOLDER [--json] [--quiet]\n"
    "  check the package in FOLDER (the folder named after the image): the level file\n"
    "  against the image size, every index entry inside the pack and its parts, every tile\n"
    "  a 256 x 256 JPEG of the package's bands, the configuration complete. Prints a summary\n"
    "  and each fault with its level, row and column (the first 200, then how many more);\n"
    "  exit status 1 on any fault.\n"
    "  --json   the summary and the faults as one JSON object\n"
    "  --quiet  no progress and no report; the exit status tells the outcome\n";

const char* const kExtractUsage =
    "usage: tessaril-cli extract FOLDER --level L [--row I --column J] OUT [--quiet]\n"
    "       tessaril-cli extract FOLDER --level L --mosaic OUT.tif [--quiet]\n"
    "  write tiles of the package in FOLDER as the field software sees them: one tile\n"
    "  (OUT a .jpg file, or a folder), every tile of level L into the folder OUT\n"
    "  (ROWxCOLUMN.jpg), or with --mosaic the whole level as one GeoTIFF, georeferenced\n"
    "  from the package's .GCP file\n"
    "  --quiet  no report on standard output\n";

namespace {
// Accepts 0 through INT32_MAX only, so the -1 that marks an option as not given can never be
// typed.
bool ParseIndex(const std::string& text, int32_t* value) {
    long v = 0;
    if (!ParseNumberInRange(text, 0, INT32_MAX, &v)) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

bool EndsWithJpg(const std::string& path) {
    std::string lower;
    // Only ASCII capitals are lowered; other bytes pass through unchanged.
    for (char c : path) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const auto ends = [&](const std::string& s) {
        // The path must be strictly longer than the suffix, so ".jpg" alone does not count as a
        // file name while "a.JPG" does.
        return lower.size() > s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
    };
    return ends(".jpg") || ends(".jpeg");
}

// passed is true exactly when there are no faults. A fault's level is written only when it is not
// negative, and column only together with a non-negative row.
void PrintVerifyJson(const PackageReport& r, std::FILE* out) {
    JsonText json;
    json.BeginObject()
        .Bool("passed", r.faults.empty())
        .Integer("levels", r.levels)
        .Integer("tiles", r.tiles)
        .Integer("bytes", r.bytes)
        .Integer("parts", r.parts)
        .BeginArray("faults");
    for (const PackageFault& f : r.faults) {
        json.BeginObject();
        if (f.level >= 0) json.Integer("level", f.level);
        if (f.row >= 0) json.Integer("row", f.row).Integer("column", f.column);
        json.String("text", f.text).EndObject();
    }
    json.EndArray().EndObject();
    std::fputs(json.Text().c_str(), out);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    // Success requires the outcome Written from writing path + ".tmp" and replacing path with it;
    // any other outcome is false.
    return WriteFileReplacing(path, path + ".tmp", text) == ReplaceOutcome::Written;
}

// The package's folder must be one; otherwise says why on err.
bool RequirePackageFolder(const std::string& folder, std::FILE* err) {
    if (PathIsDirectory(folder)) return true;
    // The reason comes from NotAFolderError, so a missing folder and a file in its place are told
    // apart.
    std::fprintf(err, "%s\n",
                 TrWithReason(FormatText(Tr(txt::kCheckMissingFile), folder.c_str()),
                              NotAFolderError(folder))
                     .c_str());
    return false;
}

// The command line of an extract.
struct ExtractOptions {
    // -1 means not given. The parser rejects a negative level, so --level is required.
    int32_t level = -1;
    int32_t row = -1;  // with column, one tile; -1: every tile of the level
    int32_t column = -1;
    bool mosaic = false;
    std::string folder;  // the package's, a full path
    std::string target;  // the .jpg file, the folder or the mosaic
};

// False on a wrong command line.
bool ParseExtractOptions(const CliArgs& args, ExtractOptions* o, std::FILE** out, std::FILE* err) {
    ParsedCli parsed;
    if (!ParseCli("extract", args,
                  {{"level", 1}, {"row", 1}, {"column", 1}, {"mosaic", 0, true}, {"quiet"}},
                  &parsed, err))
        return false;
    // values[0] always exists for level, row and column because each takes one value. ParseCli
    // refuses a repeat of any of them.
    for (const auto& [name, values] : parsed.given) {
        int32_t* target = name == "level"    ? &o->level
                          : name == "row"    ? &o->row
                          : name == "column" ? &o->column
                                             : nullptr;
        // A number that is not a valid index makes the whole command line wrong.
        if (target && !ParseIndex(values[0], target)) return false;
    }
    o->mosaic = parsed.Has("mosaic");
    if (parsed.Has("quiet")) *out = QuietSink();
    const std::vector<std::string>& positional = parsed.positional;
    // Rejects: a positional count other than two, no level, row without column or column without
    // row, and --mosaic together with one tile.
    if (positional.size() != 2 || o->level < 0 || (o->row >= 0) != (o->column >= 0) ||
        (o->mosaic && o->row >= 0))
        return false;
    // Only the package folder is made absolute; the target stays as typed.
    o->folder = AbsolutePathForCli(positional[0]);
    o->target = positional[1];
    return true;
}

// The whole level as one GeoTIFF.
int ExtractMosaic(const LoadedPackage& p, const ExtractOptions& o, std::FILE* out, std::FILE* err) {
    std::string error;
    int64_t width = 0, height = 0;
    // The written size comes from LevelImageSize after the mosaic is written. ", georeferenced" is
    // added only when the package's GCP file was read.
    if (!WriteLevelMosaic(p, o.level, o.target, &error) ||
        !LevelImageSize(p, o.level, &width, &height)) {
        std::fprintf(err, "%s\n", error.c_str());
        return 1;
    }
    std::fprintf(out, "%s: level %d, %" PRId64 " x %" PRId64 " pixels%s\n", o.target.c_str(),
                 o.level, width, height, p.gcpRead ? ", georeferenced" : "");
    return 0;
}

// One tile into a .jpg file, or tiles into a folder under their package names.
int ExtractTiles(const LoadedPackage& p, const ExtractOptions& o, std::FILE* out, std::FILE* err) {
    const int32_t level = o.level;
    // The index is in range because CliExtract has already rejected a level at or beyond the level
    // count, and the parser has rejected a negative one.
    const PackageLevel& l = p.levels[static_cast<size_t>(level)];
    // A single file is written only when a tile is chosen and the target ends in .jpg or .jpeg.
    // Otherwise the target is a folder even for one tile: --row 2 --column 3 out writes
    // out/2x3.jpg.
    const bool oneFile = o.row >= 0 && EndsWithJpg(o.target);
    if (!oneFile && !CreateOutputFolderForCli(o.target, err)) return 1;
    int written = 0;
    std::string error;
    std::vector<uint8_t> jpeg;
    for (int32_t i = 0; i < l.rows; ++i) {
        for (int32_t j = 0; j < l.columns[static_cast<size_t>(i)]; ++j) {
            // Every tile is scanned, but only the chosen one is kept. A row or column outside the
            // level leaves written at 0.
            if (o.row >= 0 && (i != o.row || j != o.column)) continue;
            const int64_t n = p.TileNumber(level, i, j);
            // The first unreadable tile ends the extract with 1. Tiles already written stay on
            // disk.
            if (!p.ReadTile(n, &jpeg, &error)) {
                const std::string why =
                    error.empty() ? FormatText(Tr(txt::kExtractNoTile), level, i, j) : error;
                std::fprintf(
                    err, "%s\n",
                    FormatText(Tr(txt::kCheckFaultTile), level, i, j, why.c_str()).c_str());
                return 1;
            }
            const std::string path =
                oneFile ? o.target : JoinPath(o.target, FormatText("%dx%d.jpg", i, j));
            // errno is cleared so that a failed write which sets none is reported as EIO.
            errno = 0;
            if (!WriteBytes(path, jpeg)) {
                std::fprintf(err, "%s\n",
                             TrWithReason(FormatText(Tr(txt::kPointsCannotWrite), path.c_str()),
                                          errno != 0 ? errno : EIO)
                                 .c_str());
                return 1;
            }
            ++written;
        }
    }
    // Reached when the chosen tile is not in the level, or when the level has no tiles. In the
    // second case the message shows row and column as -1.
    if (written == 0) {
        std::fprintf(err, "%s\n",
                     FormatText(Tr(txt::kExtractNoTile), level, o.row, o.column).c_str());
        return 1;
    }
    std::fprintf(out, "%d tile(s) of level %d written to %s\n", written, level, o.target.c_str());
    return 0;
}
}  // namespace

// Returns 2 on a wrong command line. Returns 1 when FOLDER is not a folder or the package has any
// fault, and 0 when it passes.
int CliVerify(const CliArgs& args, std::FILE* out, std::FILE* err) {
    ParsedCli parsed;
    if (!ParseCli("verify", args, {{"json"}, {"quiet"}}, &parsed, err) ||
        parsed.positional.size() != 1)
        return CliUsageError(kVerifyUsage, err);
    const bool json = parsed.Has("json"), quiet = parsed.Has("quiet");
    if (quiet) out = QuietSink();
    const std::string folder = AbsolutePathForCli(parsed.positional[0]);
    if (!RequirePackageFolder(folder, err)) return 1;
    // Progress is shown only when err is a terminal and --quiet is off. "\r" with "\x1b[K" redraws
    // the counter in place, and the line is cleared before the report.
    const bool tty = !quiet && isatty(fileno(err));
    const PackageReport r = VerifyPackage(folder, [&](int64_t done, int64_t total) {
        if (tty && total > 0) std::fprintf(err, "\r%" PRId64 " / %" PRId64 "\x1b[K", done, total);
    });
    if (tty) std::fprintf(err, "\r\x1b[K");
    // The JSON output lists every fault; the limit of 200 applies only to the text report.
    if (json) {
        PrintVerifyJson(r, out);
        return r.faults.empty() ? 0 : 1;
    }
    std::fprintf(
        out, "%s\n",
        FormatText(Tr(txt::kCheckSummary), r.levels, FormatText("%" PRId64, r.tiles).c_str(),
                   FormatText("%" PRId64, r.bytes).c_str(), r.parts)
            .c_str());
    // A hostile package can hold a fault per index entry: the first ones tell the story.
    constexpr size_t kListedFaults = 200;
    for (size_t k = 0; k < r.faults.size() && k < kListedFaults; ++k) {
        const PackageFault& f = r.faults[k];
        // The message format follows what the fault knows: a tile, only a level, or neither.
        if (f.row >= 0)
            std::fprintf(
                out, "%s\n",
                FormatText(Tr(txt::kCheckFaultTile), f.level, f.row, f.column, f.text.c_str())
                    .c_str());
        else if (f.level >= 0)
            std::fprintf(out, "%s\n",
                         FormatText(Tr(txt::kCheckFaultLevel), f.level, f.text.c_str()).c_str());
        else
            std::fprintf(out, "%s\n", f.text.c_str());
    }
    if (r.faults.size() > kListedFaults)
        std::fprintf(out, "%s\n",
                     FormatText(Tr(txt::kCheckMoreFaults),
                                std::to_string(r.faults.size() - kListedFaults).c_str())
                         .c_str());
    if (r.faults.empty()) {
        std::fprintf(out, "%s\n", Tr(txt::kCheckPassed));
        return 0;
    }
    // The fault count is capped at INT32_MAX so it fits the int that the message is formatted
    // from.
    std::fprintf(out, "%s\n",
                 FormatText(Tr(txt::kCheckFailed),
                            static_cast<int>(std::min<size_t>(r.faults.size(), INT32_MAX)))
                     .c_str());
    return 1;
}

int CliExtract(const CliArgs& args, std::FILE* out, std::FILE* err) {
    ExtractOptions o;
    if (!ParseExtractOptions(args, &o, &out, err)) return CliUsageError(kExtractUsage, err);
    if (!RequirePackageFolder(o.folder, err)) return 1;
    const LoadedPackage p = LoadPackage(o.folder);
    if (o.level >= static_cast<int32_t>(p.levels.size())) {
        std::fprintf(err, "%s\n", FormatText(Tr(txt::kExtractNoLevel), o.level).c_str());
        return 1;
    }
    return o.mosaic ? ExtractMosaic(p, o, out, err) : ExtractTiles(p, o, out, err);
}
