/*
 * Keeps copies of a raster on disk in a cache folder as uncompressed tiled BigTIFF files that it
 * writes directly. The copies are reduced, and for large JPEG and PNG sources there is also a
 * full-resolution one. NeedOf decides what a source needs. Plan names a set by a hash of path,
 * size and modification time, and either reuses a finished set or creates empty level files. Step
 * is called repeatedly; each call reads one source strip and writes the matching rows into every
 * level. Finish writes the description that marks the set usable, after which Serving picks a
 * level and TrimViewCache evicts the least recently used sets past a byte cap.
 */
#include "mapview/ViewCache.h"

#include <cpl_error.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

namespace {
// Source rows one step reads: a multiple of the copies' tile height, and a few tens of
// milliseconds of decoding, so that a newer view waits no longer than that.
constexpr int32_t kStepRows = 256;
// Tile edge in pixels of every level file; tiles are written whole, so tiles at the edges are
// padded with zeros.
constexpr int kTile = 256;
// Levels stop once their longer side would be below this.
constexpr int32_t kSmallestSide = 256;
// Room left free on the cache's file system besides the copy itself.
constexpr int64_t kFreeMargin = 256LL << 20;
// Copies without a finished description younger than this may be another instance's work in
// hand: the cap leaves them alone.
constexpr int64_t kUnfinishedGraceSeconds = 3600;
// A set's files share the key before their first dot: key.factor.tif for the levels, key.meta for
// the description, and key.meta.part while that is being written. A .meta.part name does not end
// in .meta, so it never marks a set finished.
constexpr const char* kMetaSuffix = ".meta";
// ReadMetaPath and OpenFinished accept only descriptions whose first line is exactly this.
constexpr const char* kMetaFirstLine = "tessaril view cache 1";

// FNV-1a over the bytes: each byte is xored in and the hash is then multiplied. A collision
// between two paths is caught by OpenFinished's comparison of the whole description.
uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// Nanoseconds, so a rewrite within the same second still changes the key where the file system
// records finer times.
int64_t ModifiedNs(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Creates parents first by recursion, stopping when FolderOf gives an empty or unchanged path. A
// failed create still succeeds if the folder exists afterwards, for example because another
// process made it meanwhile.
bool MakeFolders(const std::string& folder) {
    if (PathIsDirectory(folder)) return true;
    const std::string parent = FolderOf(folder);
    if (!parent.empty() && parent != folder && !MakeFolders(parent)) return false;
    return CreateOneDirectory(folder) || PathIsDirectory(folder);
}

GDALDatasetUniquePtr OpenCopy(const std::string& file, bool update) {
    const char* drivers[] = {"GTiff", nullptr};
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    return GDALDatasetUniquePtr(GDALDataset::Open(
        file.c_str(), GDAL_OF_RASTER | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY), drivers));
}

struct Group {
    uint64_t bytes = 0;
    int64_t time = 0;  // last use: the description's time, else the newest file's
    bool finished = false;
    std::vector<std::string> files;
};

// Groups are keyed by the name up to its first dot; dot files, names without a dot and non-regular
// files are skipped. Once the description has been seen, its modification time becomes the group's
// time and the data files' times are ignored, whatever order readdir gives. A finished set's age
// is therefore the last time it was finished or reused.
std::map<std::string, Group> ReadGroups(const std::string& folder) {
    std::map<std::string, Group> groups;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return groups;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        const size_t dot = name.find('.');
        if (dot == std::string::npos || dot == 0) continue;
        struct stat st;
        const std::string file = JoinPath(folder, name);
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        Group& g = groups[name.substr(0, dot)];
        g.files.push_back(file);
        g.bytes += static_cast<uint64_t>(st.st_size);
        const int64_t t = st.st_mtim.tv_sec;
        const bool meta = name.size() > 5 && name.compare(name.size() - 5, 5, kMetaSuffix) == 0;
        if (meta) {
            g.finished = true;
            g.time = t;
        } else if (!g.finished) {
            g.time = std::max(g.time, t);
        }
    }
    ::closedir(dir);
    return groups;
}

void RemoveGroup(const Group& g) {
    for (const std::string& f : g.files) ::unlink(f.c_str());
}

