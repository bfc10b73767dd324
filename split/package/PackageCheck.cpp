/*
 * Inspects a package loaded by LoadPackage in three ways. VerifyPackage gathers the faults it
 * finds into a report. PackageHoldsEveryTile stops at the first gap that a complete package must
 * not have. WriteLevelMosaic reassembles one level's tiles into a GeoTIFF. The level grid is
 * compared with ComputeSplitPlan for the image size in the GCP file, and index entries must run
 * back to back from offset 0 across the pack parts. Tiles come through ReadTile and
 * DecodeTileJpeg, and the mosaic goes to a temporary file that replaces the target only once it is
 * whole.
 */
#include "split/package/PackageCheck.h"

#include <gdal_priv.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <climits>

#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "platform/TextCodec.h"
#include "platform/TextTable.h"
#include "split/package/SplitPlan.h"

namespace {
std::string Count(int64_t v) { return FormatText("%" PRId64, v); }

void Add(PackageReport* r, const std::string& text, int32_t level = -1, int32_t row = -1,
         int32_t column = -1) {
    r->faults.push_back({level, row, column, text});
}

// The plan the level file must follow: that of the image size the ".GCP" file gives.
void CheckLevels(const LoadedPackage& p, PackageReport* r) {
    // Without a level file there is no grid to compare, so this is the only fault reported here.
    if (!p.levelFileFound)
        return Add(r, FormatText(Tr(txt::kCheckMissingFile), (p.names.basePath + ".data").c_str()));
    // A short level file still yields the whole level records read before the cut, and those are
    // checked below.
    if (!p.levelFileComplete)
        Add(r, FormatText(Tr(txt::kCheckLevelFileShort), (p.names.basePath + ".data").c_str()));
    if (p.levelFileTrailing > 0)
        Add(r, FormatText(Tr(txt::kCheckLevelTrailing), Count(p.levelFileTrailing).c_str()));
    SplitPlan plan;
    if (p.gcpRead) {
        // The plan is rebuilt from the GCP file's width, height and tile width. Without a readable
        // GCP file, plan stays empty and the per-level grid comparison below is skipped.
        plan = ComputeSplitPlan(p.gcp.width, p.gcp.height, p.gcp.tileWidth);
        if (plan.LevelCount() != p.levelCount)
            Add(r, FormatText(Tr(txt::kCheckLevelCount), p.levelCount, p.gcp.width, p.gcp.height,
                              plan.LevelCount()));
        // The GCP file's own level table must match the plan row and column counts level by level.
        // A count mismatch leaves gcpMatches false without running the loop.
        bool gcpMatches = static_cast<int32_t>(p.gcp.levels.size()) == plan.LevelCount();
        for (size_t l = 0; gcpMatches && l < p.gcp.levels.size(); ++l)
            gcpMatches = p.gcp.levels[l].rows == plan.levels[l].rows &&
                         p.gcp.levels[l].columns == plan.levels[l].columns;
        if (!gcpMatches) Add(r, Tr(txt::kCheckGcpLevels));
    }
    for (size_t l = 0; l < p.levels.size(); ++l) {
        const PackageLevel& level = p.levels[l];
        const int32_t at = static_cast<int32_t>(l);
        // Records must be numbered 0, 1, 2 in file order, and a wrong number is reported at the
        // position where it stands.
        if (level.index != at) Add(r, FormatText(Tr(txt::kCheckLevelIndex), level.index), at);
        // Levels past the plan's count have no expected grid to compare with.
        if (!p.gcpRead || at >= plan.LevelCount()) continue;
        const PyramidLevel& want = plan.levels[l];
        // Every row must have the plan's column count, and the first row that differs is the one
        // named. For example, a plan of 3 × 4 with rows of 4, 4 and 5 columns reports 5.
        const auto odd = std::find_if(level.columns.begin(), level.columns.end(),
                                      [&](int32_t c) { return c != want.columns; });
        if (level.rows != want.rows || odd != level.columns.end())
            Add(r,
                FormatText(Tr(txt::kCheckLevelGrid), level.rows,
                           odd != level.columns.end() ? *odd : want.columns, want.rows,
                           want.columns),
                at);
    }
}
}  // namespace

