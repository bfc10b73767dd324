// tessaril-cli points IMAGE: the control-point pane without the window. Lists the image's
// points and changes them the ways the desktop does (a typed point, a deleted row, a file
// imported or exported); every change is saved in the correction file at once.
#include <climits>
#include <cstdlib>

#include "cli/ArgParser.h"
#include "cli/CliOpen.h"
#include "cli/Commands.h"
#include "cli/JsonText.h"
#include "georef/PointExchange.h"
#include "mapview/MapManage.h"
#include "platform/FormatText.h"
#include "platform/TextTable.h"

const char* const kPointsUsage =
    "usage: tessaril-cli points IMAGE [--clear] [--import FILE | --import-embedded]\n"
    "                                 [--append] [--accept-geographic]\n"
    "                                 [--add NAME PIXEL_X PIXEL_Y NORTH EAST]\n"
    "                                 [--delete N] [--export FILE] [--json]\n"
    "  list the image's control points (pixel x to the right, y downwards; north, east)\n"
    "  --clear        remove the image's boundary or every control point first\n"
    "  --import FILE  read a CSV (name,pixel x,pixel y,north,east,used) or QGIS .points\n"
    "                 file (header sourceX,sourceY or pixelX,pixelY; commas or tabs); all\n"
    "                 its points or none; they replace the image's points (--append: they\n"
    "                 follow them)\n"
    "  --import-embedded  the same with the ground control points the image file carries\n"
    "  --accept-geographic  import points whose coordinate system is geographic (degrees),\n"
    "                 which are refused otherwise\n"
    "  --add ...      append one point, checked as the dialog checks a typed one\n"
    "  --delete N     remove point N (counted from 1 as listed)\n"
    "  --export FILE  write the points as CSV, or as QGIS .points when FILE ends in .points\n"
    "                 (with the last fit's residuals)\n"
    "  --json         list the points as one JSON object\n"
    "  Changes are made in this order and saved in IMAGE.GCL at once.\n";

namespace {

struct Options {
    std::string image, importFile, exportFile;
    bool append = false, clear = false, embedded = false, acceptGeographic = false, json = false;
    std::vector<std::vector<std::string>> adds;  // name, pixel x, pixel y, north, east
    std::vector<long> deletes;
};

int Usage(std::FILE* err) { return CliUsageError(kPointsUsage, err); }

bool Parse(const CliArgs& args, Options* o, std::FILE* err) {
    ParsedCli p;
    const std::vector<CliOption> options = {
        {"import", 1},       {"export", 1},         {"append"},
        {"add", 5, true},    {"delete", 1, true},   {"clear"},
        {"import-embedded"}, {"accept-geographic"}, {"json"},
    };
    if (!ParseCli("points", args, options, &p, err)) return false;
    for (const auto& [name, values] : p.given) {
        if (name == "import") {
            o->importFile = values[0];
        } else if (name == "export") {
            o->exportFile = values[0];
        } else if (name == "add") {
            o->adds.push_back(values);
        } else if (name == "delete") {
            long v = 0;
            if (!ParseNumberInRange(values[0], 1, LONG_MAX, &v)) return false;
            o->deletes.push_back(v);
        }
    }
    o->append = p.Has("append");
    o->clear = p.Has("clear");
    o->embedded = p.Has("import-embedded");
    o->acceptGeographic = p.Has("accept-geographic");
    o->json = p.Has("json");
    if (p.positional.size() != 1) return false;
    o->image = p.positional[0];
    // One source of imported points; --append says where they go.
    if (o->embedded && !o->importFile.empty()) return false;
    return !o->append || !o->importFile.empty() || o->embedded;
}

void List(const CMapImageCorrect& m, bool json, std::FILE* out) {
    // A boundary's two corner points are no control points.
    const std::vector<ImageCorrectPoint> none;
    const std::vector<ImageCorrectPoint>& points =
        m.correctType == CorrectTypeControlPoint ? m.points : none;
    if (json) {
        JsonText text;
        text.BeginObject().String("correctionFile", m.gclPath);
        text.String("type", m.correctType == CorrectTypeControlPoint ? "CONTROLPOINT"
                            : m.correctType == CorrectTypeBoundary   ? "BOUNDARY"
                                                                     : "NULL");
        PointsAsJson(points, text);
        text.EndObject();
        std::fputs(text.Text().c_str(), out);
        return;
    }
    std::fprintf(out, "correction file: %s\n", m.gclPath.c_str());
    PrintControlPoints(points, out);
}

// The points after the changes the options ask for, in their order: the import, the added
// points, the deleted rows. False (said on err) when one of them cannot be made.
bool ChangedPoints(const Options& o, const CMapManage& manager,
                   std::vector<ImageCorrectPoint>* points, std::FILE* report, std::FILE* err) {
    const int32_t w = manager.image.width, h = manager.image.height;
    if (!o.importFile.empty() || o.embedded) {
        const PointImport in = o.embedded ? EmbeddedControlPoints(o.image, w, h, o.acceptGeographic)
                                          : ImportPointsFile(o.importFile, ReadSourceFrame(o.image),
                                                             w, h, o.acceptGeographic);
        const std::string source = o.embedded ? o.image : o.importFile;
        if (!in.ok) {
            std::fprintf(err, "%s: %s\n", source.c_str(), in.error.c_str());
            return false;
        }
        if (!o.append) points->clear();
        points->insert(points->end(), in.points.begin(), in.points.end());
        std::fprintf(
            report, "%s\n",
            FormatText(Tr(txt::kPointsImported), static_cast<int>(in.points.size()), source.c_str())
                .c_str());
    }
    for (const std::vector<std::string>& add : o.adds) {
        std::vector<std::string> fields = add;
        fields.push_back("1");
        const PointImport one = PointFromFields(fields, w, h);
        if (!one.ok) {
            std::fprintf(err, "--add %s: %s\n", add[0].c_str(), one.error.c_str());
            return false;
        }
        points->push_back(one.points.front());
    }
    for (long n : o.deletes) {
        if (n > static_cast<long>(points->size())) {
            std::fprintf(err, "--delete %ld: there are %zu points\n", n, points->size());
            return false;
        }
        points->erase(points->begin() + (n - 1));
    }
    return true;
}

// The points into the correction file; false (said on err) when it could not be written.
bool SavePoints(CMapImageCorrect& model, const std::vector<ImageCorrectPoint>& points, bool cleared,
                std::FILE* report, std::FILE* err) {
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
                     TrWithReason(FormatText(Tr(txt::kPointsGclNotWritten), model.gclPath.c_str()),
                                  model.lastWriteError)
                         .c_str());
        return false;
    }
    if (cleared)
        std::fprintf(report, "%s\n",
                     FormatText(Tr(txt::kGeoreferencingCleared), model.gclPath.c_str()).c_str());
    return true;
}

