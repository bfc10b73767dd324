/*
 * Reads a split package back from its folder, as it stands on disk. LoadPackage derives the base
 * path from the folder's name, then reads the configuration, the .GCP file, the level file (.data)
 * and the index file (.sko), and works out the pack parts last, because FindParts uses the
 * configuration's part index. The level file gives each level's rows and the column count of each
 * row, which TileNumber and TilePosition turn into a running tile number. The index maps that
 * number to an offset and size in the parts taken end to end; ReadTile finds the part and
 * unscrambles the bytes, and DecodeTileJpeg decodes them through a GDAL memory file. Loading never
 * fails as a whole: what was found and read is recorded in flags.
 */
#include "split/PackageReader.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/LenientNumber.h"
#include "platform/TextTable.h"
#include "raster/LargeImage.h"
#include "split/PackageBytes.h"

namespace {

// Read is given at most 2^30 bytes at a time, since it takes a 32-bit count. A read that returns
// nothing before the end, as for a file that shrank after GetLength, fails the whole read.
bool ReadWhole(const std::string& path, std::string* bytes, int64_t limit = int64_t{1} << 31) {
    CFileObject f;
    if (!f.Open(path, CFileObject::modeRead | CFileObject::shareDenyNone)) return false;
    const int64_t length = f.GetLength();
    if (length < 0 || length > limit) return false;
    bytes->resize(static_cast<size_t>(length));
    size_t done = 0;
    while (done < bytes->size()) {
        const uint32_t chunk =
            static_cast<uint32_t>(std::min<size_t>(bytes->size() - done, 1 << 30));
        const uint32_t got = f.Read(bytes->data() + done, chunk);
        if (got == 0) return false;
        done += got;
    }
    return true;
}

// The pieces of a line between commas, each a whole number in plain decimal notation,
// whatever the locale.
bool Numbers(std::string_view line, size_t count, double* out) {
    for (size_t k = 0; k < count; ++k) {
        const size_t comma = line.find(',');
        // Each field but the last must end at a comma and the last must not: with count 2, "1,2"
        // passes while "1" and "1,2,3" fail.
        if ((comma == std::string_view::npos) != (k + 1 == count)) return false;
        const std::string_view field = line.substr(0, comma);
        const char* last = field.data() + field.size();
        // A leading '+' is stepped over before from_chars, which would not accept it.
        const auto r = std::from_chars(field.data() + (!field.empty() && field[0] == '+'), last,
                                       out[k], std::chars_format::general);
        // An empty field, trailing characters such as in "12a", or an infinite or NaN value fails
        // the line.
        if (field.empty() || r.ec != std::errc() || r.ptr != last || !std::isfinite(out[k]))
            return false;
        line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    }
    return true;
}

// The parts of the pack: the single file, or parts 1 to N, N being the highest part on
// disk or the part index the configuration records, whichever is larger.
void FindParts(LoadedPackage* p) {
    const std::string& base = p->names.basePath;
    // Parts are counted up to here: a number beyond any real pack is no part of it, whether
    // it stands on disk or in a damaged configuration.
    constexpr int64_t kHighestPart = 999999;
    // Without a configuration the count starts at 1; a recorded part index above kHighestPart is
    // clamped to it.
    int32_t highest =
        p->configRead ? static_cast<int32_t>(std::min<int64_t>(p->config.partIndex, kHighestPart))
                      : 1;
    for (const auto& part : ListPackParts(base))
        if (part.first >= 1 && part.first <= kHighestPart)
            highest = std::max(highest, static_cast<int32_t>(part.first));
    const int64_t single = FileLength(base + ".pack");
    // Divided when any part number above 1 is known or part 1 exists. A configuration that records
    // part 3 with nothing on disk still gives parts 1 to 3, each with whatever length FileLength
    // reports, which ReadTile treats as missing when negative.
    p->divided = highest > 1 || FileLength(PackPartPath(base, 1)) >= 0;
    if (!p->divided) {
        p->parts.push_back({base + ".pack", single});
        return;
    }
    // A single .pack lying beside numbered parts is noted as strayPack and is not searched for
    // tiles.
    if (single >= 0) p->strayPack = base + ".pack";
    for (int32_t m = 1; m <= highest; ++m)
        p->parts.push_back({PackPartPath(base, m), FileLength(PackPartPath(base, m))});
}

void ReadLevelFile(LoadedPackage* p) {
    std::string bytes;
    if (!ReadWhole(p->names.basePath + ".data", &bytes)) return;
    p->levelFileFound = true;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t pos = 0;
    // Takes the next little-endian 32-bit value, and fails once fewer than four bytes remain.
    const auto next = [&](int32_t* v) {
        if (pos + 4 > bytes.size()) return false;
        *v = static_cast<int32_t>(GetLE32(b + pos));
        pos += 4;
        return true;
    };
    // A file too short for its counts stops reading here or in the loop, leaving levelFileFound
    // set but levelFileComplete unset, with the levels read so far kept.
    if (!next(&p->levelCount)) return;
    for (int32_t l = 0; l < p->levelCount; ++l) {
        PackageLevel level;
        if (!next(&level.index) || !next(&level.rows)) return;
        // The row count is checked against the bytes left before the resize, so a damaged count
        // cannot allocate a huge vector; with the check passed, each column read below is sure to
        // succeed.
        if (level.rows < 0 || static_cast<uint64_t>(level.rows) * 4 > bytes.size() - pos) return;
        level.columns.resize(static_cast<size_t>(level.rows));
        for (int32_t& c : level.columns) next(&c);
        p->levels.push_back(std::move(level));
    }
    p->levelFileComplete = true;
    // Bytes left after the last level; nonzero means the file holds more than its counts describe.
    p->levelFileTrailing = static_cast<int64_t>(bytes.size() - pos);
}

void ReadIndexFile(LoadedPackage* p) {
    std::string bytes;
    if (!ReadWhole(p->names.basePath + ".sko", &bytes)) return;
    p->indexBytes = static_cast<int64_t>(bytes.size());
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    // Each entry is 16 bytes: offset, then size. A partial entry at the end is not read, though
    // indexBytes counts it.
    for (size_t pos = 0; pos + 16 <= bytes.size(); pos += 16)
        p->index.push_back({GetLE64(b + pos), GetLE64(b + pos + 8)});
}

// The drivers, registered once in the process (no image may have been opened before).
void RegisterDrivers() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

std::string UniqueMemoryName() {
    static std::atomic<uint64_t> counter{0};
    // Each decode gets its own memory file name from the counter, so decodes on several threads at
    // once never share one.
    return "/vsimem/tessaril_read_" + std::to_string(++counter) + ".jpg";
}

}  // namespace

