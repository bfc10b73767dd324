/*
 * Sizes the model as 100 x 50 before Reset, then applies the text.
 */
#include "support/GclText.h"

CMapImageCorrect ModelFromGclText(const std::string& text) {
    CMapImageCorrect m;
    m.pixelWidth = 100;
    m.pixelHeight = 50;
    m.Reset();
    m.ApplyGclText(text);
    return m;
}