PackageReport VerifyPackage(const std::string& imageDir,
                            const std::function<void(int64_t, int64_t)>& progress) {
    // The package is loaded once; the checks below work on this snapshot, and files are opened
    // again only to read tiles.
    const LoadedPackage p = LoadPackage(imageDir);
    PackageReport r;
    r.levels = static_cast<int32_t>(p.levels.size());
    r.tiles = static_cast<int64_t>(p.index.size());
    // bytes sums the lengths of the parts present; a missing part counts as zero.
    r.bytes = p.PackBytes();
    for (const PackPart& part : p.parts) r.parts += part.length >= 0 ? 1 : 0;

    const std::string xml = p.names.basePath + ".xml", gcp = p.names.basePath + ".GCP";
    // Status 1 is the finished state; otherwise the three numbers the configuration recorded are
    // shown.
    if (!p.configFound)
        Add(&r, FormatText(Tr(txt::kCheckMissingFile), xml.c_str()));
    else if (!p.configRead)
        Add(&r, FormatText(Tr(txt::kCheckConfigUnreadable), xml.c_str()));
    else if (p.config.status != 1)
        Add(&r, FormatText(Tr(txt::kCheckConfigUnfinished), p.config.first, p.config.second,
                           p.config.third));
    if (!p.gcpFound)
        Add(&r, FormatText(Tr(txt::kCheckMissingFile), gcp.c_str()));
    else if (!p.gcpRead)
        Add(&r, FormatText(Tr(txt::kCheckGcpUnreadable), gcp.c_str()));
    CheckLevels(p, &r);

    const std::string sko = p.names.basePath + ".sko";
    // A negative size is taken as a missing index file, since ReadIndexFile sets indexBytes only
    // after reading the file.
    if (p.indexBytes < 0) {
        Add(&r, FormatText(Tr(txt::kCheckMissingFile), sko.c_str()));
    } else {
        // Each entry is 16 bytes, an 8-byte offset followed by an 8-byte size. A remainder means a
        // cut last entry, which the reader leaves out of index.
        if (p.indexBytes % 16 != 0)
            Add(&r, FormatText(Tr(txt::kCheckIndexLength), Count(p.indexBytes).c_str()));
        // The entry count is compared with the level file's tile total only when the level file
        // was read whole, because a short one gives a partial total.
        if (p.levelFileComplete && r.tiles != p.TilesInLevels())
            Add(&r, FormatText(Tr(txt::kCheckIndexCount), Count(r.tiles).c_str(),
                               Count(p.TilesInLevels()).c_str()));
    }
    // Missing parts, a run of them as one fault.
    for (size_t k = 0; k < p.parts.size(); ++k) {
        // For example, parts 3, 4 and 5 missing together give a single fault naming part 3 to part
        // 5 with a count of 3.
        if (p.parts[k].length >= 0) continue;
        size_t last = k;
        while (last + 1 < p.parts.size() && p.parts[last + 1].length < 0) ++last;
        if (last == k)
            Add(&r, FormatText(Tr(txt::kCheckMissingFile), p.parts[k].path.c_str()));
        else
            Add(&r, FormatText(Tr(txt::kCheckMissingParts), p.parts[k].path.c_str(),
                               p.parts[last].path.c_str(),
                               Count(static_cast<int64_t>(last - k + 1)).c_str()));
        // Jumps to the run's last part so its members are not reported again; the loop's ++k then
        // moves past it.
        k = last;
    }
    // A recorded part index above the entry count plus one cannot belong to this pack. FindParts
    // does not follow it, and it is reported here.
    if (p.unreachablePartIndex > 0)
        Add(&r, FormatText(Tr(txt::kCheckPartIndexUnreachable),
                           Count(p.unreachablePartIndex).c_str(), Count(r.tiles).c_str(),
                           Count(r.tiles + 1).c_str()));
    // A single .pack file beside numbered parts is not among the parts the reader uses.
    if (!p.strayPack.empty()) Add(&r, FormatText(Tr(txt::kCheckStrayPack), p.strayPack.c_str()));

    // Every tile: where the index says, whole, and a 256 x 256 JPEG of the package's bands.
    int32_t bands = 0;  // the first readable tile's
    // expected is where the next entry must start: 0 for the first, then each entry's offset plus
    // size.
    uint64_t expected = 0;
    std::vector<uint8_t> jpeg, pixels;
    for (int64_t n = 0; n < r.tiles; ++n) {
        // Progress is reported every 256 tiles, then once more with the total after the loop.
        if (progress && n % 256 == 0) progress(n, r.tiles);
        int32_t level = -1, row = -1, column = -1;
        // When n lies beyond the level file's tiles, TilePosition sets nothing, so the -1 values
        // stay and the fault names no tile.
        p.TilePosition(n, &level, &row, &column);
        const TileIndexEntry& e = p.index[static_cast<size_t>(n)];
        if (e.offset != expected)
            Add(&r,
                FormatText(Tr(txt::kCheckEntryOffset), FormatText("%" PRIu64, e.offset).c_str(),
                           FormatText("%" PRIu64, expected).c_str()),
                level, row, column);
        // The expected start follows the entry as found. A block of entries shifted together is
        // therefore reported once, at its first entry, not once for every entry after it.
        expected = e.offset + e.size;
        std::string error;
        // A tile that cannot be read or decoded is reported and skipped, and checking goes on with
        // the next tile.
        if (!p.ReadTile(n, &jpeg, &error)) {
            Add(&r, error, level, row, column);
            continue;
        }
        int32_t w = 0, h = 0, b = 0;
        if (!DecodeTileJpeg(jpeg, &w, &h, &b, &pixels, &error)) {
            Add(&r, FormatText(Tr(txt::kCheckTileDecode), error.c_str()), level, row, column);
            continue;
        }
        // The first tile that decodes sets the band count that every later tile is held to.
        if (bands == 0) bands = b;
        // Sizes are held to 256 × 256 here, not to the tile width in the GCP file.
        if (w != 256 || h != 256 || b != bands)
            Add(&r, FormatText(Tr(txt::kCheckTileSize), w, h, b, bands), level, row, column);
    }
    if (progress) progress(r.tiles, r.tiles);
    // Bytes past the last entry's end are trailing; for example, a 1000-byte pack whose last entry
    // ends at 960 reports 40. This check runs only when the index has entries.
    if (static_cast<uint64_t>(r.bytes) > expected && r.tiles > 0)
        Add(&r,
            FormatText(Tr(txt::kCheckPackTrailing),
                       FormatText("%" PRIu64, static_cast<uint64_t>(r.bytes) - expected).c_str()));
    return r;
}