bool ReadGcpFile(const std::string& path, PackageGcp* gcp) {
    std::string text;
    // A .GCP file above 16 MiB is not read.
    if (!ReadWhole(path, &text, 1 << 24)) return false;
    std::vector<std::string_view> lines;
    std::string_view rest(text);
    // Lines split at '\n', with a trailing '\r' removed; a last line without a newline is kept,
    // and a final newline adds no empty line.
    while (!rest.empty()) {
        const size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    }
    double v[4];
    if (lines.size() < 5 || lines[0] != "0") return false;
    if (!Numbers(lines[1], 2, v)) return false;
    gcp->originNorth = v[0];
    gcp->originEast = v[1];
    if (!Numbers(lines[2], 4, v)) return false;
    gcp->height = static_cast<int32_t>(v[0]);
    gcp->width = static_cast<int32_t>(v[1]);
    gcp->sizeNorth = v[2];
    gcp->sizeEast = v[3];
    if (!Numbers(lines[3], 2, v)) return false;
    gcp->tileHeight = static_cast<int32_t>(v[0]);
    gcp->tileWidth = static_cast<int32_t>(v[1]);
    if (!Numbers(lines[4], 1, v) || v[0] < 1 || v[0] > 64) return false;
    const size_t n = static_cast<size_t>(v[0]);
    if (lines.size() < 5 + n) return false;
    gcp->levels.clear();
    for (size_t k = 0; k < n; ++k) {
        if (!Numbers(lines[5 + k], 4, v)) return false;
        gcp->levels.push_back({static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), v[2], v[3]});
    }
    // On false, the fields already read stay set in gcp; only the return value tells whether it is
    // valid.
    return gcp->width > 0 && gcp->height > 0;
}

