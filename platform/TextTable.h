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

// --- Split export ------------------------------------------------------------------------

}  // namespace txt
