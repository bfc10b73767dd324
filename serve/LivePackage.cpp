/*
 * Watches one package folder and serves a cached description of it. Look records the size and
 * modification time of four files named after the folder. Current compares that stamp with the
 * last one and reloads the package, the first tile's band count and the JSON facts only when the
 * stamp differs. The result is a shared pointer to a const snapshot, so callers keep the old
 * snapshot while a new one replaces it. PackageFactsJson builds the JSON by string concatenation
 * through Number and Quoted.
 */
#include "serve/LivePackage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "output/TilePyramid.h"
#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/Texts.h"
#include "split/package/PackageCheck.h"

namespace {

// Numbers the way JSON wants them, whatever the process's locale says about commas.
std::string Number(double v) {
    // NaN and infinities have no JSON form.
    if (!std::isfinite(v)) return "null";
    // Whole numbers as such: survey coordinates read badly as 4e+06.
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<int64_t>(v));
    // Fractions and values of 1e15 or more go through to_chars, which writes the shortest text
    // that reads back as the same double, e.g. 0.5 as "0.5", whatever the locale.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string Number(int64_t v) { return std::to_string(v); }

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Decodes tile 0 to learn the band count; gives 0 when the package holds no tiles or the read or
// decode fails.
int32_t FirstTileBands(const LoadedPackage& p) {
    std::vector<uint8_t> jpeg, pixels;
    int32_t w = 0, h = 0, bands = 0;
    if (p.index.empty() || !p.ReadTile(0, &jpeg, nullptr) ||
        !DecodeTileJpeg(jpeg, &w, &h, &bands, &pixels, nullptr))
        return 0;
    return bands;
}

}  // namespace

// Two stamps are equal only when all sizes and times match.
bool LivePackage::Stamp::operator==(const Stamp& o) const {
    return std::equal(std::begin(values), std::end(values), std::begin(o.values));
}

// Trailing separators are stripped so FileNameOf yields the folder's own name; the size > 1 test
// keeps a lone root separator.
LivePackage::LivePackage(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == kPathSeparator) folder_.pop_back();
}

LivePackage::Stamp LivePackage::Look() const {
    Stamp s;
    // The files sit inside the folder and are named after it: folder /x/Map gives /x/Map/Map.data.
    const std::string base = JoinPath(folder_, FileNameOf(folder_));
    const char* const suffixes[] = {".data", ".sko", ".xml", ".GCP"};
    for (size_t k = 0; k < 4; ++k) {
        const std::filesystem::path path(base + suffixes[k]);
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        // A missing file is stamped -1, so a file that appears or disappears also changes the
        // stamp. Entry 2k holds the size and 2k+1 the time.
        s.values[2 * k] = ec ? -1 : static_cast<int64_t>(size);
        const auto time = std::filesystem::last_write_time(path, ec);
        s.values[2 * k + 1] = ec ? -1 : static_cast<int64_t>(time.time_since_epoch().count());
    }
    return s;
}

std::shared_ptr<const PackageSnapshot> LivePackage::Current() {
    // The files are looked at before the lock is taken, while the reload itself runs under the
    // lock, so only one reload happens at a time.
    const Stamp now = Look();
    std::lock_guard<std::mutex> lock(mutex_);
    if (snapshot_ && now == stamp_) return snapshot_;
    auto fresh = std::make_shared<PackageSnapshot>();
    fresh->package = LoadPackage(folder_);
    fresh->bands = FirstTileBands(fresh->package);
    fresh->json = PackageFactsJson(fresh->package, fresh->bands, g_language);
    // Callers still holding the previous snapshot keep it alive through their own shared pointers.
    snapshot_ = std::move(fresh);
    stamp_ = now;
    return snapshot_;
}

bool LooksLikePackage(const std::string& folder) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == kPathSeparator) dir.pop_back();
    if (!PathIsDirectory(dir)) return false;
    const std::string base = JoinPath(dir, FileNameOf(dir));
    // The folder counts as a package when either data file has a length of zero or more.
    return FileLength(base + ".data") >= 0 || FileLength(base + ".sko") >= 0;
}