// Returns the second line without its path= prefix. Returns an empty string when the file is
// missing or does not begin with the two expected lines.
std::string ReadMetaPath(const std::string& metaFile) {
    std::ifstream in(metaFile, std::ios::binary);
    std::string first, path;
    if (!std::getline(in, first) || first != kMetaFirstLine) return std::string();
    if (!std::getline(in, path) || path.compare(0, 5, "path=") != 0) return std::string();
    return path.substr(5);
}
}  // namespace

// Reads a baseline or progressive 8-bit JPEG top to bottom with libjpeg's defaults, as GDAL's
// JPEG driver decodes it at full resolution.
class CViewCache::JpegRows {
public:
    ~JpegRows() { Close(); }
    // libjpeg reports fatal errors through error_exit, which here longjmps to the latest setjmp;
    // its messages are silenced. Only 8-bit data is accepted: RGB output from YCbCr or RGB, or
    // grey from greyscale. The decoded size and component count must also match the raster's.
    // After a false return the caller discards the object.
    bool Open(const std::string& file, int32_t width, int32_t height, int32_t components) {
        file_ = std::fopen(file.c_str(), "rb");
        if (file_ == nullptr) return false;
        info_.err = jpeg_std_error(&error_.pub);
        error_.pub.error_exit = [](j_common_ptr c) {
            std::longjmp(reinterpret_cast<Error*>(c->err)->jump, 1);
        };
        error_.pub.output_message = [](j_common_ptr) {};
        created_ = true;
        if (setjmp(error_.jump)) return false;
        jpeg_create_decompress(&info_);
        jpeg_stdio_src(&info_, file_);
        jpeg_read_header(&info_, TRUE);
        if (info_.data_precision != 8) return false;
        if (components == 3 && (info_.jpeg_color_space == JCS_YCbCr ||
                                info_.jpeg_color_space == JCS_RGB))
            info_.out_color_space = JCS_RGB;
        else if (components == 1 && info_.jpeg_color_space == JCS_GRAYSCALE)
            info_.out_color_space = JCS_GRAYSCALE;
        else
            return false;
        jpeg_start_decompress(&info_);
        started_ = true;
        return static_cast<int32_t>(info_.output_width) == width &&
               static_cast<int32_t>(info_.output_height) == height &&
               info_.output_components == components;
    }
    // Rows that cannot be decoded (a damaged file) are black.
    void Read(int32_t rows, uint8_t* out, size_t rowBytes) {
        // volatile keeps the count of rows read valid after a longjmp out of jpeg_read_scanlines.
        volatile int32_t r = 0;
        // After one decode error no more decoding is tried, and every later call only writes
        // zeros.
        if (!broken_ && setjmp(error_.jump) == 0) {
            while (r < rows) {
                JSAMPROW row = out + static_cast<size_t>(r) * rowBytes;
                const JDIMENSION n = jpeg_read_scanlines(&info_, &row, 1);
                if (n == 0) break;
                r = r + static_cast<int32_t>(n);
            }
        }
        // Example: 256 rows are asked for and decoding fails after 100, so rows 100 to 255 are
        // zeroed.
        if (r < rows) {
            broken_ = true;
            std::fill(out + static_cast<size_t>(r) * rowBytes, out + rows * rowBytes, 0);
        }
    }
    void Close() {
        if (created_) {
            // The destroy call gets its own jump target, since the one set by Open or Read is no
            // longer valid here.
            if (!setjmp(error_.jump)) jpeg_destroy_decompress(&info_);
            created_ = false;
        }
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
    }

private:
    // The libjpeg error manager comes first, so the error pointer libjpeg passes back can be cast
    // to Error to reach the jump buffer.
    struct Error {
        jpeg_error_mgr pub;
        std::jmp_buf jump;
    };
    jpeg_decompress_struct info_{};
    Error error_{};
    FILE* file_ = nullptr;
    bool created_ = false;
    bool started_ = false;
    bool broken_ = false;
};

// Takes XDG_CACHE_HOME, or else HOME/.cache, and only when the variable holds an absolute path. An
// empty result makes Plan refuse.
std::string ViewCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == kPathSeparator) return JoinPath(xdg, "tessaril");
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == kPathSeparator)
        return JoinPath(JoinPath(home, ".cache"), "tessaril");
    return std::string();
}

// TESSARIL_VIEW_CACHE_MB must be a whole decimal number of MiB: 512 gives 512 << 20 = 536870912
// bytes. An absent, empty or partly numeric value falls back to kViewCacheCap.
uint64_t ViewCacheCap() {
    const char* mb = std::getenv("TESSARIL_VIEW_CACHE_MB");
    if (mb != nullptr && mb[0] != '\0') {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(mb, &end, 10);
        if (end != mb && *end == '\0') return static_cast<uint64_t>(v) << 20;
    }
    return kViewCacheCap;
}

