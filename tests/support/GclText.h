#pragma once
// Correction models read from the text of a correction file, without the file.

#include <string>

#include "georef/CorrectModel.h"

// A model read from `text` the way the open sequence sees it, for an image of 100 x 50 pixels.
CMapImageCorrect ModelFromGclText(const std::string& text);
