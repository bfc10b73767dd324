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

}  // namespace txt
