// Fuzzes the correction-file reader: any text is read without a fault, and what the model
// then writes reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "georef/CorrectModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CMapImageCorrect model;
    model.ApplyGclText(text);
    const std::string written = model.GclText();
    model.FitControlPoints();

    CMapImageCorrect again;
    again.ApplyGclText(written);
    if (again.GclText() != written) std::abort();  // the file does not read back as written
    return 0;
}
