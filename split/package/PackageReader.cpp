#include "split/package/PackageReader.h"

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
#include "split/package/PackageBytes.h"

namespace {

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
        if ((comma == std::string_view::npos) != (k + 1 == count)) return false;
        const std::string_view field = line.substr(0, comma);
        const char* last = field.data() + field.size();
        const auto r = std::from_chars(field.data() + (!field.empty() && field[0] == '+'), last,
                                       out[k], std::chars_format::general);
        if (field.empty() || r.ec != std::errc() || r.ptr != last || !std::isfinite(out[k]))
            return false;
        line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    }
    return true;
}

// The parts of the pack: the single file, or parts 1 to N, N being the highest part on
// disk or the part index the configuration records, whichever is larger. A recorded index
// that no pack of this index could reach is no part count: it is reported, not followed.
void FindParts(LoadedPackage* p) {
    const std::string& base = p->names.basePath;
    // Parts are counted up to here: a number beyond any real pack is no part of it, whether
    // it stands on disk or in a damaged configuration.
    constexpr int64_t kHighestPart = 999999;
    const int64_t reachable = std::min<int64_t>(static_cast<int64_t>(p->index.size()) + 1,
                                                kHighestPart);
    int32_t highest = 1;
    if (p->configRead) {
        if (p->config.partIndex > reachable) p->unreachablePartIndex = p->config.partIndex;
        highest = static_cast<int32_t>(std::min<int64_t>(p->config.partIndex, reachable));
    }
    for (const auto& part : ListPackParts(base))
        if (part.first >= 1 && part.first <= kHighestPart)
            highest = std::max(highest, static_cast<int32_t>(part.first));
    const int64_t single = FileLength(base + ".pack");
    p->divided = highest > 1 || FileLength(PackPartPath(base, 1)) >= 0;
    if (!p->divided) {
        p->parts.push_back({base + ".pack", single});
    } else {
        if (single >= 0) p->strayPack = base + ".pack";
        for (int32_t m = 1; m <= highest; ++m)
            p->parts.push_back({PackPartPath(base, m), FileLength(PackPartPath(base, m))});
    }
    uint64_t end = 0;
    for (const PackPart& part : p->parts) {
        if (part.length < 0) break;
        end += static_cast<uint64_t>(part.length);
        p->partEnds.push_back(end);
    }
}

void ReadLevelFile(LoadedPackage* p) {
    std::string bytes;
    if (!ReadWhole(p->names.basePath + ".data", &bytes)) return;
    p->levelFileFound = true;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t pos = 0;
    const auto next = [&](int32_t* v) {
        if (pos + 4 > bytes.size()) return false;
        *v = static_cast<int32_t>(GetLE32(b + pos));
        pos += 4;
        return true;
    };
    if (!next(&p->levelCount)) return;
    int64_t tiles = 0;
    for (int32_t l = 0; l < p->levelCount; ++l) {
        PackageLevel level;
        if (!next(&level.index) || !next(&level.rows)) return;
        if (level.rows < 0 || static_cast<uint64_t>(level.rows) * 4 > bytes.size() - pos) return;
        level.columns.resize(static_cast<size_t>(level.rows));
        level.rowStart.resize(static_cast<size_t>(level.rows));
        level.firstTile = tiles;
        for (size_t r = 0; r < level.columns.size(); ++r) {
            next(&level.columns[r]);
            level.rowStart[r] = tiles;
            tiles += std::max(level.columns[r], 0);
        }
        level.tiles = tiles - level.firstTile;
        p->levelAt.emplace(level.index, p->levels.size());
        p->levels.push_back(std::move(level));
    }
    p->levelFileComplete = true;
    p->levelFileTrailing = static_cast<int64_t>(bytes.size() - pos);
}

void ReadIndexFile(LoadedPackage* p) {
    std::string bytes;
    if (!ReadWhole(p->names.basePath + ".sko", &bytes)) return;
    p->indexBytes = static_cast<int64_t>(bytes.size());
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t pos = 0; pos + 16 <= bytes.size(); pos += 16)
        p->index.push_back({GetLE64(b + pos), GetLE64(b + pos + 8)});
}

// The drivers, registered once in the process (no image may have been opened before).
void RegisterDrivers() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

constexpr uint64_t kLargestDecodedTile = uint64_t{1} << 28;

// The number of components the JPEG's frame header declares; 0 when there is none.
int JpegComponents(const std::vector<uint8_t>& jpeg) {
    size_t at = 2;  // after the start of image
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF) return 0;
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            at += 2;
            continue;
        }
        const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                           marker != 0xC8 && marker != 0xCC;
        if (frame) return at + 9 < jpeg.size() && length >= 8 ? jpeg[at + 9] : 0;
        if (marker == 0xDA || marker == 0xD9 || length < 2) return 0;
        at += 2 + length;
    }
    return 0;
}

// A GDAL setting for the calling thread while in scope; the thread's own value comes back.
class ThreadOption {
public:
    ThreadOption(const char* key, const char* value) : key_(key) {
        const char* old = CPLGetThreadLocalConfigOption(key, nullptr);
        had_ = old != nullptr;
        if (had_) old_ = old;
        CPLSetThreadLocalConfigOption(key, value);
    }
    ~ThreadOption() { CPLSetThreadLocalConfigOption(key_, had_ ? old_.c_str() : nullptr); }
    ThreadOption(const ThreadOption&) = delete;
    ThreadOption& operator=(const ThreadOption&) = delete;

private:
    const char* key_;
    bool had_ = false;
    std::string old_;
};

std::string UniqueMemoryName() {
    static std::atomic<uint64_t> counter{0};
    return "/vsimem/tessaril_read_" + std::to_string(++counter) + ".jpg";
}

}  // namespace