// Removes whole sets, oldest time first, until the sum of all sets' bytes is at most cap. The set
// named keep, and unfinished sets touched within the last hour, count toward the total but are
// never removed, so the returned total can stay above cap.
uint64_t TrimViewCache(const std::string& folder, uint64_t cap, const std::string& keep) {
    std::map<std::string, Group> groups = ReadGroups(folder);
    uint64_t total = 0;
    for (const auto& [key, g] : groups) total += g.bytes;
    std::vector<std::pair<int64_t, std::string>> order;
    const int64_t now = static_cast<int64_t>(::time(nullptr));
    for (const auto& [key, g] : groups) {
        if (key == keep) continue;
        if (!g.finished && now - g.time < kUnfinishedGraceSeconds) continue;
        order.emplace_back(g.time, key);
    }
    std::sort(order.begin(), order.end());
    for (const auto& [time, key] : order) {
        if (total <= cap) break;
        // order holds only keys read from the folder, so groups[key] finds an existing entry.
        RemoveGroup(groups[key]);
        total -= groups[key].bytes;
    }
    return total;
}

// Returns None when the band choice is invalid. JPEG and PNG sources above sequentialThreshold get
// a full-resolution copy too, whatever overviews they report. Other sources with their own
// overviews need nothing, and the rest need reduced copies once their shown sample bytes exceed
// largeThreshold.
CViewCache::Need CViewCache::NeedOf(GDALDataset& source, const DisplayColours& colours,
                                    uint64_t largeThreshold, uint64_t sequentialThreshold) {
    const int32_t shown = colours.shown;
    if (shown <= 0 || source.GetRasterXSize() <= 0 || source.GetRasterYSize() <= 0)
        return Need::None;
    for (int k = 0; k < shown; ++k)
        if (colours.bands[k] < 1 || colours.bands[k] > source.GetRasterCount()) return Need::None;
    GDALRasterBand* first = source.GetRasterBand(colours.bands[0]);
    const uint64_t bytes = static_cast<uint64_t>(source.GetRasterXSize()) *
                           source.GetRasterYSize() * shown *
                           GDALGetDataTypeSizeBytes(first->GetRasterDataType());
    GDALDriver* driver = source.GetDriver();
    const std::string name = driver != nullptr ? driver->GetDescription() : "";
    // These decode from the file's start for any window; a JPEG's overviews are its decoder's
    // scaled output, no cheaper to reach.
    if ((name == "JPEG" || name == "PNG") && bytes > sequentialThreshold)
        return Need::FullAndReduced;
    if (first->GetOverviewCount() > 0) return Need::None;
    return bytes > largeThreshold ? Need::Reduced : Need::None;
}

CViewCache::CViewCache() = default;
CViewCache::~CViewCache() { Clear(); }

// Descriptors are closed before an unfinished set's files are removed; a finished set stays on
// disk for later reuse.
void CViewCache::Clear() {
    jpeg_.reset();
    std::vector<uint8_t>().swap(strip_);
    CloseLevelFiles();
    const bool unfinished = !levels_.empty() && !complete_;
    levels_.clear();
    // A copy given up half-way is of no use to anyone.
    if (unfinished && !key_.empty()) RemoveFiles();
    complete_ = reused_ = failed_ = false;
    sourceRowsDone_ = 0;
    key_.clear();
}

// Rescans the folder so every file under the current key is found, a leftover .meta.part included.
void CViewCache::RemoveFiles() const {
    std::map<std::string, Group> groups = ReadGroups(folder_);
    auto it = groups.find(key_);
    if (it != groups.end()) RemoveGroup(it->second);
}