int64_t LoadedPackage::TilesInLevels() const {
    int64_t n = 0;
    for (const PackageLevel& l : levels)
        for (int32_t c : l.columns) n += std::max(c, 0);
    return n;
}

int64_t LoadedPackage::PackBytes() const {
    int64_t n = 0;
    for (const PackPart& p : parts) n += std::max<int64_t>(p.length, 0);
    return n;
}

// Tiles are numbered through the levels in order, row by row. With rows of 2 and 3 columns, n = 3
// passes the first row (n becomes 1) and lands on row 1, column 1.
bool LoadedPackage::TilePosition(int64_t n, int32_t* level, int32_t* row, int32_t* column) const {
    if (n < 0) return false;
    for (const PackageLevel& l : levels) {
        for (int32_t r = 0; r < l.rows; ++r) {
            const int64_t c = std::max(l.columns[r], 0);
            if (n < c) {
                *level = l.index;
                *row = r;
                *column = static_cast<int32_t>(n);
                return true;
            }
            n -= c;
        }
    }
    return false;
}

int64_t LoadedPackage::TileNumber(int32_t level, int32_t row, int32_t column) const {
    int64_t n = 0;
    for (const PackageLevel& l : levels) {
        for (int32_t r = 0; r < l.rows; ++r) {
            const int32_t c = std::max(l.columns[r], 0);
            // The first row matching level and row decides: a column out of range gives -1 without
            // looking further. With a first level of 5 tiles, level 1 row 0 column 2 gives 5 + 2 =
            // 7.
            if (l.index == level && r == row) return column >= 0 && column < c ? n + column : -1;
            n += c;
        }
    }
    return -1;
}

bool LoadedPackage::ReadTile(int64_t n, std::vector<uint8_t>* jpeg, std::string* error) const {
    // A number beyond the index, such as a tile not yet written, fails without setting an error.
    if (n < 0 || n >= static_cast<int64_t>(index.size())) return false;
    const TileIndexEntry& e = index[static_cast<size_t>(n)];
    // A tile lies whole in one part: find the part that holds its first byte. Past a missing
    // part nothing can be found, its length being unknown.
    uint64_t start = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        const PackPart& part = parts[k];
        if (part.length < 0) {
            if (error) *error = FormatText(Tr(txt::kCheckMissingFile), part.path.c_str());
            return false;
        }
        const uint64_t length = static_cast<uint64_t>(part.length);
        // The last part takes every offset still left, so an offset past the end is reported as
        // outside a part rather than as missing. With parts of 100 and 50 bytes, offset 120 falls
        // in part 2 at local offset 20.
        if (e.offset >= start + length && k + 1 < parts.size()) {
            start += length;
            continue;
        }
        const uint64_t local = e.offset - start;
        // A tile larger than 2^31 bytes is refused before anything is allocated.
        if (e.offset < start || local + e.size > length || e.size > (uint64_t{1} << 31)) {
            if (error) *error = FormatText(Tr(txt::kCheckTileOutside), part.path.c_str());
            return false;
        }
        CFileObject f;
        jpeg->resize(static_cast<size_t>(e.size));
        if (!f.Open(part.path, CFileObject::modeRead | CFileObject::shareDenyNone) ||
            f.Seek(static_cast<int64_t>(local), CFileObject::begin) !=
                static_cast<int64_t>(local) ||
            f.Read(jpeg->data(), static_cast<uint32_t>(e.size)) != e.size) {
            if (error) *error = FormatText(Tr(txt::kPointsCannotRead), part.path.c_str());
            return false;
        }
        // Unscrambled in place: the bytes at even positions are XORed with the key, the others
        // stay as read.
        for (size_t i = 0; i < jpeg->size(); i += 2) (*jpeg)[i] ^= kTileScrambleKey;
        return true;
    }
    // Every pass through the loop either returns or moves on to a later part, so this is reached
    // only when there are no parts at all.
    if (error) *error = FormatText(Tr(txt::kCheckMissingFile), (names.basePath + ".pack").c_str());
    return false;
}