// Starts from the full tile grid, taking the first row's column count × 256, and narrows it to the
// real image size when the GCP plan agrees with this level's grid.
bool LevelImageSize(const LoadedPackage& p, int32_t level, int64_t* width, int64_t* height) {
    if (level < 0 || level >= static_cast<int32_t>(p.levels.size())) return false;
    const PackageLevel& l = p.levels[static_cast<size_t>(level)];
    // The first row's count stands for the level; a level without rows gives width 0 and so
    // returns false.
    const int32_t columns = l.columns.empty() ? 0 : l.columns.front();
    *width = int64_t{columns} * 256;
    *height = int64_t{l.rows} * 256;
    if (p.gcpRead) {
        // The plan is computed for tiles of 256, the size the tiles are checked against, not for
        // the GCP file's tile width.
        const SplitPlan plan = ComputeSplitPlan(p.gcp.width, p.gcp.height, 256);
        if (level < plan.LevelCount() && plan.levels[level].rows == l.rows &&
            plan.levels[level].columns == columns && l.rows > 0 && columns > 0) {
            // The last tile's output size gives the partial right and bottom edges. For example, 3
            // columns whose last tile is 100 wide give 2 × 256 + 100 = 612.
            const TileWindow last = ComputeTileWindow(plan, level, l.rows - 1, columns - 1);
            *width = int64_t{columns - 1} * 256 + last.outWidth;
            *height = int64_t{l.rows - 1} * 256 + last.outHeight;
        }
    }
    return *width > 0 && *height > 0;
}