// Returns false with nothing planned when the cache cannot be used. That happens with no need,
// folder or path, a file that cannot be stat'ed, invalid bands, a cache folder resolving to the
// image's folder, or too little room. True means either a finished set was reopened (reused_) or
// empty level files are ready for Step.
bool CViewCache::Plan(const std::string& path, GDALDataset& source, const DisplayColours& colours,
                      Need need, const std::string& folder, uint64_t cap) {
    Clear();
    if (need == Need::None || folder.empty() || path.empty()) return false;
    struct stat st;
    const std::string fsPath = GdalFileName(path);
    if (::stat(fsPath.c_str(), &st) != 0) return false;
    const int32_t w = source.GetRasterXSize(), h = source.GetRasterYSize();
    const int32_t bands = colours.shown;
    if (bands <= 0 || w <= 0 || h <= 0) return false;
    for (int k = 0; k < bands; ++k)
        if (colours.bands[k] < 1 || colours.bands[k] > source.GetRasterCount()) return false;
    // Never beside the image.
    char realFolder[PATH_MAX], realImageFolder[PATH_MAX];
    if (!MakeFolders(folder) || ::realpath(folder.c_str(), realFolder) == nullptr) return false;
    const std::string imageFolder = FolderOf(fsPath).empty() ? "." : FolderOf(fsPath);
    if (::realpath(imageFolder.c_str(), realImageFolder) != nullptr &&
        std::string(realFolder) == realImageFolder)
        return false;

    folder_ = folder;
    path_ = path;
    fileSize_ = static_cast<uint64_t>(st.st_size);
    fileTime_ = ModifiedNs(st);
    sourceWidth_ = w;
    sourceHeight_ = h;
    bands_ = bands;
    sourceBands_ = colours.bands;
    type_ = source.GetRasterBand(colours.bands[0])->GetRasterDataType();
    // Sixteen hex digits of the hash of path, size and nanosecond time, so any change to the file
    // gives a different set.
    char key[17];
    std::snprintf(key, sizeof key, "%016llx",
                  static_cast<unsigned long long>(Fnv1a(path + '\n' + std::to_string(fileSize_) +
                                                        '\n' + std::to_string(fileTime_))));

    const uint64_t sample = static_cast<uint64_t>(GDALGetDataTypeSizeBytes(type_)) * bands;
    uint64_t needBytes = 0;
    // Levels halve from factor 1 (FullAndReduced) or 2 until the longer side drops under
    // kSmallestSide. Example: 40000 x 30000 with Reduced gives factors 2 to 128; at 256 the level
    // would be 156 x 117, so it is not added.
    for (int32_t f = need == Need::FullAndReduced ? 1 : 2;; f *= 2) {
        Level l;
        l.factor = f;
        l.width = std::max(1, w / f);
        l.height = std::max(1, h / f);
        if (f > 1 && std::max(l.width, l.height) < kSmallestSide) break;
        char name[64];
        std::snprintf(name, sizeof name, "%s.%d.tif", key, f);
        l.file = JoinPath(folder, name);
        // Tiles are whole on disk, also at the right and bottom edges.
        const uint64_t tiles = static_cast<uint64_t>((l.width + kTile - 1) / kTile) *
                               ((l.height + kTile - 1) / kTile);
        // Per level: whole tiles of samples, plus a page and 16 bytes a tile for the header and
        // the two tile tables. Example: 20000 x 15000 is 79 x 59 = 4661 tiles.
        needBytes += tiles * kTile * kTile * sample + 4096 + tiles * 16;
        levels_.push_back(std::move(l));
        if (f >= (1 << 20)) break;
    }
    if (levels_.empty()) return false;
    key_ = key;

    // A copy of an earlier state of the same file is stale now.
    for (const auto& [k, g] : ReadGroups(folder)) {
        if (k == key_ || !g.finished) continue;
        if (ReadMetaPath(JoinPath(folder, k + kMetaSuffix)) == path) RemoveGroup(g);
    }
    if (OpenFinished()) {
        reused_ = true;
        return true;
    }
    // Removes whatever is left under this key: an unfinished copy, or one whose description did
    // not match. One case is the same file shown with other bands, which the key does not include.
    RemoveFiles();
    const int64_t free = FreeBytesAt(folder);
    // A negative free size means it is unknown, and the room check is skipped.
    if (needBytes > cap || (free >= 0 && static_cast<int64_t>(needBytes) + kFreeMargin > free)) {
        levels_.clear();
        key_.clear();
        return false;
    }
    // Makes room for the new set; needBytes is at most cap here, so the subtraction cannot wrap.
    TrimViewCache(folder, cap - needBytes, key_);

    for (Level& l : levels_) {
        if (!CreateLevelFile(l)) {
            // The set is unfinished, so Clear removes the files already created.
            Clear();
            failed_ = true;
            return false;
        }
        l.columns.resize(l.width);
        // Each level column samples the source column under its centre. Example: w = 1000 and
        // width 500 give step 2, so column 0 reads 1 and column 1 reads 3.
        const double step = static_cast<double>(w) / l.width;
        for (int32_t i = 0; i < l.width; ++i)
            l.columns[i] = std::min(w - 1, static_cast<int32_t>((i + 0.5) * step));
    }
    GDALDriver* driver = source.GetDriver();
    // The JPEG decoder yields the file's own band order. It replaces GDAL reads only when the
    // shown bands are exactly that order and the samples are bytes; if it fails to open, Step
    // reads through GDAL.
    const bool natural = bands_ == 1 ? source.GetRasterCount() == 1
                                     : source.GetRasterCount() == 3 && sourceBands_[0] == 1 &&
                                           sourceBands_[1] == 2 && sourceBands_[2] == 3;
    if (driver != nullptr && std::string(driver->GetDescription()) == "JPEG" &&
        type_ == GDT_Byte && natural) {
        jpeg_ = std::make_unique<JpegRows>();
        if (!jpeg_->Open(fsPath, w, h, bands_)) jpeg_.reset();
    }
    return true;
}

