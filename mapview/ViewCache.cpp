#include "mapview/ViewCache.h"

#include <cpl_error.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
constexpr int kTile = 256;
// Levels stop once their longer side would be below this.
constexpr int32_t kSmallestSide = 256;
// Room left free on the cache's file system besides the copy itself.
constexpr int64_t kFreeMargin = 256LL << 20;
// Copies without a finished description younger than this may be another instance's work in
// hand: the cap leaves them alone.
constexpr int64_t kUnfinishedGraceSeconds = 3600;
constexpr const char* kMetaSuffix = ".meta";
constexpr const char* kMetaFirstLine = "tessaril view cache 1";

uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

int64_t ModifiedNs(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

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

std::string ReadMetaPath(const std::string& metaFile) {
    std::ifstream in(metaFile, std::ios::binary);
    std::string first, path;
    if (!std::getline(in, first) || first != kMetaFirstLine) return std::string();
    if (!std::getline(in, path) || path.compare(0, 5, "path=") != 0) return std::string();
    return path.substr(5);
}
}  // namespace

std::string ViewCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == kPathSeparator) return JoinPath(xdg, "tessaril");
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == kPathSeparator)
        return JoinPath(JoinPath(home, ".cache"), "tessaril");
    return std::string();
}

uint64_t ViewCacheCap() {
    const char* mb = std::getenv("TESSARIL_VIEW_CACHE_MB");
    if (mb != nullptr && mb[0] != '\0') {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(mb, &end, 10);
        if (end != mb && *end == '\0') return static_cast<uint64_t>(v) << 20;
    }
    return kViewCacheCap;
}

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
        RemoveGroup(groups[key]);
        total -= groups[key].bytes;
    }
    return total;
}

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

CViewCache::~CViewCache() { Clear(); }

void CViewCache::Clear() {
    const bool unfinished = !levels_.empty() && !complete_;
    levels_.clear();
    // A copy given up half-way is of no use to anyone.
    if (unfinished && !key_.empty()) RemoveFiles();
    complete_ = reused_ = failed_ = false;
    sourceRowsDone_ = 0;
    key_.clear();
}

void CViewCache::RemoveFiles() const {
    std::map<std::string, Group> groups = ReadGroups(folder_);
    auto it = groups.find(key_);
    if (it != groups.end()) RemoveGroup(it->second);
}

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
    char key[17];
    std::snprintf(key, sizeof key, "%016llx",
                  static_cast<unsigned long long>(Fnv1a(path + '\n' + std::to_string(fileSize_) +
                                                        '\n' + std::to_string(fileTime_))));

    const uint64_t sample = static_cast<uint64_t>(GDALGetDataTypeSizeBytes(type_)) * bands;
    uint64_t needBytes = 0;
    for (int32_t f = need == Need::FullAndReduced ? 1 : 2;; f *= 2) {
        Level l;
        l.factor = f;
        l.width = std::max(1, w / f);
        l.height = std::max(1, h / f);
        if (f > 1 && std::max(l.width, l.height) < kSmallestSide) break;
        char name[64];
        std::snprintf(name, sizeof name, "%s.%d.tif", key, f);
        l.file = JoinPath(folder, name);
        needBytes += static_cast<uint64_t>(l.width) * l.height * sample;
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
    RemoveFiles();
    const int64_t free = FreeBytesAt(folder);
    if (needBytes > cap || (free >= 0 && static_cast<int64_t>(needBytes) + kFreeMargin > free)) {
        levels_.clear();
        key_.clear();
        return false;
    }
    TrimViewCache(folder, cap - needBytes, key_);

    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (gtiff == nullptr) {
        levels_.clear();
        key_.clear();
        return false;
    }
    for (Level& l : levels_) {
        const uint64_t bytes = static_cast<uint64_t>(l.width) * l.height * sample;
        const std::string block = std::to_string(kTile);
        const std::string blockX = "BLOCKXSIZE=" + block, blockY = "BLOCKYSIZE=" + block;
        const char* options[] = {"TILED=YES",        blockX.c_str(),   blockY.c_str(),
                                 "INTERLEAVE=PIXEL", "COMPRESS=NONE",
                                 bytes > (3ULL << 30) ? "BIGTIFF=YES" : "BIGTIFF=NO", nullptr};
        {
            CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
            l.data.reset(gtiff->Create(l.file.c_str(), l.width, l.height, bands_, type_,
                                       const_cast<char**>(options)));
        }
        if (!l.data) {
            Clear();
            failed_ = true;
            return false;
        }
        l.columns.resize(l.width);
        const double step = static_cast<double>(w) / l.width;
        for (int32_t i = 0; i < l.width; ++i)
            l.columns[i] = std::min(w - 1, static_cast<int32_t>((i + 0.5) * step));
    }
    return true;
}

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

bool CViewCache::Step(GDALDataset& reader, const std::function<bool()>& keepGoing) {
    if (complete_ || levels_.empty()) return !failed_;
    if (!keepGoing()) return false;
    const int32_t w = sourceWidth_;
    const int32_t y0 = sourceRowsDone_;
    const int32_t rows = std::min(kStepRows, sourceHeight_ - y0);
    const int sampleSize = GDALGetDataTypeSizeBytes(type_);
    const GSpacing pixel = static_cast<GSpacing>(bands_) * sampleSize;
    const size_t rowBytes = static_cast<size_t>(w) * pixel;
    std::vector<uint8_t> strip(rowBytes * rows, 0);
    int bandMap[3] = {sourceBands_[0], sourceBands_[1], sourceBands_[2]};
    {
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
            for (int32_t j = l.rowsDone; j < l.height; ++j) {
                const int32_t sy =
                    std::min(sourceHeight_ - 1, static_cast<int32_t>((j + 0.5) * stepY));
                if (sy >= y0 + rows) break;
                const uint8_t* in = strip.data() + static_cast<size_t>(sy - y0) * rowBytes;
                const size_t at = out.size();
                out.resize(at + levelRowBytes);
                uint8_t* o = out.data() + at;
                for (int32_t i = 0; i < l.width; ++i)
                    std::copy_n(in + static_cast<size_t>(l.columns[i]) * pixel, pixel,
                                o + static_cast<size_t>(i) * pixel);
                ++n;
            }
            data = out.data();
        }
        if (n == 0) continue;
        CPLErr err;
        {
            CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
            int levelBands[3] = {1, 2, 3};
            err = l.data->RasterIO(GF_Write, 0, l.rowsDone, l.width, n, const_cast<uint8_t*>(data),
                                   l.width, n, type_, bands_, levelBands, pixel, pixel * l.width,
                                   sampleSize, nullptr);
        }
        if (err != CE_None) {
            Clear();
            failed_ = true;
            return false;
        }
        l.rowsDone += n;
    }
    sourceRowsDone_ += rows;
    if (sourceRowsDone_ >= sourceHeight_ && !Finish()) {
        Clear();
        failed_ = true;
        return false;
    }
    return true;
}

bool CViewCache::Finish() {
    for (Level& l : levels_) {
        if (l.rowsDone < l.height) return false;
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        CPLErrorReset();
        l.data->FlushCache(false);
        const bool written = CPLGetLastErrorType() != CE_Failure;
        l.data.reset();
        if (!written) return false;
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

uint64_t CViewCache::DiskBytes() const {
    uint64_t total = 0;
    for (const Level& l : levels_) {
        struct stat st;
        if (::stat(l.file.c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
    }
    return total;
}