LoadedPackage LoadPackage(const std::string& imageDir) {
    LoadedPackage p;
    std::string dir = imageDir;
    while (dir.size() > 1 && dir.back() == kPathSeparator) dir.pop_back();
    // The package's files are named after its folder, as the writer names both.
    p.names = MakeSplitNames(FileNameOf(dir) + ".x", FolderOf(dir));
    p.names.imageDir = dir;
    p.names.basePath = JoinPath(dir, p.names.imageName);

    const std::string xml = p.names.basePath + ".xml";
    p.configFound = PathExists(xml);
    // status is reset before the read, so it holds only what this reading sets.
    p.config.status = 0;
    // The configuration counts as read only when ReadSplitConfigFile returns exactly 1.
    p.configRead = p.configFound && ReadSplitConfigFile(xml, &p.config) == 1;
    const std::string gcp = p.names.basePath + ".GCP";
    p.gcpFound = PathExists(gcp);
    p.gcpRead = p.gcpFound && ReadGcpFile(gcp, &p.gcp);
    ReadLevelFile(&p);
    ReadIndexFile(&p);
    FindParts(&p);
    return p;
}

bool DecodeTileJpeg(const std::vector<uint8_t>& jpeg, int32_t* width, int32_t* height,
                    int32_t* bands, std::vector<uint8_t>* pixels, std::string* error) {
    RegisterDrivers();
    // Buffers of fewer than four bytes are refused before GDAL is involved.
    if (jpeg.size() < 4) {
        if (error) *error = "no JPEG image";
        return false;
    }
    const std::string name = UniqueMemoryName();
    // A memory file over the caller's buffer, which it does not take over; the handle is closed at
    // once, while the name stays openable until VSIUnlink below.
    VSILFILE* mem = VSIFileFromMemBuffer(name.c_str(), const_cast<GByte*>(jpeg.data()),
                                         static_cast<vsi_l_offset>(jpeg.size()), FALSE);
    if (mem == nullptr) {
        if (error) *error = "no JPEG image";
        return false;
    }
    VSIFCloseL(mem);
    // Every complaint of the decoder counts: a damaged tile often decodes with warnings only.
    CPLErrorStateBackuper keep;
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    // Thread-local, so other threads' decodes are not affected; it is cleared again after the
    // decode.
    CPLSetThreadLocalConfigOption("GDAL_ERROR_ON_LIBJPEG_WARNING", "TRUE");
    CPLErrorReset();
    bool ok = false;
    {
        const char* const jpegOnly[] = {"JPEG", nullptr};
        GDALDatasetUniquePtr ds(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                                  jpegOnly, nullptr, nullptr));
        if (ds) {
            *width = ds->GetRasterXSize();
            *height = ds->GetRasterYSize();
            *bands = ds->GetRasterCount();
            // Pixels are interleaved: spacing 1 between bands, bands between pixels and width
            // times bands between lines, so a 256 by 256 RGB tile fills 196608 bytes.
            const size_t n = static_cast<size_t>(*width) * *height * *bands;
            pixels->assign(n, 0);
            ok = *bands > 0 &&
                 ds->RasterIO(GF_Read, 0, 0, *width, *height, pixels->data(), *width, *height,
                              GDT_Byte, *bands, nullptr, *bands,
                              static_cast<GSpacing>(*width) * *bands, 1, nullptr) == CE_None &&
                 CPLGetLastErrorType() == CE_None;
        }
    }
    if (!ok && error) *error = CPLGetLastErrorMsg()[0] ? CPLGetLastErrorMsg() : "no JPEG image";
    CPLSetThreadLocalConfigOption("GDAL_ERROR_ON_LIBJPEG_WARNING", nullptr);
    VSIUnlink(name.c_str());
    // Also removes the .aux.xml side file that GDAL may have created for the memory name.
    VSIUnlink((name + ".aux.xml").c_str());
    return ok;
}