void CViewCache::CloseLevelFiles() {
    for (Level& l : levels_) {
        if (l.fd >= 0) ::close(l.fd);
        l.fd = -1;
        l.pending.clear();
    }
}

namespace {
// A little-endian BigTIFF directory entry.
void PutEntry(std::vector<uint8_t>& out, uint16_t tag, uint16_t type, uint64_t count,
              uint64_t value) {
    // Each entry is 20 bytes: tag and type of two bytes each, count and value of eight, low byte
    // first.
    auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(tag, 2);
    put(type, 2);
    put(count, 8);
    put(value, 8);
}
constexpr uint16_t kShort = 3, kLong = 4, kLong8 = 16;
// Must equal the number of PutEntry calls in CreateLevelFile, twelve.
constexpr uint64_t kEntries = 12;

// Where the tiles of a level of tiles tiles begin: after the header, the directory and the
// tile tables, on a page boundary.
uint64_t TileDataAt(uint64_t tiles) {
    // The header is 16 bytes, the entry count 8, the entries 240 and the next-directory offset 8,
    // then 16 bytes a tile for offsets and counts, rounded up to 4096. One tile gives 288, thus
    // 4096; 300 tiles give 5072, thus 8192.
    return (16 + 8 + kEntries * 20 + 8 + tiles * 16 + 4095) / 4096 * 4096;
}
}  // namespace