// --export: the saved points into a file; false (said on err) when there are none or it
// could not be written.
bool ExportPoints(const Options& o, const CMapImageCorrect& model, std::FILE* report,
                  std::FILE* err) {
    if (model.correctType != CorrectTypeControlPoint || model.points.empty()) {
        std::fprintf(err, "%s\n", Tr(txt::kPointsNoneToExport));
        return false;
    }
    std::string error;
    if (!ExportPointsFile(o.exportFile, model.points, ReadSourceFrame(o.image), &error)) {
        std::fprintf(err, "%s\n", error.c_str());
        return false;
    }
    std::fprintf(report, "%s\n",
                 FormatText(Tr(txt::kPointsExported), static_cast<int>(model.points.size()),
                            o.exportFile.c_str())
                     .c_str());
    return true;
}

}  // namespace

int CliPoints(const CliArgs& args, std::FILE* out, std::FILE* err) {
    Options o;
    if (!Parse(args, &o, err)) return Usage(err);
    CMapManage manager;
    if (!OpenImageCoreForCli(manager, o.image, err)) return 1;
    CMapImageCorrect& model = manager.correction;
    const bool changes =
        !o.importFile.empty() || o.embedded || !o.adds.empty() || !o.deletes.empty();
    // What the output says about the points goes to standard error with --json, which keeps
    // standard output one JSON object.
    std::FILE* report = o.json ? err : out;
    // As the pane's Clear (which keeps an Imagine image's own boundary); saved with the other
    // changes once every one of them has been checked.
    const bool cleared =
        o.clear && manager.imageType != ImageTypeImg && model.correctType != CorrectTypeNone;
    if (cleared) model.Reset();
    if (changes) {
        if (const char* refusal = PointEntryRefusal(manager.imageType, model.correctType)) {
            std::fprintf(err, "%s%s\n", refusal,
                         model.correctType == CorrectTypeBoundary ? " (--clear)" : "");
            return 1;
        }
    }

    // Everything is checked before anything is changed: a failing step leaves the file as it was.
    std::vector<ImageCorrectPoint> points = model.correctType == CorrectTypeControlPoint
                                                ? model.points
                                                : std::vector<ImageCorrectPoint>();
    if (!ChangedPoints(o, manager, &points, report, err)) return 1;
    if ((changes || cleared) && !SavePoints(model, points, cleared, report, err)) return 1;
    if (!o.exportFile.empty() && !ExportPoints(o, model, report, err)) return 1;
    List(model, o.json, out);
    return 0;
}