std::string PackageFactsJson(const LoadedPackage& p, int32_t bands, int32_t language) {
    const PackageGcp* gcp = p.gcpRead ? &p.gcp : nullptr;
    const int32_t columns0 =
        p.levels.empty() || p.levels[0].columns.empty() ? 0 : p.levels[0].columns.front();
    const int32_t rows0 = p.levels.empty() ? 0 : p.levels[0].rows;
    // Without a ".GCP" file the image is taken to fill level 0's grid.
    const int64_t width = gcp ? gcp->width : int64_t{columns0} * 256;
    const int64_t height = gcp ? gcp->height : int64_t{rows0} * 256;
    const bool fine = int64_t{rows0} * columns0 <= kFinePyramidTileLimit;

    std::string levels;
    // first is each level's first tile index: the sum of all earlier levels' column counts, with
    // negatives counted as 0. Level 0 columns {4, 4} make level 1 start at 8.
    int64_t first = 0;
    for (size_t k = 0; k < p.levels.size(); ++k) {
        const PackageLevel& l = p.levels[k];
        const int32_t level = static_cast<int32_t>(k);
        const int32_t columns = l.columns.empty() ? 0 : l.columns.front();
        int64_t w = 0, h = 0;
        LevelImageSize(p, level, &w, &h);
        const double factor = PyramidFactor(level, fine);
        // sizeNorth and sizeEast are written only when the GCP has an entry for this level;
        // otherwise they are null.
        const bool sized = gcp && k < gcp->levels.size();
        if (!levels.empty()) levels += ",";
        levels += "{\"level\":" + Number(int64_t{l.index}) + ",\"factor\":" + Number(factor) +
                  ",\"width\":" + Number(w) + ",\"height\":" + Number(h) +
                  ",\"rows\":" + Number(int64_t{l.rows}) +
                  ",\"columns\":" + Number(int64_t{columns}) + ",\"firstTile\":" + Number(first) +
                  ",\"sizeNorth\":" + (sized ? Number(gcp->levels[k].sizeNorth) : "null") +
                  ",\"sizeEast\":" + (sized ? Number(gcp->levels[k].sizeEast) : "null") + "}";
        for (int32_t c : l.columns) first += std::max(c, 0);
    }

    std::string survey = "null";
    if (gcp) {
        // Rows run south by sizeNorth metres and columns east by sizeEast metres.
        survey = "{\"originNorth\":" + Number(gcp->originNorth) +
                 ",\"originEast\":" + Number(gcp->originEast) +
                 ",\"sizeNorth\":" + Number(gcp->sizeNorth) +
                 ",\"sizeEast\":" + Number(gcp->sizeEast) +
                 ",\"north\":" + Number(gcp->originNorth) +
                 ",\"south\":" + Number(gcp->originNorth - gcp->sizeNorth * gcp->height) +
                 ",\"west\":" + Number(gcp->originEast) +
                 ",\"east\":" + Number(gcp->originEast + gcp->sizeEast * gcp->width) + "}";
    }
    const int64_t stored = static_cast<int64_t>(p.index.size());
    // complete needs a configuration read with status 1, a GCP, a complete level file and a stored
    // tile count equal to the levels' total.
    const bool complete = p.configRead && p.config.status == 1 && gcp && p.levelFileComplete &&
                          stored == p.TilesInLevels();
    return "{\"name\":" + Quoted(p.names.imageName) + ",\"language\":" + Number(int64_t{language}) +
           ",\"tileSize\":256,\"width\":" + Number(width) + ",\"height\":" + Number(height) +
           ",\"bands\":" + Number(int64_t{bands}) +
           ",\"levelCount\":" + Number(int64_t{p.levelCount}) + ",\"levels\":[" + levels +
           "],\"tilesStored\":" + Number(stored) +
           ",\"tilesInLevels\":" + Number(p.TilesInLevels()) +
           ",\"packBytes\":" + Number(p.PackBytes()) +
           ",\"parts\":" + Number(static_cast<int64_t>(p.parts.size())) +
           ",\"complete\":" + (complete ? "true" : "false") + ",\"survey\":" + survey + "}\n";
}