// Stops at the first problem. Each return assigns why and yields false in a single comma
// expression.
bool PackageHoldsEveryTile(const std::string& imageDir, const SplitPlan& plan, std::string* why) {
    const LoadedPackage p = LoadPackage(imageDir);
    const std::string data = p.names.basePath + ".data";
    if (!p.levelFileFound) return *why = FormatText(Tr(txt::kCheckMissingFile), data.c_str()), false;
    if (!p.levelFileComplete)
        return *why = FormatText(Tr(txt::kCheckLevelFileShort), data.c_str()), false;
    // Each record must match the plan in position, row count and tile total; the tile total stands
    // in for the per-row column counts.
    bool levelsMatch = static_cast<int32_t>(p.levels.size()) == plan.LevelCount();
    for (size_t l = 0; levelsMatch && l < p.levels.size(); ++l) {
        const PackageLevel& have = p.levels[l];
        levelsMatch = have.index == static_cast<int32_t>(l) && have.rows == plan.levels[l].rows &&
                      have.tiles == LevelTiles(plan.levels[l]);
    }
    if (!levelsMatch)
        return *why = FormatText(Tr(txt::kCheckLevelCount), p.levelCount, plan.width, plan.height,
                                 plan.LevelCount()),
               false;
    const int64_t entries = static_cast<int64_t>(p.index.size());
    // The index must hold exactly one 16-byte entry per planned tile and no partial entry.
    if (p.indexBytes != entries * 16 || entries != plan.tileTotal)
        return *why = FormatText(Tr(txt::kPackageTilesMissing), Count(entries).c_str(),
                                 Count(plan.tileTotal).c_str()),
               false;
    uint64_t end = 0;
    // Entries must follow each other from offset 0 with no gap or overlap. At the end of the loop,
    // end is the byte count the pack must hold at least.
    for (int64_t n = 0; n < entries; ++n) {
        const TileIndexEntry& e = p.index[static_cast<size_t>(n)];
        if (e.offset != end)
            return *why = FormatText(Tr(txt::kCheckEntryOffset),
                                     FormatText("%" PRIu64, e.offset).c_str(),
                                     FormatText("%" PRIu64, end).c_str()),
                   false;
        end += e.size;
    }
    // Any missing part fails the check, including one past the last entry's end.
    for (const PackPart& part : p.parts)
        if (part.length < 0)
            return *why = FormatText(Tr(txt::kCheckMissingFile), part.path.c_str()), false;
    // A pack longer than end is accepted; only a short one fails.
    if (static_cast<uint64_t>(p.PackBytes()) < end)
        return *why = FormatText(Tr(txt::kPackagePackShort), Count(p.PackBytes()).c_str(),
                                 FormatText("%" PRIu64, end).c_str()),
               false;
    const std::string gcp = p.names.basePath + ".GCP";
    // The GCP file only has to exist; it is not read here.
    if (!p.gcpFound) return *why = FormatText(Tr(txt::kCheckMissingFile), gcp.c_str()), false;
    return true;
}

