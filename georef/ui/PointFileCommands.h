#pragma once
// File › 导入控制点 and 导出控制点: the control points in and out of CSV and QGIS ".points"
// files. The file work is the core's (georef/PointExchange); these only choose, ask and tell.

#include <functional>
#include <string>

class CCorrectDlg;
class CMapManage;
class QWidget;

// Where the commands get their file names; replaceable where no one can answer a dialog.
// Each returns the empty text when the user cancels.
struct PointFileChoosers {
    std::function<std::string(QWidget* parent)> openFile;
    std::function<std::string(QWidget* parent)> saveFile;
};
PointFileChoosers& PointFileDialogs();

// Imports a file the user chooses: refused (with the reason) on an Imagine image and on a
// boundary-tied one; a file with any bad line imports nothing and names the line; when
// points exist the user chooses between replacing them and adding after them. The points are
// shown in the pane and saved in the correction file at once.
void ImportControlPoints(CMapManage& manager, CCorrectDlg& pane, QWidget* owner);
// Exports the points as the table shows them into a file the user chooses; the format
// follows the name (".points", otherwise CSV).
void ExportControlPoints(CMapManage& manager, CCorrectDlg& pane, QWidget* owner);

// Once per image: an image that carries ground control points of its own and has no
// correction file yet is offered them as control points. Either answer writes the
// correction file (the points, or no georeferencing), so the question is not asked again.
// True when points were taken.
bool OfferEmbeddedControlPoints(CMapManage& manager, QWidget* owner);
