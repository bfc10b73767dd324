/*
 * Holds the fixed command table and the rules that turn a CommandContext snapshot into each
 * command's enabled and checked state. The frame builds its actions from CommandInfos and places
 * toolbar buttons in ToolbarLayout order. It calls EvaluateCommand for every action on each
 * refresh, and again before it runs a command. Nothing here keeps state between calls.
 */
#include "app/CommandTable.h"

#include "app/CommandIds.h"
#include "georef/CorrectModel.h"
#include "platform/TextTable.h"
#include "raster/ImageType.h"

const std::vector<CommandInfo>& CommandInfos() {
    // Built once, on the first call, as a function-local static. The returned reference and the
    // pointers FindCommand hands out therefore stay valid for the life of the process, and the two
    // Tr calls are evaluated only at that first call.
    static const std::vector<CommandInfo> commands = {
        {ID_FILE_OPEN, "打开", "打开影像文件", "打开"},
        {ID_FILE_EXPORT, "导出", "输出分割文件", "输出"},
        {ID_EXPORT_GCP, "导出GCP", "导出GCP文件", "导出GCP"},
        {ID_PREVIEW_PACKAGE, "预览分割包...", "在浏览器中预览已导出的分割包", nullptr},
        {ID_IMPORT_POINTS, "导入控制点...", "从 CSV 或 QGIS .points 文件导入控制点", nullptr},
        {ID_EXPORT_POINTS, "导出控制点...", "把控制点导出为 CSV 或 QGIS .points 文件", nullptr},
        {ID_APP_EXIT, "退出(&X)", "退出应用程序；提示保存文档", "退出"},
        {ID_MAP_ZOOM_IN, "放大", "地图放大", "放大"},
        {ID_MAP_ZOOM_OUT, "缩小", "地图缩小", "缩小"},
        {ID_MAP_FULL_EXTENT, "全局", "地图全屏缩放", "全屏"},
        {ID_MAP_PAN, "平移", "地图平移", "平移"},
        {ID_MAP_ONE_TO_ONE, "1:1", Tr(txt::kOneToOnePrompt), Tr(txt::kOneToOneTip)},
        {ID_PICK_POINT, "屏幕选点", "选择像素点", "选点"},
        {ID_BOUNDARY, "输入边界", "输入边界", "边界"},
        {ID_MEASURE, "屏幕量算", "屏幕量算", "量算"},
        {ID_VIEW_TOOLBAR, "工具栏", nullptr, nullptr},
        {ID_VIEW_OUTPUT, "信息栏", nullptr, nullptr},
        {ID_LANGUAGE_CHINESE, "中文", nullptr, nullptr},
        {ID_LANGUAGE_ENGLISH, "English", nullptr, nullptr},
        {ID_APP_ABOUT, "关于 Tessaril3(&A)...", "显示程序信息、版本号和版权", "关于"},
    };
    return commands;
}

const CommandInfo* FindCommand(uint32_t id) {
    // A linear search over the twenty entries; an unknown id gives null.
    for (const CommandInfo& c : CommandInfos())
        if (c.id == id) return &c;
    return nullptr;
}

const std::vector<uint32_t>& ToolbarLayout() {
    // Ten buttons and three separators, so pictures 0 to 9 of the strip are used. Of the commands
    // in the table, 1:1, export GCP, the package preview, point import and export, exit, and the
    // view and language entries appear only in menus.
    static const std::vector<uint32_t> layout = {
        ID_FILE_OPEN, ID_FILE_EXPORT, 0, ID_MAP_ZOOM_IN, ID_MAP_ZOOM_OUT, ID_MAP_FULL_EXTENT,
        ID_MAP_PAN,   ID_MEASURE,     0, ID_PICK_POINT,  ID_BOUNDARY,     0,
        ID_APP_ABOUT};
    return layout;
}

CommandState EvaluateCommand(uint32_t id, const CommandContext& c) {
    const bool img = c.imageLoaded;
    const bool isImg = c.imageType == ImageTypeImg;
    // Both flags start false, so an id the switch does not list stays disabled and unchecked, and
    // so do the two language entries.
    CommandState s;
    switch (id) {
        case ID_FILE_OPEN:
            s.enabled = !c.jobRunning;
            break;
        case ID_APP_EXIT:
        case ID_APP_ABOUT:
        case ID_PREVIEW_PACKAGE:  // reads a package on disk, whatever is open
            s.enabled = true;
            break;
        case ID_FILE_EXPORT:
        case ID_EXPORT_GCP:
            // Example: a loaded non-IMG image under control-point correction with no job running
            // gives true; the same image with neither control-point nor boundary correction gives
            // false.
            s.enabled = img && !c.jobRunning &&
                        (isImg || c.correctType == CorrectTypeControlPoint ||
                         c.correctType == CorrectTypeBoundary);
            break;
        case ID_MAP_ZOOM_IN:
        case ID_MAP_ZOOM_OUT:
        case ID_MAP_FULL_EXTENT:
        case ID_MAP_PAN:
        case ID_MAP_ONE_TO_ONE:
        case ID_MEASURE:
            s.enabled = img;
            break;
        case ID_PICK_POINT:
        case ID_IMPORT_POINTS:  // where a point could be picked
            s.enabled = img && !c.jobRunning && !isImg && c.correctType != CorrectTypeBoundary;
            break;
        case ID_EXPORT_POINTS:
            s.enabled = img && !c.jobRunning && c.correctType == CorrectTypeControlPoint;
            break;
        case ID_BOUNDARY:
            // On non-IMG images, boundary input and control points exclude each other:
            // control-point correction disables the boundary here, and boundary correction
            // disables picking above.
            s.enabled = img && !c.jobRunning && (isImg || c.correctType != CorrectTypeControlPoint);
            break;
        case ID_VIEW_TOOLBAR:
            s.enabled = true;
            s.checked = c.toolbarVisible;
            break;
        case ID_VIEW_OUTPUT:
            s.enabled = true;
            s.checked = c.outputPaneVisible;
            break;
        case ID_LANGUAGE_CHINESE:
            // Language 0 checks Chinese and 1 checks English; any other value checks neither.
            s.checked = c.language == 0;
            break;
        case ID_LANGUAGE_ENGLISH:
            s.checked = c.language == 1;
            break;
        default:
            break;
    }
    return s;
}
