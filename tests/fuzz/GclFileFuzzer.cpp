// Fuzzes the correction-file reader: any text is read without a fault, and what the model
// then writes reads back to the same points and settings. (Residuals are left out: reading a
// file fits its points again, from the coordinates as the file rounds them.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "georef/CorrectModel.h"

namespace {
std::string TextWithoutResiduals(CMapImageCorrect& model) {
    for (ImageCorrectPoint& p : model.points) p.residual = Coordinate{};
    return model.GclText();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CMapImageCorrect model;
    model.ApplyGclText(text);
    const std::string written = model.GclText();
    const std::string expect = TextWithoutResiduals(model);
    model.FitControlPoints();

    CMapImageCorrect again;
    again.ApplyGclText(written);
    if (TextWithoutResiduals(again) != expect) std::abort();  // not read back as written
    return 0;
}
