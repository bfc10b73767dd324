#pragma once
// A benchmark's source in another form: the file `from` converted by gdal_translate's options
// (another format, compression, sample type) into `to`.

#include <cpl_string.h>
#include <gdal_priv.h>
#include <gdal_utils.h>

#include <string>
#include <vector>

inline bool TranslateSource(const std::string& from, const std::string& to,
                            const std::vector<std::string>& options) {
    CPLStringList list;
    for (const std::string& o : options) list.AddString(o.c_str());
    GDALTranslateOptions* opts = GDALTranslateOptionsNew(list.List(), nullptr);
    GDALDatasetH src = GDALOpen(from.c_str(), GA_ReadOnly);
    int bad = 0;
    GDALDatasetH out = src ? GDALTranslate(to.c_str(), src, opts, &bad) : nullptr;
    GDALTranslateOptionsFree(opts);
    if (out) GDALClose(out);
    if (src) GDALClose(src);
    return out != nullptr && !bad;
}
