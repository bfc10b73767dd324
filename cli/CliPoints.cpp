// tessaril-cli points IMAGE: the control-point pane without the window. Lists the image's
// points and changes them the ways the desktop does (a typed point, a deleted row, a file
// imported or exported); every change is saved in the correction file at once.
#include <cstdlib>

#include "cli/CliOpen.h"
#include "cli/Commands.h"
#include "georef/PointExchange.h"
#include "mapview/MapManage.h"
#include "output/FormatText.h"
#include "platform/TextTable.h"

const char* const kPointsUsage =
    "usage: tessaril-cli points IMAGE [--import FILE [--append]]\n"
    "                                 [--add NAME PIXEL_X PIXEL_Y NORTH EAST]\n"
    "                                 [--delete N] [--export FILE]\n"
    "  list the image's control points (pixel x to the right, y downwards; north, east)\n"
    "  --import FILE  read a CSV (name,pixel x,pixel y,north,east,used) or QGIS .points\n"
    "                 file; all its points or none; they replace the image's points\n"
    "                 (--append: they follow them)\n"
    "  --add ...      append one point, checked as the dialog checks a typed one\n"
    "  --delete N     remove point N (counted from 1 as listed)\n"
    "  --export FILE  write the points as CSV, or as QGIS .points when FILE ends in .points\n"
    "  Changes are made in this order and saved in IMAGE.GCL at once.\n";

namespace {

struct Options {
    std::string image, importFile, exportFile;
    bool append = false;
    std::vector<std::vector<std::string>> adds;  // name, pixel x, pixel y, north, east
    std::vector<long> deletes;
};

int Usage(std::FILE* err) {
    std::fputs(kPointsUsage, err);
    return 2;
}

bool Parse(const CliArgs& args, Options* o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const size_t left = args.size() - i - 1;
        if (a == "--import" && left >= 1 && o->importFile.empty()) {
            o->importFile = args[++i];
        } else if (a == "--export" && left >= 1 && o->exportFile.empty()) {
            o->exportFile = args[++i];
        } else if (a == "--append") {
            o->append = true;
        } else if (a == "--add" && left >= 5) {
            o->adds.emplace_back(args.begin() + i + 1, args.begin() + i + 6);
            i += 5;
        } else if (a == "--delete" && left >= 1) {
            char* end = nullptr;
            const std::string& n = args[++i];
            const long v = std::strtol(n.c_str(), &end, 10);
            if (n.empty() || *end != '\0' || v < 1) return false;
            o->deletes.push_back(v);
        } else if (a.compare(0, 2, "--") == 0 || !o->image.empty()) {
            return false;
        } else {
            o->image = a;
        }
    }
    return !o->image.empty() && (!o->append || !o->importFile.empty());
}

void List(const CMapImageCorrect& m, std::FILE* out) {
    std::fprintf(out, "correction file: %s\n", m.gclPath.c_str());
    // A boundary's two corner points are no control points.
    PrintControlPoints(
        m.correctType == CorrectTypeControlPoint ? m.points : std::vector<ImageCorrectPoint>(),
        out);
}

}  // namespace

int CliPoints(const CliArgs& args, std::FILE* out, std::FILE* err) {
    Options o;
    if (!Parse(args, &o)) return Usage(err);
    CMapManage manager;
    if (!OpenImageCoreForCli(manager, o.image, err)) return 1;
    CMapImageCorrect& model = manager.correction;
    const bool changes = !o.importFile.empty() || !o.adds.empty() || !o.deletes.empty();
    if (changes) {
        if (const char* refusal = PointEntryRefusal(manager.imageType, model.correctType)) {
            std::fprintf(err, "%s\n", refusal);
            return 1;
        }
    }
    const int32_t w = manager.image.width, h = manager.image.height;

    // Everything is checked before anything is changed: a failing step leaves the file as it was.
    std::vector<ImageCorrectPoint> points = model.correctType == CorrectTypeControlPoint
                                                ? model.points
                                                : std::vector<ImageCorrectPoint>();
    if (!o.importFile.empty()) {
        const PointImport in = ImportPointsFile(o.importFile, ReadSourceFrame(o.image), w, h);
        if (!in.ok) {
            std::fprintf(err, "%s: %s\n", o.importFile.c_str(), in.error.c_str());
            return 1;
        }
        if (!o.append) points.clear();
        points.insert(points.end(), in.points.begin(), in.points.end());
        std::fprintf(out, "%s\n",
                     FormatText(Tr(txt::kPointsImported), static_cast<int>(in.points.size()),
                                o.importFile.c_str())
                         .c_str());
    }
    for (const std::vector<std::string>& add : o.adds) {
        std::vector<std::string> fields = add;
        fields.push_back("1");
        const PointImport one = PointFromFields(fields, w, h);
        if (!one.ok) {
            std::fprintf(err, "--add %s: %s\n", add[0].c_str(), one.error.c_str());
            return 1;
        }
        points.push_back(one.points.front());
    }
    for (long n : o.deletes) {
        if (n > static_cast<long>(points.size())) {
            std::fprintf(err, "--delete %ld: there are %zu points\n", n, points.size());
            return 1;
        }
        points.erase(points.begin() + (n - 1));
    }
    if (changes) {
        bool saved = false;
        if (points.empty()) {
            // As the pane does when its last row goes: no georeferencing is left.
            model.points.clear();
            model.correctType = CorrectTypeNone;
            saved = model.WriteGcl();
        } else {
            saved = ApplyImportedPoints(model, points, false);
        }
        if (!saved) {
            std::fprintf(err, "%s\n",
                         FormatText(Tr(txt::kPointsGclNotWritten), model.gclPath.c_str()).c_str());
            return 1;
        }
    }
    if (!o.exportFile.empty()) {
        if (model.correctType != CorrectTypeControlPoint || model.points.empty()) {
            std::fprintf(err, "%s\n", Tr(txt::kPointsNoneToExport));
            return 1;
        }
        std::string error;
        if (!ExportPointsFile(o.exportFile, model.points, ReadSourceFrame(o.image), &error)) {
            std::fprintf(err, "%s\n", error.c_str());
            return 1;
        }
        std::fprintf(out, "%s\n",
                     FormatText(Tr(txt::kPointsExported), static_cast<int>(model.points.size()),
                                o.exportFile.c_str())
                         .c_str());
    }
    List(model, out);
    return 0;
}
