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
    "文件未完全分割完毕。\nYES       --->继续分割;\nNO       --->重新开始分割;\nCANCEL    --->取消操作;",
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

}  // namespace txt