namespace {
// Writes the level into a GeoTIFF at path. The tiles' bands decide the image's.
bool WriteMosaicFile(const LoadedPackage& p, int32_t level, int32_t width, int32_t height,
                     const std::string& path, const std::string& target, std::string* error) {
    // Tiles are read row by row in grid order. The GeoTIFF is created only when the first tile has
    // decoded, because its band count comes from that tile. level must be a valid record position,
    // as WriteLevelMosaic ensures through LevelImageSize.
    const PackageLevel& l = p.levels[static_cast<size_t>(level)];
    std::vector<uint8_t> jpeg, pixels;
    GDALDatasetUniquePtr out;
    int32_t bands = 0;
    for (int32_t i = 0; i < l.rows; ++i) {
        for (int32_t j = 0; j < l.columns[static_cast<size_t>(i)]; ++j) {
            int32_t w = 0, h = 0, b = 0;
            const int64_t n = p.TileNumber(level, i, j);
            // On failure, error first holds the reader's or decoder's text, which is then wrapped
            // with the tile's level, row and column.
            if (!p.ReadTile(n, &jpeg, error) || !DecodeTileJpeg(jpeg, &w, &h, &b, &pixels, error)) {
                *error = FormatText(Tr(txt::kCheckFaultTile), level, i, j, error->c_str());
                return false;
            }
            if (!out) {
                bands = b;
                GDALAllRegister();  // idempotent; the tile's decoding registered them anyway
                GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
                // TILED=YES stores the GeoTIFF in tiles, and BIGTIFF=IF_SAFER lets GDAL choose
                // BigTIFF when the file might pass the classic TIFF size limit.
                const char* const options[] = {"TILED=YES", "BIGTIFF=IF_SAFER", nullptr};
                // Errors raised during creation are silenced; the failure is reported as one
                // message naming the target, not the temporary path.
                CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
                if (gtiff)
                    out.reset(gtiff->Create(GdalFileName(path).c_str(), width, height, bands,
                                            GDT_Byte, const_cast<char**>(options)));
                if (!out) {
                    *error = FormatText(Tr(txt::kPointsCannotWrite), target.c_str());
                    return false;
                }
                if (p.gcpRead && level < static_cast<int32_t>(p.gcp.levels.size())) {
                    const PackageGcp::Level& g = p.gcp.levels[static_cast<size_t>(level)];
                    // The geotransform puts the top-left corner at the GCP origin with the level's
                    // pixel sizes. The north size is negated because rows run southward.
                    double gt[6] = {p.gcp.originEast,  g.sizeEast, 0,
                                    p.gcp.originNorth, 0,          -g.sizeNorth};
                    out->SetGeoTransform(gt);
                }
            }
            // A tile of other bands than the first would leave a hole in the mosaic.
            if (b != bands) {
                *error = FormatText(Tr(txt::kCheckFaultTile), level, i, j,
                                    FormatText(Tr(txt::kCheckTileSize), w, h, b, bands).c_str());
                return false;
            }
            // The part of the tile that the image covers; the rest is the writer's white fill.
            const int64_t x = int64_t{j} * 256, y = int64_t{i} * 256;
            const int32_t cw = static_cast<int32_t>(std::min<int64_t>(std::min(w, 256), width - x));
            const int32_t ch = static_cast<int32_t>(std::min<int64_t>(std::min(h, 256), height - y));
            // A tile that lies wholly outside the image size writes nothing.
            if (cw <= 0 || ch <= 0) continue;
            // pixels is interleaved by band as DecodeTileJpeg reads it: pixel spacing b bytes,
            // line spacing w × b bytes, band spacing 1 byte.
            if (out->RasterIO(GF_Write, static_cast<int>(x), static_cast<int>(y), cw, ch,
                              pixels.data(), cw, ch, GDT_Byte, bands, nullptr, b,
                              static_cast<GSpacing>(w) * b, 1, nullptr) != CE_None) {
                *error = FormatText(Tr(txt::kPointsCannotWrite), target.c_str());
                return false;
            }
        }
    }
    // A level without any tiles never creates the file.
    if (!out) {
        *error = FormatText(Tr(txt::kExtractNoLevel), level);
        return false;
    }
    // Closing writes what the cache still holds: a full disk shows there, not before.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    // Resetting before the close makes CPLGetLastErrorType report only errors from the close.
    // After that, the written file must open for reading and flush.
    CPLErrorReset();
    out.reset();
    CFileObject written;
    if (CPLGetLastErrorType() == CE_Failure || !written.Open(path, CFileObject::modeRead) ||
        !written.Flush()) {
        *error = FormatText(Tr(txt::kPointsCannotWrite), target.c_str());
        return false;
    }
    return true;
}
}  // namespace

bool WriteLevelMosaic(const LoadedPackage& p, int32_t level, const std::string& path,
                      std::string* error) {
    int64_t width = 0, height = 0;
    if (!LevelImageSize(p, level, &width, &height)) {
        *error = FormatText(Tr(txt::kExtractNoLevel), level);
        return false;
    }
    // GDAL takes int sizes, so a level wider or taller than INT32_MAX pixels is refused before any
    // file is made.
    if (width > INT32_MAX || height > INT32_MAX) {
        *error = FormatText(Tr(txt::kExtractLevelTooLarge), level, Count(width).c_str(),
                            Count(height).c_str());
        return false;
    }
    // The mosaic is made under a name of its own beside the target and takes the target's
    // name only when whole: a failure leaves whatever was there.
    std::string folder = FolderOf(path);
    // When FolderOf gives nothing for a path that starts with the separator, the root folder is
    // used so the temporary file lands beside the target.
    if (folder.empty() && !path.empty() && path[0] == kPathSeparator) folder.assign(1, kPathSeparator);
    const std::string temporary =
        JoinPath(folder, "." + FileNameOf(path) + "." + std::to_string(getpid()) + ".tmp");
    if (!WriteMosaicFile(p, level, static_cast<int32_t>(width), static_cast<int32_t>(height),
                         temporary, path, error)) {
        DeleteFilePath(temporary);
        return false;
    }
    // The finished file takes the target's place only here. If the replacement fails, the
    // temporary is removed and the target stays as it was.
    if (!ReplaceFilePath(temporary, path)) {
        DeleteFilePath(temporary);
        *error = FormatText(Tr(txt::kPointsCannotWrite), path.c_str());
        return false;
    }
    // The folder is synced so the replacement itself is stored; an empty folder means the current
    // one.
    SyncFolder(folder.empty() ? std::string(".") : folder);
    return true;
}