bool ReadGcpFile(const std::string& path, PackageGcp* gcp) {
    std::string text;
    if (!ReadWhole(path, &text, 1 << 24)) return false;
    std::vector<std::string_view> lines;
    std::string_view rest(text);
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
    return gcp->width > 0 && gcp->height > 0;
}

int64_t LoadedPackage::TilesInLevels() const {
    return levels.empty() ? 0 : levels.back().firstTile + levels.back().tiles;
}

int64_t LoadedPackage::PackBytes() const {
    int64_t n = 0;
    for (const PackPart& p : parts) n += std::max<int64_t>(p.length, 0);
    return n;
}

bool LoadedPackage::TilePosition(int64_t n, int32_t* level, int32_t* row, int32_t* column) const {
    if (n < 0 || n >= TilesInLevels()) return false;
    // The last record (and in it the last row) that starts at or before n holds it: records
    // and rows without tiles start where the next one does.
    const auto l = std::upper_bound(levels.begin(), levels.end(), n,
                                    [](int64_t v, const PackageLevel& x) {
                                        return v < x.firstTile;
                                    }) -
                   1;
    const auto r = std::upper_bound(l->rowStart.begin(), l->rowStart.end(), n) - 1;
    *level = l->index;
    *row = static_cast<int32_t>(r - l->rowStart.begin());
    *column = static_cast<int32_t>(n - *r);
    return true;
}

int64_t LoadedPackage::TileNumber(int32_t level, int32_t row, int32_t column) const {
    const auto at = levelAt.find(level);
    if (at == levelAt.end()) return -1;
    const PackageLevel& l = levels[at->second];
    if (row < 0 || row >= l.rows) return -1;
    const int32_t c = std::max(l.columns[static_cast<size_t>(row)], 0);
    return column >= 0 && column < c ? l.rowStart[static_cast<size_t>(row)] + column : -1;
}

bool LoadedPackage::ReadTile(int64_t n, std::vector<uint8_t>* jpeg, std::string* error) const {
    if (n < 0 || n >= static_cast<int64_t>(index.size())) return false;
    const TileIndexEntry& e = index[static_cast<size_t>(n)];
    if (parts.empty()) {
        if (error)
            *error = FormatText(Tr(txt::kCheckMissingFile), (names.basePath + ".pack").c_str());
        return false;
    }
    // A tile lies whole in one part: the part that holds its first byte (a tile starting where
    // a part ends belongs to the next one, unless that part is the last). Past a missing part
    // nothing can be found, its length being unknown.
    size_t k = static_cast<size_t>(std::upper_bound(partEnds.begin(), partEnds.end(), e.offset) -
                                   partEnds.begin());
    if (k >= partEnds.size()) {
        if (partEnds.size() < parts.size()) {
            if (error)
                *error = FormatText(Tr(txt::kCheckMissingFile), parts[partEnds.size()].path.c_str());
            return false;
        }
        k = parts.size() - 1;
    }
    const PackPart& part = parts[k];
    const uint64_t start = k == 0 ? 0 : partEnds[k - 1];
    const uint64_t length = static_cast<uint64_t>(part.length);
    const uint64_t local = e.offset - start;
    if (e.offset < start || local > length || e.size > length - local ||
        e.size > (uint64_t{1} << 31)) {
        if (error) *error = FormatText(Tr(txt::kCheckTileOutside), part.path.c_str());
        return false;
    }
    CFileObject f;
    jpeg->resize(static_cast<size_t>(e.size));
    if (!f.Open(part.path, CFileObject::modeRead | CFileObject::shareDenyNone) ||
        f.Seek(static_cast<int64_t>(local), CFileObject::begin) != static_cast<int64_t>(local) ||
        f.Read(jpeg->data(), static_cast<uint32_t>(e.size)) != e.size) {
        if (error) *error = FormatText(Tr(txt::kPointsCannotRead), part.path.c_str());
        return false;
    }
    for (size_t i = 0; i < jpeg->size(); i += 2) (*jpeg)[i] ^= kTileScrambleKey;
    return true;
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
    p.config.status = 0;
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
    if (jpeg.size() < 4) {
        if (error) *error = "no JPEG image";
        return false;
    }
    const std::string name = UniqueMemoryName();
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
    const ThreadOption strict("GDAL_ERROR_ON_LIBJPEG_WARNING", "TRUE");
    // A tile of four bands holds the package's four bands, not CMYK to be turned into RGB.
    // (The setting would also keep three bands in YCbCr: it is for four only.)
    const ThreadOption asStored("GDAL_JPEG_TO_RGB", JpegComponents(jpeg) == 4 ? "NO" : nullptr);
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
            const uint64_t n = static_cast<uint64_t>(*width) * *height * *bands;
            // A header may claim any size; no tile comes near this one.
            if (n > kLargestDecodedTile) {
                CPLError(CE_Failure, CPLE_AppDefined, "%d x %d pixels of %d bands: too large",
                         *width, *height, *bands);
            } else {
                pixels->assign(static_cast<size_t>(n), 0);
                ok = true;
            }
            ok = ok && *bands > 0 &&
                 ds->RasterIO(GF_Read, 0, 0, *width, *height, pixels->data(), *width, *height,
                              GDT_Byte, *bands, nullptr, *bands,
                              static_cast<GSpacing>(*width) * *bands, 1, nullptr) == CE_None &&
                 CPLGetLastErrorType() == CE_None;
        }
    }
    if (!ok && error) *error = CPLGetLastErrorMsg()[0] ? CPLGetLastErrorMsg() : "no JPEG image";
    VSIUnlink(name.c_str());
    VSIUnlink((name + ".aux.xml").c_str());
    return ok;
}
