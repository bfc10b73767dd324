/*
 * Checks that EncodeTileInMemory yields, byte for byte, the JPEG that EncodeTile writes to a file.
 * It covers 256 x 256 tiles of 1, 3 and 4 bands, each filled once with a varying pattern and once
 * with all 255. Each case encodes through the file first and reads that file back as the expected
 * bytes. It then encodes the same buffer in memory and compares the two.
 */
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "split/tiles/SplitTile.h"
#include "split/tiles/TileEncoder.h"
#include "support/TestImages.h"

// The in-memory encoding gives the bytes of the temporary-file route, for every band count
// the JPEG driver writes, on busy and on flat tiles.
TEST(TileEncoder, SameBytesAsTheTemporaryFileRoute) {
    GDALAllRegister();
    TempDir dir;
    for (int bands : {1, 3, 4}) {
        for (bool flat : {false, true}) {
            SCOPED_TRACE(testing::Message() << bands << " bands" << (flat ? ", flat" : ""));
            std::vector<uint8_t> tile(256u * 256 * bands);
            // Samples are pixel-interleaved, so k / bands is the pixel index: its remainder and
            // quotient by 256 give the column and row, and k % bands gives the band. With 3 bands,
            // k = 770 is pixel 256, which is column 0, row 1, band 2.
            for (size_t k = 0; k < tile.size(); ++k)
                tile[k] = flat ? 255
                               : PatternPixel(static_cast<int>(k / bands % 256),
                                              static_cast<int>(k / bands / 256),
                                              static_cast<int>(k % bands));
            std::string why;
            ASSERT_TRUE(
                EncodeTile(tile.data(), dir.File("0x0.jpg"), dir.File("0x0.tif"), bands, 256, &why))
                << why;
            const std::string expected = ReadFileBytes(dir.File("0x0.jpg"));
            std::vector<uint8_t> jpeg;
            ASSERT_TRUE(EncodeTileInMemory(tile.data(), bands, 256, &jpeg, &why)) << why;
            EXPECT_EQ(std::string(jpeg.begin(), jpeg.end()), expected);
        }
    }
}
