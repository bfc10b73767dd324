#pragma once
// Command ids of the menus and the toolbar. The numbers are kept so that every enable and
// check rule can be asked for by id.

#include <cstdint>

constexpr uint32_t ID_FILE_OPEN = 57601;
constexpr uint32_t ID_FILE_EXPORT = 32779;
constexpr uint32_t ID_EXPORT_GCP = 32804;
// Control points in and out of CSV and QGIS ".points" files.
constexpr uint32_t ID_IMPORT_POINTS = 32830;
constexpr uint32_t ID_EXPORT_POINTS = 32831;
constexpr uint32_t ID_APP_EXIT = 57665;
constexpr uint32_t ID_MAP_ZOOM_IN = 32780;
constexpr uint32_t ID_MAP_ZOOM_OUT = 32781;
constexpr uint32_t ID_MAP_FULL_EXTENT = 32782;
constexpr uint32_t ID_MAP_PAN = 32783;
constexpr uint32_t ID_PICK_POINT = 32784;
constexpr uint32_t ID_BOUNDARY = 32800;
constexpr uint32_t ID_MEASURE = 32803;
constexpr uint32_t ID_VIEW_TOOLBAR = 59392;
constexpr uint32_t ID_VIEW_OUTPUT = 32807;
constexpr uint32_t ID_LANGUAGE_CHINESE = 32810;
constexpr uint32_t ID_LANGUAGE_ENGLISH = 32811;
constexpr uint32_t ID_APP_ABOUT = 57664;
// Map > 1:1: one screen pixel per image pixel about the view's centre.
constexpr uint32_t ID_MAP_ONE_TO_ONE = 32820;
// File > 预览分割包: a package's page in the browser, served while the window is open.
constexpr uint32_t ID_PREVIEW_PACKAGE = 32845;