// Each level is an uncompressed, tiled BigTIFF written here directly: its tiles have fixed
// places, so each is written once, straight from the rows, without a round through GDAL's
// block cache. GDAL reads it as any tiled GeoTIFF.
bool CViewCache::CreateLevelFile(Level& l) {
    const int sampleSize = GDALGetDataTypeSizeBytes(type_);
    const uint64_t tileBytes = static_cast<uint64_t>(kTile) * kTile * bands_ * sampleSize;
    const uint64_t across = (l.width + kTile - 1) / kTile, down = (l.height + kTile - 1) / kTile;
    const uint64_t tiles = across * down;
    uint16_t format = 1;  // unsigned integers
    if (type_ == GDT_Int16 || type_ == GDT_Int32) format = 2;
    if (type_ == GDT_Float32 || type_ == GDT_Float64) format = 3;
    // perSample packs one 16-bit value per band into an entry's 8-byte value, so four bands at
    // most.
    if (bands_ > 4) return false;
    auto perSample = [&](uint16_t v) {
        uint64_t packed = 0;
        for (int b = 0; b < bands_; ++b) packed |= static_cast<uint64_t>(v) << (16 * b);
        return packed;
    };
    const uint64_t ifdOffset = 16;
    const uint64_t offsetsAt = ifdOffset + 8 + kEntries * 20 + 8;
    const uint64_t countsAt = offsetsAt + tiles * 8;
    const uint64_t dataAt = TileDataAt(tiles);
    std::vector<uint8_t> head = {'I', 'I', 43, 0, 8, 0, 0, 0};
    for (int i = 0; i < 8; ++i) head.push_back(static_cast<uint8_t>(ifdOffset >> (8 * i)));
    for (int i = 0; i < 8; ++i) head.push_back(static_cast<uint8_t>(kEntries >> (8 * i)));
    PutEntry(head, 256, kLong, 1, static_cast<uint64_t>(l.width));
    PutEntry(head, 257, kLong, 1, static_cast<uint64_t>(l.height));
    PutEntry(head, 258, kShort, bands_, perSample(static_cast<uint16_t>(8 * sampleSize)));
    PutEntry(head, 259, kShort, 1, 1);                    // no compression
    PutEntry(head, 262, kShort, 1, bands_ == 3 ? 2 : 1);  // RGB, else minimum is black
    PutEntry(head, 277, kShort, 1, static_cast<uint64_t>(bands_));
    PutEntry(head, 284, kShort, 1, 1);  // the samples of a pixel together
    PutEntry(head, 322, kLong, 1, kTile);
    PutEntry(head, 323, kLong, 1, kTile);
    // One value of eight bytes is held in the entry itself, more are pointed to.
    PutEntry(head, 324, kLong8, tiles, tiles == 1 ? dataAt : offsetsAt);
    PutEntry(head, 325, kLong8, tiles, tiles == 1 ? tileBytes : countsAt);
    PutEntry(head, 339, kShort, bands_, perSample(format));
    for (int i = 0; i < 8; ++i) head.push_back(0);  // no further directory
    // Tile t, counted across then down, lies at dataAt + t * tileBytes, and every byte count is
    // one whole tile.
    for (uint64_t t = 0; t < tiles; ++t)
        for (int i = 0; i < 8; ++i)
            head.push_back(static_cast<uint8_t>((dataAt + t * tileBytes) >> (8 * i)));
    for (uint64_t t = 0; t < tiles; ++t)
        for (int i = 0; i < 8; ++i) head.push_back(static_cast<uint8_t>(tileBytes >> (8 * i)));
    l.fd = ::open(l.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (l.fd < 0) return false;
    const uint64_t total = dataAt + tiles * tileBytes;
    // ftruncate sets the full size, so tiles not yet written read as zeros, and each tile is later
    // written in place with pwrite.
    return ::pwrite(l.fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
           ::ftruncate(l.fd, static_cast<off_t>(total)) == 0;
}

// Rows arrive in order and may split a tile row across calls. They collect in pending until 256
// rows, or the level's last rows, are at hand, and then that tile row's tiles are written.
// Example: a level 300 high writes tile row 0 once 256 rows are in, and tile row 1 from the
// remaining 44 rows, zero-padded.
bool CViewCache::WriteLevelRows(Level& l, const uint8_t* rows, int32_t n) {
    const int sampleSize = GDALGetDataTypeSizeBytes(type_);
    const size_t pixel = static_cast<size_t>(bands_) * sampleSize;
    const size_t rowBytes = static_cast<size_t>(l.width) * pixel;
    const size_t tileRowBytes = kTile * pixel;
    const uint64_t tileBytes = tileRowBytes * kTile;
    const uint64_t across = (l.width + kTile - 1) / kTile, down = (l.height + kTile - 1) / kTile;
    const uint64_t dataAt = TileDataAt(across * down);
    std::vector<uint8_t> tile(tileBytes);
    int32_t done = 0;
    while (done < n) {
        const int32_t inHand = static_cast<int32_t>(l.pending.size() / rowBytes);
        // take never runs past the end of the current tile row.
        const int32_t take = std::min(n - done, kTile - inHand);
        const uint8_t* from = rows + static_cast<size_t>(done) * rowBytes;
        done += take;
        l.rowsDone += take;
        const int32_t have = inHand + take;
        const bool whole = have == kTile || l.rowsDone >= l.height;
        // A whole tile row at hand in the caller's rows is written from there.
        const bool direct = inHand == 0 && whole;
        if (!direct) l.pending.insert(l.pending.end(), from, from + static_cast<size_t>(take) * rowBytes);
        if (!whole) continue;
        const uint8_t* source = direct ? from : l.pending.data();
        // A tile row is complete (or the level ends): write its tiles.
        const uint64_t tileRow = static_cast<uint64_t>(l.rowsDone - have) / kTile;
        for (uint64_t tx = 0; tx < across; ++tx) {
            const size_t x0 = tx * kTile;
            const size_t width = std::min<size_t>(kTile, l.width - x0) * pixel;
            // Only edge tiles need clearing; an inner tile's bytes are all overwritten.
            if (width < tileRowBytes || have < kTile) std::fill(tile.begin(), tile.end(), 0);
            for (int32_t r = 0; r < have; ++r)
                std::copy_n(source + r * rowBytes + x0 * pixel, width,
                            tile.data() + r * tileRowBytes);
            const uint64_t at = dataAt + (tileRow * across + tx) * tileBytes;
            if (::pwrite(l.fd, tile.data(), tileBytes, static_cast<off_t>(at)) !=
                static_cast<ssize_t>(tileBytes))
                return false;
        }
        l.pending.clear();
    }
    return true;
}

// The description must match, byte for byte, what Finish writes for the planned source, bands,
// type and factors. Then every level file must open with the planned size, band count and type. On
// any mismatch all opened levels are closed again and nothing is marked complete.
bool CViewCache::OpenFinished() {
    const std::string metaFile = JoinPath(folder_, key_ + kMetaSuffix);
    std::ifstream in(metaFile, std::ios::binary);
    if (!in) return false;
    std::ostringstream expected;
    expected << kMetaFirstLine << '\n' << "path=" << path_ << '\n' << "size=" << fileSize_ << '\n'
             << "mtime=" << fileTime_ << '\n' << "raster=" << sourceWidth_ << ' ' << sourceHeight_
             << ' ' << bands_ << ' ' << sourceBands_[0] << ' ' << sourceBands_[1] << ' '
             << sourceBands_[2] << ' ' << static_cast<int>(type_) << '\n'
             << "levels=";
    for (const Level& l : levels_) expected << ' ' << l.factor;
    expected << '\n';
    std::stringstream got;
    got << in.rdbuf();
    if (got.str() != expected.str()) return false;
    for (Level& l : levels_) {
        l.data = OpenCopy(l.file, false);
        if (!l.data || l.data->GetRasterXSize() != l.width || l.data->GetRasterYSize() != l.height ||
            l.data->GetRasterCount() != bands_ ||
            l.data->GetRasterBand(1)->GetRasterDataType() != type_) {
            for (Level& o : levels_) o.data.reset();
            return false;
        }
        l.rowsDone = l.height;
    }
    sourceRowsDone_ = sourceHeight_;
    complete_ = true;
    ::utimensat(AT_FDCWD, metaFile.c_str(), nullptr, 0);  // used now: the cap keeps it longest
    return true;
}

// Returns true with nothing to do once complete, and false after a failed build or when keepGoing
// says stop. keepGoing is asked only before a strip; that strip, up to 256 source rows, is then
// read and written to every level in full.
bool CViewCache::Step(GDALDataset& reader, const std::function<bool()>& keepGoing) {
    if (complete_ || levels_.empty()) return !failed_;
    if (!keepGoing()) return false;
    const int32_t w = sourceWidth_;
    const int32_t y0 = sourceRowsDone_;
    const int32_t rows = std::min(kStepRows, sourceHeight_ - y0);
    const int sampleSize = GDALGetDataTypeSizeBytes(type_);
    const GSpacing pixel = static_cast<GSpacing>(bands_) * sampleSize;
    const size_t rowBytes = static_cast<size_t>(w) * pixel;
    std::vector<uint8_t>& strip = strip_;
    strip.resize(rowBytes * rows);
    // Rows that cannot be read stay black.
    if (!jpeg_) std::fill(strip.begin(), strip.end(), 0);
    int bandMap[3] = {sourceBands_[0], sourceBands_[1], sourceBands_[2]};
    if (jpeg_) {
        jpeg_->Read(rows, strip.data(), rowBytes);
    } else {
        // A strip read is never interrupted: a JPEG's decoder would have to start again from
        // the top. A damaged part stays black, as it would in a direct read.
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        const CPLErr err = reader.RasterIO(GF_Read, 0, y0, w, rows, strip.data(), w, rows, type_, bands_,
                              bandMap, pixel, static_cast<GSpacing>(rowBytes), sampleSize,
                              nullptr);
        (void)err;
    }
    const double ratioY = static_cast<double>(sourceHeight_);
    std::vector<uint8_t> out;
    for (Level& l : levels_) {
        int32_t n = 0;
        const uint8_t* data = nullptr;
        if (l.factor == 1) {
            n = rows;
            data = strip.data();
        } else {
            const double stepY = ratioY / l.height;
            const size_t levelRowBytes = static_cast<size_t>(l.width) * pixel;
            out.clear();
            // Level row j takes source row floor((j + 0.5) * H / height), the row under its
            // centre, from the strip that holds it. Example: H 30000 and height 15000 put row 0 at
            // source row 1, so the first 256-row strip gives rows 0 to 127. Row 128 needs source
            // row 257 and waits for the next strip.
            for (int32_t j = l.rowsDone; j < l.height; ++j) {
                const int32_t sy =
                    std::min(sourceHeight_ - 1, static_cast<int32_t>((j + 0.5) * stepY));
                if (sy >= y0 + rows) break;
                const uint8_t* in = strip.data() + static_cast<size_t>(sy - y0) * rowBytes;
                const size_t at = out.size();
                out.resize(at + levelRowBytes);
                uint8_t* o = out.data() + at;
                const int32_t* col = l.columns.data();
                if (pixel == 3) {
                    for (int32_t i = 0; i < l.width; ++i, o += 3) {
                        const uint8_t* p = in + static_cast<size_t>(col[i]) * 3;
                        o[0] = p[0], o[1] = p[1], o[2] = p[2];
                    }
                } else if (pixel == 1) {
                    for (int32_t i = 0; i < l.width; ++i) o[i] = in[col[i]];
                } else {
                    for (int32_t i = 0; i < l.width; ++i)
                        std::copy_n(in + static_cast<size_t>(col[i]) * pixel, pixel,
                                    o + static_cast<size_t>(i) * pixel);
                }
                ++n;
            }
            data = out.data();
        }
        // A coarse level can get no row from a strip.
        if (n == 0) continue;
        if (!WriteLevelRows(l, data, n)) {
            Clear();
            failed_ = true;
            return false;
        }
    }
    sourceRowsDone_ += rows;
    // The decoder and strip are released as soon as the last strip is in.
    if (sourceRowsDone_ >= sourceHeight_) {
        jpeg_.reset();
        std::vector<uint8_t>().swap(strip_);
    }
    if (sourceRowsDone_ >= sourceHeight_ && !Finish()) {
        Clear();
        failed_ = true;
        return false;
    }
    return true;
}

// Closes every level file, checking close for write errors. It then writes the description to a
// .part file and moves it to its final name. Reopening through OpenFinished checks the result and
// marks the set complete before the cache is trimmed, with this set kept.
bool CViewCache::Finish() {
    for (Level& l : levels_) {
        if (l.rowsDone < l.height || !l.pending.empty()) return false;
        const int fd = l.fd;
        l.fd = -1;
        if (::close(fd) != 0) return false;
    }
    // The description is written last, whole: a copy without it is never used.
    const std::string metaFile = JoinPath(folder_, key_ + kMetaSuffix);
    const std::string part = metaFile + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << kMetaFirstLine << '\n' << "path=" << path_ << '\n' << "size=" << fileSize_ << '\n'
            << "mtime=" << fileTime_ << '\n' << "raster=" << sourceWidth_ << ' '
            << sourceHeight_ << ' ' << bands_ << ' ' << sourceBands_[0] << ' ' << sourceBands_[1]
            << ' ' << sourceBands_[2] << ' ' << static_cast<int>(type_) << '\n'
            << "levels=";
        for (const Level& l : levels_) out << ' ' << l.factor;
        out << '\n';
        if (!out.flush()) return false;
    }
    if (!ReplaceFilePath(part, metaFile)) return false;
    if (!OpenFinished()) return false;
    TrimViewCache(folder_, ViewCacheCap(), key_);
    return true;
}

// Null until complete. Picks the coarsest level with both sides at least the picture's. When the
// picture is larger than every level, the full-resolution level serves if there is one; otherwise
// the result is null.
GDALDataset* CViewCache::Serving(int32_t pictureWidth, int32_t pictureHeight,
                                 int32_t* factor) const {
    if (!complete_) return nullptr;
    GDALDataset* best = nullptr;
    for (const Level& l : levels_) {
        if (l.width < pictureWidth || l.height < pictureHeight) continue;
        best = l.data.get();  // levels run from fine to coarse
        if (factor) *factor = l.factor;
    }
    if (best == nullptr && levels_.front().factor == 1) {
        best = levels_.front().data.get();
        if (factor) *factor = 1;
    }
    return best;
}

// Sums the level file sizes that stat reports, without the description; a file that is gone adds
// nothing.
uint64_t CViewCache::DiskBytes() const {
    uint64_t total = 0;
    for (const Level& l : levels_) {
        struct stat st;
        if (::stat(l.file.c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
    }
    return total;
}
