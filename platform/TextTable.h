#pragma once
// Every run-time text pair of the system, in one place, grouped by subsystem.
// Texts that exist in one language only (menus, dialog labels) are not here.

#include "platform/Texts.h"

namespace txt {

// --- Message box captions ----------------------------------------------------------------
inline constexpr TextPair kWarning{"Warning", "Warning"};
inline constexpr TextPair kPrompt{"Prompt", "Prompt"};

// --- Application shell -------------------------------------------------------------------
inline constexpr TextPair kSocketsFailed{"Windows 套接字初始化失败。", "windows sockets initialize failed!"};
inline constexpr TextPair kOleFailed{"OLE 初始化失败。请确保 OLE 库是正确的版本。",
                                     "windows ole initialize failed!"};
inline constexpr TextPair kOpenFilter{"影像文件(*.bmp;*.jpg;*.tif;*.img;)|*.bmp;*.jpg;*.tif;*.img;||",
                                      "Image file(*.bmp;*.jpg;*.tif;*.img;)|*.bmp;*.jpg;*.tif;*.img;||"};
inline constexpr TextPair kImageSizeFmt{"影像大小: %dx%dx%d", "image size: %dx%dx%d"};
inline constexpr TextPair kBaseScaleEmpty{"基础比例", "base scale"};
inline constexpr TextPair kBaseScaleFmt{"基础比例:%.6f, %.6f", "base scale:%.6f, %.6f"};
inline constexpr TextPair kSurveyEmpty{"测量坐标:", "survey x,y:"};
inline constexpr TextPair kSurveyNone{"测量坐标: ", "survey x,y"};
inline constexpr TextPair kSurveyFmt{"测量坐标:%.3f, %.3f", "survey x,y:%.3f, %.3f"};
inline constexpr TextPair kPixelEmpty{"像素坐标:", "pixel x,y"};
inline constexpr TextPair kPixelFmt{"像素坐标:%d, %d", "pixel x,y:%d, %d"};

// --- Georeferencing ----------------------------------------------------------------------
inline constexpr TextPair kFitFailed{"转换参数计算错误！", "Fail to calculate parameter conversion!"};
// Entry dialogs.
inline constexpr TextPair kFillCompleteCoordinate{"请填写完整坐标！", "Please fill in complete coordinate!"};
inline constexpr TextPair kPointNameNotStorable{
    "点名不能包含逗号、换行符或“CORRECTTYPE:”“PIXELSIZE:”，否则校正文件无法保存该点。请修改点名！",
    "A point name must not contain commas, line breaks, \"CORRECTTYPE:\" or \"PIXELSIZE:\": the "
    "correction file could not keep the point. Please change the name!"};
inline constexpr TextPair kPointNameNotEncodable{
    "点名含有系统字符集无法保存的字符，请修改点名！",
    "The point name holds characters that the system code page cannot store. Please change the name!"};
inline constexpr TextPair kInputValidData{"请输入正确数据！", "Please input valid data!"};
inline constexpr TextPair kCheckDataValidity{"请检查输入数据是否正确！", "Please check up the data validity!"};
// Control-point pane.
inline constexpr TextPair kSelectPointToDelete{"请选中控制点再删除!",
                                               "Please delete after selecting control point!"};
inline constexpr TextPair kConfirmClearPoints{"确定删除所有像素控制点？",
                                              "Sure to delete all the pixel control points?"};
inline constexpr TextPair kCorrectColumns[8] = {
    {"序号", "Serial number"}, {"测量点名", "Pt name"},   {"像素坐标x", "Pixel.coord.x"},
    {"像素坐标y", "Pixel.coord.y"}, {"测量坐标x", "Geo.coord.x"}, {"测量坐标y", "Geo.coord.y"},
    {"x残差", "HRMS"},          {"y残差", "VRMS"}};
inline constexpr TextPair kResidualSummaryFmt{"参与计算的控制点: %d    中误差: %.3f",
                                              "Points used: %d    RMS: %.3f"};
// Compute job.
inline constexpr TextPair kTurnedImageNotWritten{"纠正后的影像未能写出：%s",
                                                 "The turned image was not written: %s"};
inline constexpr TextPair kTurnedImageNotOpened{"纠正后的影像无法打开：%s",
                                                "The turned image cannot be opened: %s"};
inline constexpr TextPair kCorrectionFileNotWritten{"校正文件未能写出：%s",
                                                    "The correction file was not written: %s"};

// --- Rectified output --------------------------------------------------------------------
inline constexpr TextPair kGcpExported{"输出完毕, 输入到%s!", "Output completely, Output to %s!"};
inline constexpr TextPair kRotateNotOpen{"没有打开的影像。", "No image is open."};
inline constexpr TextPair kRotateNoBands{"影像没有波段。", "The image has no bands."};
inline constexpr TextPair kRotateNoDriver{"没有能写出“%s”格式的影像驱动。",
                                          "No raster driver writes the format \"%s\"."};
inline constexpr TextPair kRotateCannotWrite{"影像驱动 %s 既不能创建也不能复制文件。",
                                             "The raster driver %s can neither create nor copy files."};
inline constexpr TextPair kRotateTooLarge{"纠正后的影像过大（%lld x %lld 像素）。",
                                          "The turned image is too large (%lld x %lld pixels)."};
inline constexpr TextPair kRotateRowTooLong{"纠正影像的一行超过 %llu 字节的缓冲区上限。",
                                            "A row of the turned image exceeds the buffer limit of %llu bytes."};
inline constexpr TextPair kRotateNoMemory{"内存不足，无法分配 %llu 字节。",
                                          "Not enough memory for a buffer of %llu bytes."};
inline constexpr TextPair kRotateCreateFailed{"无法创建文件 %s：%s", "Cannot create the file %s: %s"};
inline constexpr TextPair kRotateReadFailed{"读取影像 %s 失败：%s", "Reading the image %s failed: %s"};
inline constexpr TextPair kRotateWriteFailed{"写入文件 %s 失败：%s", "Writing the file %s failed: %s"};

// --- Split export ------------------------------------------------------------------------
// Questions at the start of a job whose package already has a configuration.
inline constexpr TextPair kSplitRecutQuestion{"配置文件显示已经分割完毕，是否重新分割?",
                                              "Image file has been cut up completely,Re-cut?"};
inline constexpr TextPair kSplitContinueQuestion{
    "文件未完全分割完毕。\n是        --->继续分割;\n否        --->重新开始分割;\n取消      --->取消操作;",
    "Image file hasn't been cut up completely.\nYES       --->Continue;\nNO       --->Re-cut;\nCANCEL    --->Cancel;"};
// Progress shown by the export dialog and the console.
inline constexpr TextPair kSplitStatusFmt{"图层: %d/%d，文件: %d/%d", "Layer: %d/%d,File: %d/%d"};
inline constexpr TextPair kSplitCompleted{"文件输出完毕!", "File export completed!"};
inline constexpr TextPair kSplitInvalidPath{"输出路径无效，请重新设置!", "The path is invalid,please reset!"};
// Why a job ended without completing its package (%s: a path or GDAL's own message).
inline constexpr TextPair kSplitNoImage{"没有打开的影像，无法分割。", "No image is open; nothing to cut."};
inline constexpr TextPair kSplitBadTileSize{"切片大小无效: %d x %d。", "Invalid tile size: %d x %d."};
inline constexpr TextPair kSplitBandsUnsupported{"JPEG 切片只能保存 1、3 或 4 个波段，该影像有 %d 个波段。",
                                                 "JPEG tiles hold 1, 3 or 4 bands; this image has %d bands."};
inline constexpr TextPair kSplitFolderFailed{"无法创建文件夹: %s", "Cannot create the folder %s"};
inline constexpr TextPair kSplitConfigFailed{"无法写入分割配置文件: %s", "Cannot write the split configuration file %s"};
inline constexpr TextPair kSplitWriteFailed{"写入文件失败(磁盘已满?): %s",
                                            "Cannot write to %s (is the disk full?)"};
inline constexpr TextPair kSplitEncodeFailed{"切片编码失败 %s: %s", "Cannot encode the tile %s: %s"};
inline constexpr TextPair kSplitTileOpenFailed{"无法读取切片文件: %s", "Cannot read the tile file %s"};
inline constexpr TextPair kSplitPartMoveFailed{"无法将分包文件 %s 改名为 %s", "Cannot rename the pack part %s to %s"};
inline constexpr TextPair kSplitPartOpenFailed{"无法打开分包文件: %s", "Cannot open the pack part %s"};
inline constexpr TextPair kSplitResumeLevels{
    "层级文件 %s 与当前影像或配置文件不符，无法继续分割，请重新分割。",
    "The level file %s does not match the image or its configuration; the job cannot continue. Re-cut the image."};
inline constexpr TextPair kSplitResumeIndex{
    "索引文件 %s 比配置文件记录的短，无法继续分割，请重新分割。",
    "The index file %s holds fewer tiles than the configuration records; the job cannot continue. Re-cut the image."};
inline constexpr TextPair kSplitResumePack{
    "切片数据 %s 比索引记录的短，无法继续分割，请重新分割。",
    "The pack %s holds less data than its index records; the job cannot continue. Re-cut the image."};
inline constexpr TextPair kSplitTilesMissing{"有 %d 个切片未能写出: %s", "%d tiles could not be written: %s"};
inline constexpr TextPair kSplitUnreadTiles{
    "影像文件有损坏：%d 个切片中无法读取的部分以白色输出。",
    "The image file is damaged: the parts of %d tiles that could not be read are white."};
inline constexpr TextPair kSplitGcpFailed{"无法写出 GCP 文件: %s", "Cannot write the GCP file %s"};
// The export dialog.
inline constexpr TextPair kExportImageSize{"图像大小: \r\n          %d像素 x %d像素 x %d波段\r\n\r\n",
                                           "Image size: \r\n          %dPixel x %dPixel x %dBand\r\n\r\n"};
inline constexpr TextPair kExportMapRange{
    "地图范围: \r\n          南: %12.3f, 北: %12.3f \r\n          西: %12.3f, 东: %12.3f\r\n\r\n",
    "Map range: \r\n          South: %12.3f, North: %12.3f \r\n          West: %12.3f, East: %12.3f\r\n\r\n"};
inline constexpr TextPair kExportScale{"基础比例: \r\n          x:%.6f, y:%.6f\r\n\r\n",
                                       "Scale: \r\n          x:%.6f, y:%.6f\r\n\r\n"};
inline constexpr TextPair kChooseSaveFolder{"请选择文件保存路径：", "Please select the path to save:"};
inline constexpr TextPair kSplitStopping{"正在停止，请稍候...", "Stopping, please wait..."};
inline constexpr TextPair kSplitCloseWhileRunning{"正在输出分割文件。是否停止输出并关闭?",
                                                  "An export is running. Stop it and close?"};
inline constexpr TextPair kSplitThreadFailed{"无法启动输出线程。", "Cannot start the export thread."};

// --- One job per package, files that survive a crash, honest failures ---------------------
inline constexpr TextPair kSplitPackageBusy{
    "另一个分割任务正在使用文件夹 %s，请等它结束后再试。",
    "Another split job is using the folder %s; try again when it has ended."};
inline constexpr TextPair kSplitFolderReadOnly{"文件夹 %s 不可写入，无法在此输出分割文件。",
                                               "The folder %s cannot be written to; the package cannot be made there."};
inline constexpr TextPair kSplitFolderGone{
    "输出文件夹 %s 在分割过程中被删除或移走，任务已结束。",
    "The output folder %s was deleted or moved during the job; the job has ended."};
inline constexpr TextPair kSplitConfigBadPartIndex{
    "分割配置文件 %s 已损坏：分包序号 %d 超出该影像可能达到的范围。是否重新分割?",
    "The split configuration file %s is damaged: its part index %d is beyond any this image can reach. Re-cut?"};
inline constexpr TextPair kSplitFlushFailed{"无法将数据写入磁盘(磁盘已满?): %s",
                                            "Cannot write the data of %s to the disk (is the disk full?)"};
inline constexpr TextPair kSplitBlackBgNoEffect{
    "去除黑色背景对单波段影像无效，已记录为关闭。",
    "Removing the black background has no effect on a one-band image; it is recorded as off."};
inline constexpr TextPair kSplitResumeIndexDamaged{
    "索引文件 %s 已损坏（切片位置不连续），无法继续分割，请重新分割。",
    "The index file %s is damaged (its tiles do not follow each other); the job cannot continue. Re-cut the image."};
inline constexpr TextPair kRotateNoRoom{"磁盘空间不足，无法写出 %s（需要 %llu 字节）。",
                                        "Not enough disk space to write %s (%llu bytes needed)."};
inline constexpr TextPair kRotateReplaceFailed{"无法将 %s 改名为 %s", "Cannot rename %s to %s"};

// The split export's one-pass route.
inline constexpr TextPair kSplitOnePassCheckFailed{
    "快速分割自检未通过（%s 与 GDAL 不一致），改用逐块读取：结果相同，但较慢。",
    "The fast split's self-check failed (%s differs from GDAL); the tiles are read one by one instead: same result, slower."};
// --- Control points in and out (CSV and georeferencer ".points" files) -------------------
inline constexpr TextPair kPointsLineFmt{"第 %d 行：%s", "Line %d: %s"};
inline constexpr TextPair kPointsFieldCount{"应有 %d 个字段，实有 %d 个。",
                                            "%d fields expected, %d found."};
inline constexpr TextPair kPointsBadNumber{"%s“%s”不是数字。", "%s \"%s\" is not a number."};
inline constexpr TextPair kPointsBadFlag{"%s“%s”应为 0 或 1。", "%s \"%s\" must be 0 or 1."};
inline constexpr TextPair kPointsOffImage{
    "像素坐标 %d, %d 不在影像上（%d x %d 像素）。",
    "The pixel %d, %d lies outside the image (%d x %d pixels)."};
inline constexpr TextPair kPointsNoPoints{"文件中没有控制点。",
                                          "The file holds no control points."};
inline constexpr TextPair kPointsUnquoted{"引号没有成对。", "A quotation mark is not closed."};
inline constexpr TextPair kPointsCannotRead{"无法读取文件 %s", "Cannot read the file %s"};
inline constexpr TextPair kPointsCannotWrite{"无法写出文件 %s", "Cannot write the file %s"};
inline constexpr TextPair kPointsImported{
    "已导入 %d 个控制点（%s），并已保存到校正文件。",
    "%d control points imported (%s) and saved in the correction file."};
inline constexpr TextPair kPointsExported{"已导出 %d 个控制点到 %s",
                                          "%d control points exported to %s"};
inline constexpr TextPair kPointsNoneToExport{"没有可导出的控制点。",
                                              "There are no control points to export."};
inline constexpr TextPair kPointsRefusedBoundary{
    "该影像由边界校正，不能导入控制点。请先清除边界。",
    "The image is tied by its boundary: control points cannot be added. Clear the boundary first."};
inline constexpr TextPair kPointsRefusedImg{
    "IMG 影像使用自身的地理参考，不能导入控制点。",
    "An Imagine image keeps its own georeferencing: control points cannot be added."};
inline constexpr TextPair kPointsReplaceOrAppend{
    "已有 %d 个控制点。\n是：用导入的点替换；\n否：追加在后面；\n取消：不导入。",
    "There are %d control points already.\nYes: replace them;\nNo: add the imported ones after "
    "them;\nCancel: import nothing."};
inline constexpr TextPair kPointsGclNotWritten{
    "控制点未能保存到校正文件 %s",
    "The control points could not be saved in the correction file %s"};
inline constexpr TextPair kPointsFileFilter{
    "控制点文件(*.csv;*.points;)|*.csv;*.points;|CSV 表格(*.csv;)|*.csv;|QGIS "
    "控制点(*.points;)|*.points;||",
    "Control point files(*.csv;*.points;)|*.csv;*.points;|CSV tables(*.csv;)|*.csv;|QGIS "
    "points(*.points;)|*.points;||"};

// --- Package check and extraction (tessaril-cli verify, extract) -------------------------
inline constexpr TextPair kCheckMissingFile{"缺少文件 %s", "Missing file %s"};
inline constexpr TextPair kCheckLevelFileShort{"层级文件 %s 被截断。",
                                               "The level file %s is cut short."};
inline constexpr TextPair kCheckLevelCount{
    "层级文件记录 %d 层，%d x %d 像素的影像应有 %d 层。",
    "The level file records %d levels; an image of %d x %d pixels has %d."};
inline constexpr TextPair kCheckLevelIndex{"层级记录的编号为 %d。",
                                           "The level record is numbered %d."};
inline constexpr TextPair kCheckLevelGrid{
    "层级记录为 %d 行、每行 %d 列，应为 %d 行 %d 列。",
    "The level record has %d rows of %d columns; the plan has %d rows of %d."};
inline constexpr TextPair kCheckLevelTrailing{"层级文件末尾多出 %s 字节。",
                                              "The level file has %s bytes after its last level."};
inline constexpr TextPair kCheckIndexLength{
    "索引文件长度 %s 字节不是 16 的整数倍。",
    "The index file's length, %s bytes, is not a multiple of 16."};
inline constexpr TextPair kCheckIndexCount{
    "索引文件有 %s 条记录，层级文件共有 %s 个切片。",
    "The index file holds %s entries; the levels have %s tiles."};
inline constexpr TextPair kCheckEntryOffset{
    "索引记录的偏移为 %s，前面的切片结束于 %s。",
    "The index entry's offset is %s; the tiles before it end at %s."};
inline constexpr TextPair kCheckTileOutside{"切片超出 %s 的末尾。",
                                            "The tile runs past the end of %s."};
inline constexpr TextPair kCheckTileDecode{"切片不是可读的 JPEG：%s",
                                           "The tile is not a readable JPEG: %s"};
inline constexpr TextPair kCheckTileSize{
    "切片为 %d x %d 像素、%d 波段，应为 256 x 256 像素、%d 波段。",
    "The tile is %d x %d pixels with %d bands; expected 256 x 256 pixels with %d."};
inline constexpr TextPair kCheckPackTrailing{
    "切片数据比索引记录的多 %s 字节。", "The pack holds %s bytes more than its index records."};
inline constexpr TextPair kCheckStrayPack{"%s 与编号分包并存。",
                                          "%s lies beside the numbered parts."};
inline constexpr TextPair kCheckConfigUnreadable{
    "配置文件 %s 无法读取或缺少元素。", "The configuration %s cannot be read or lacks an element."};
inline constexpr TextPair kCheckConfigUnfinished{
    "配置文件显示分割未完成（最后的切片：第 %d 层第 %d 行第 %d 列）。",
    "The configuration says the package is unfinished (last tile: level %d, row %d, column %d)."};
inline constexpr TextPair kCheckGcpUnreadable{"GCP 文件 %s 无法读取。",
                                              "The GCP file %s cannot be read."};
inline constexpr TextPair kCheckGcpLevels{
    "GCP 文件描述的层级与层级文件不符。",
    "The GCP file describes other levels than the level file."};
inline constexpr TextPair kCheckSummary{"层级: %d，切片: %s，字节: %s，分包: %d",
                                        "levels: %d, tiles: %s, bytes: %s, parts: %d"};
inline constexpr TextPair kCheckFaultTile{"第 %d 层，第 %d 行，第 %d 列：%s",
                                          "level %d, row %d, column %d: %s"};
inline constexpr TextPair kCheckFaultLevel{"第 %d 层：%s", "level %d: %s"};
inline constexpr TextPair kCheckPassed{"分割包检查通过。", "The package is sound."};
inline constexpr TextPair kCheckFailed{"发现 %d 处错误。", "%d faults found."};
inline constexpr TextPair kExtractNoTile{"分割包中没有第 %d 层第 %d 行第 %d 列的切片。",
                                         "The package has no tile at level %d, row %d, column %d."};
inline constexpr TextPair kExtractNoLevel{"分割包中没有第 %d 层。", "The package has no level %d."};
// --- Desktop safety: saving the correction file, refused fits, 8-bit output ---------------
// A correction file that could not be saved or deleted (%s: the file's path, the reason).
inline constexpr TextPair kCorrectionFileNotSaved{
    "校正文件未能保存：%s\n原因：%s\n表中保留了刚才的输入，但重新打开影像后这次修改将会丢失。",
    "The correction file could not be saved: %s\nReason: %s\nThe table keeps what you entered, "
    "but the change will be lost when the image is opened again."};
inline constexpr TextPair kCorrectionFileNotDeleted{
    "校正文件未能删除：%s\n原因：%s\n重新打开影像后，其中的控制点将再次出现。",
    "The correction file could not be deleted: %s\nReason: %s\nIts points will come back when "
    "the image is opened again."};
// Delete with several rows selected asks once for all of them (%d: how many).
inline constexpr TextPair kConfirmDeleteSelectedFmt{
    "确定删除选中的 %d 个控制点？", "Sure to delete the %d selected control points?"};
// Compute refused before anything is written.
inline constexpr TextPair kFitNeedsTwoPoints{
    "转换参数计算错误！至少需要两个勾选的、像素位置不同的控制点。",
    "Fail to calculate parameter conversion! At least two ticked control points on different "
    "pixels are needed."};
// Before exporting or turning an image whose samples are wider than 8 bits (%s: GDAL's name
// of the sample type); the desktop asks whether to go on.
inline constexpr TextPair kSamplesClippedTo255{
    "该影像的采样值超过 8 位（%s）。输出为 8 位，大于 255 的采样值将被写为 255。",
    "The image has samples wider than 8 bits (%s). The output is 8-bit: samples above 255 are "
    "written as 255."};
inline constexpr TextPair kAskContinue{"是否继续？", "Continue?"};
// --- Map view: large images ---------------------------------------------------------------
// Map > 1:1 (status prompt and tooltip).
inline constexpr TextPair kOneToOnePrompt{"按原始分辨率显示（一个屏幕像素对应一个影像像素）",
                                          "Show the image at full resolution (one screen pixel per image pixel)"};
inline constexpr TextPair kOneToOneTip{"1:1", "1:1"};
// --- Map view: detail still coming, and the open dialog ------------------------------------
// Shown quietly in a corner of the view while the picture in full detail is still being read.
inline constexpr TextPair kViewDetailComing{"正在读取细节…", "Loading detail…"};
// The open dialog's own labels.
inline constexpr TextPair kOpenDlgTitle{"打开", "Open"};
inline constexpr TextPair kOpenDlgLookIn{"查找范围:", "Look in:"};
inline constexpr TextPair kOpenDlgUp{"上一级", "Up"};
inline constexpr TextPair kOpenDlgFileName{"文件名:", "File name:"};
inline constexpr TextPair kOpenDlgFileType{"文件类型:", "Files of type:"};
inline constexpr TextPair kOpenDlgNotFound{"文件未找到：%s", "File not found: %s"};

// --- Start without a display; the command line's split progress ---------------------------
// The desktop started where no window system is named (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM all unset), or the one named cannot be reached.
inline constexpr TextPair kNoDisplay{
    "tessaril 需要图形显示，但未找到显示（DISPLAY 与 WAYLAND_DISPLAY 均未设置）。\n"
    "没有桌面时可在虚拟显示中运行：xvfb-run -a tessaril [影像]\n"
    "不需要窗口的工作可用 tessaril-cli 完成（tessaril-cli --help）。",
    "tessaril needs a display, and none is set (neither DISPLAY nor WAYLAND_DISPLAY).\n"
    "Without a desktop, run it under a virtual display: xvfb-run -a tessaril [IMAGE]\n"
    "tessaril-cli does the work without a window (tessaril-cli --help)."};
inline constexpr TextPair kDisplayUnreachable{
    "tessaril 无法连接到显示。请检查 DISPLAY，或在虚拟显示中运行：xvfb-run -a tessaril [影像]",
    "tessaril cannot reach the display. Check DISPLAY, or run it under a virtual display: "
    "xvfb-run -a tessaril [IMAGE]"};
// tessaril-cli split: levels are named by their number from 0, as verify and extract name
// them (%d: level, last level, tile in the level, tiles in the level).
inline constexpr TextPair kCliSplitLevelFmt{"层级 %d/%d，切片: %d/%d", "level %d/%d, tile %d/%d"};
// --- Package preview server (tessaril-cli serve, File > 预览分割包) ----------------------
// %s: the package folder, then the page's address.
inline constexpr TextPair kServeListening{"正在提供分割包 %s 的预览：%s （按 Ctrl+C 结束）",
                                          "Serving the package %s at %s (Ctrl+C ends)"};
// %s:%d the address and port asked for, then the system's reason.
inline constexpr TextPair kServeCannotListen{"无法在 %s:%d 上提供预览：%s",
                                             "Cannot serve the preview on %s:%d: %s"};
inline constexpr TextPair kServeNoPackage{"%s 不是分割包文件夹（其中没有与文件夹同名的 .data 或 .sko 文件）。",
                                          "%s is not a package folder (it holds no .data or .sko file named after it)."};
inline constexpr TextPair kServeNoLeaflet{
    "找不到 Leaflet（%s），预览页面无法显示地图；请安装 libjs-leaflet。",
    "Leaflet is missing (%s): the preview page cannot show the map; install libjs-leaflet."};
inline constexpr TextPair kServeChoosePackage{"请选择分割包文件夹：", "Choose the package folder:"};
inline constexpr TextPair kServeCannotOpenBrowser{"无法打开浏览器，请手动访问：%s",
                                                  "The browser could not be opened; visit %s"};
// --- Georeferencing other tools read and write; command-line conventions ------------------
// A ".points" file whose "#CRS:" names a geographic system.
inline constexpr TextPair kPointsGeographicCrs{
    "文件的坐标系（#CRS）是地理坐标系，坐标单位是度而不是米；当作米使用会得到错误的比例。请使用以米为单位的投影坐标系导出控制点，或确认仍然导入（命令行：--accept-geographic）。",
    "The file's coordinate system (#CRS) is geographic: its coordinates are degrees, not "
    "metres, and taken as metres they give a wrong scale. Export the points in a projected "
    "system in metres, or import them anyway (command line: --accept-geographic)."};
// A file or folder operation failed (%s: the path, %s: the system's reason).
inline constexpr TextPair kCannotReadFileFmt{"无法读取文件 %s：%s", "Cannot read the file %s: %s"};
inline constexpr TextPair kCannotWriteFileFmt{"无法写出文件 %s：%s", "Cannot write the file %s: %s"};
inline constexpr TextPair kCannotMakeFolderFmt{"无法创建文件夹 %s：%s", "Cannot make the folder %s: %s"};
inline constexpr TextPair kNotAFolderFmt{"不是文件夹：%s：%s", "Not a folder: %s: %s"};
inline constexpr TextPair kCannotOpenImageFmt{"无法打开影像 %s：%s", "Cannot open the image %s: %s"};
// The image carries ground control points of its own (%d: how many).
inline constexpr TextPair kEmbeddedPointsFmt{
    "该影像自带 %d 个控制点。是否作为控制点导入？",
    "The image carries %d ground control points of its own. Import them as control points?"};
inline constexpr TextPair kNoEmbeddedPoints{"该影像没有自带的控制点。",
                                            "The image carries no ground control points."};
// Clear: the boundary or every control point was removed.
inline constexpr TextPair kGeoreferencingCleared{"已清除影像的地理参考：%s",
                                                 "The image's georeferencing was cleared: %s"};

// --- Hostile folders and files: links, FIFOs, oversized files, interrupted computes -----
// %s: the path.
inline constexpr TextPair kPathNoSuchFile{"没有该文件：%s", "no such file: %s"};
inline constexpr TextPair kPathLinkLoop{"%s：符号链接形成循环，无法解析",
                                        "%s: a loop of symbolic links, which cannot be resolved"};
inline constexpr TextPair kPathIsLink{"%s 是符号链接，此处不跟随符号链接",
                                      "%s is a symbolic link, which is not followed here"};
inline constexpr TextPair kPathNotRegular{"%s 不是普通文件（而是 FIFO、设备、套接字或文件夹）",
                                          "%s is not a regular file (a FIFO, a device, a socket "
                                          "or a folder)"};
// %s: the path, the system's reason.
inline constexpr TextPair kPathCannotOpen{"无法打开 %s：%s", "cannot open %s: %s"};
// %s: the path, the limit in MB.
inline constexpr TextPair kFileTooLarge{"%s 大于 %s MB，不是本系统读取的那种文件",
                                        "%s is larger than %s MB, more than any file of its "
                                        "kind holds"};
inline constexpr TextPair kSplitConfigHostile{
    "配置文件 %s 不是本系统写出的文件（嵌套过深或属性过多），不予读取",
    "The configuration file %s is not one this system writes (nested too deeply or too many "
    "attributes); it is not read"};
inline constexpr TextPair kSplitPackageLink{
    "分割文件 %s 无法安全打开：%s",
    "The package file %s cannot be opened safely: %s"};
inline constexpr TextPair kComputeImageBusy{
    "另一个计算任务正在旋转影像 %s，请等它结束后再试。",
    "Another compute job is turning the image %s; try again when it has ended."};
inline constexpr TextPair kTurnedPairMismatch{
    "影像 %s 与其校正文件不配对：写出该影像的计算在写校正文件之前被中断，校正文件属于以前的旋转"
    "影像。请对源影像重新计算。",
    "The image %s and its correction file do not belong together: the compute that wrote the "
    "image was interrupted before its correction file, which belongs to an earlier turned "
    "image. Run compute on the source image again."};
// %s, %s: the pixel as given; %d x %d: the image's size.
inline constexpr TextPair kPointsOffImageText{
    "像素坐标 %s, %s 不在影像上（%d x %d 像素）。",
    "The pixel %s, %s lies outside the image (%d x %d pixels)."};

// --- Package check: hostile packages, four-band tiles, mosaics written whole -------------
// Consecutive missing pack parts, reported once (first, last, how many).
inline constexpr TextPair kCheckMissingParts{"缺少文件 %s 至 %s（共 %s 个）",
                                             "Missing files %s to %s (%s files)"};
// A configuration's part index that no pack of the index's tiles could reach.
inline constexpr TextPair kCheckPartIndexUnreachable{
    "配置文件记录的分包编号为 %s，而 %s 条索引记录最多只能填满 %s 个分包。",
    "The configuration's part index is %s; %s index entries fill at most %s parts."};
// verify lists this many faults and counts the rest.
inline constexpr TextPair kCheckMoreFaults{"另有 %s 处错误未列出。",
                                           "%s more faults are not listed."};
inline constexpr TextPair kExtractLevelTooLarge{
    "第 %d 层为 %s x %s 像素，无法写成一幅影像。",
    "Level %d is %s x %s pixels: too large for one image."};
// split: the configuration says complete, the package on disk is not (%s: what is missing).
inline constexpr TextPair kSplitConfigSaysComplete{
    "配置文件显示已经分割完毕，但分割包不完整：%s",
    "The configuration says the package is complete, but it is not: %s"};
inline constexpr TextPair kPackageTilesMissing{
    "索引有 %s 个切片，应有 %s 个。", "the index holds %s tiles of %s."};
inline constexpr TextPair kPackagePackShort{
    "分包共 %s 字节，索引需要 %s 字节。", "the pack holds %s bytes; its index needs %s."};

// --- Split: the route a job takes -------------------------------------------------------
// The split reads tile by tile because the fast route cannot serve this source (%s: why).
inline constexpr TextPair kSplitPerTileRoute{
    "本次分割逐块读取影像（%s）：结果相同，但较慢。",
    "This split reads the image tile by tile (%s): same result, slower."};
inline constexpr TextPair kRouteWhyNoSecondHandle{"影像文件无法再次打开",
                                                  "the image file could not be opened again"};
inline constexpr TextPair kRouteWhyFormat{"%s 格式", "the %s format"};
inline constexpr TextPair kRouteWhyBands{"波段数", "the number of bands"};
inline constexpr TextPair kRouteWhySamples{"采样类型 %s", "samples of type %s"};
inline constexpr TextPair kRouteWhyOverviews{"影像自带金字塔", "the image has overviews"};
// A progressive JPEG that GDAL refuses to decode (%s: GDAL's reason); the job ends at once.
inline constexpr TextPair kSplitProgressiveJpeg{
    "影像是渐进式 JPEG，GDAL 无法在其内存限制内解码（%s）：请先将其另存为基线 JPEG 或 GeoTIFF。",
    "The image is a progressive JPEG that GDAL cannot decode within its memory limit (%s): save "
    "it as a baseline JPEG or a GeoTIFF first."};

// Why GDAL cannot decode a progressive JPEG, read from its header: what libjpeg would need and
// the limit GDAL gives it, in MB, and the JPEGMEM value (in MB) that lifts the limit.
inline constexpr TextPair kJpegAboveGdalLimit{
    "libjpeg 约需 %s MB，超过 GDAL 允许的 %s MB；设置环境变量 JPEGMEM=%sM 可放宽此限",
    "libjpeg would need about %s MB, more than the %s MB GDAL lets it use; the environment "
    "variable JPEGMEM=%sM raises the limit"};

}  // namespace txt

