#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/CommandIds.h"
#include "ui/UiTestSupport.h"

namespace {
// Colour of image pixel (x, y): red from the column, green from the row, blue constant.
PixelFn Gradient(int rStep, int gStep) {
    return [=](int x, int y, int b) {
        return static_cast<uint8_t>(b == 0 ? x * rStep : b == 1 ? y * gStep : 77);
    };
}
QRgb GradientRgb(int x, int y, int rStep, int gStep) { return qRgb(x * rStep, y * gStep, 77); }

// Counts the pixels of img that differ from expect(x, y).
template <typename F>
int Mismatches(const QImage& img, F expect) {
    int bad = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != expect(x, y)) ++bad;
    return bad;
}

bool IsPure(QRgb c, int r, int g, int b) { return qRed(c) == r && qGreen(c) == g && qBlue(c) == b; }
}  // namespace

TEST(MapDrawing, EmptyViewIsGreyWithAnOutline) {
    FrameFixture f(400, 300);
    const QImage s = f.Screen();
    ASSERT_EQ(s.size(), QSize(400, 300));
    EXPECT_EQ(Mismatches(s,
                         [](int x, int y) {
                             const bool edge = x == 0 || y == 0 || x == 399 || y == 299;
                             return edge ? qRgb(0, 0, 0) : kGrey;
                         }),
              0);
}

TEST(MapDrawing, FullExtentPutsEveryImagePixelWhereTheViewportSays) {
    FrameFixture f(400, 300);
    ASSERT_TRUE(f.Open(f.Write("g.bmp", "BMP", MakeRecipe(40, 20, 3, Gradient(6, 12)))));
    // 40 x 20 pixels in 400 x 300: 0.1 units per screen pixel, the image centred vertically
    // in rows 50 to 249.
    EXPECT_DOUBLE_EQ(f.manager().viewport.unitsPerPixel, 0.1);
    auto expect = [](int x, int y) {
        return (y >= 50 && y < 250) ? GradientRgb(x / 10, (y - 50) / 10, 6, 12) : kGrey;
    };
    EXPECT_EQ(Mismatches(f.BackBuffer(), expect), 0);
    EXPECT_EQ(Mismatches(f.Screen(), expect), 0);  // no markers without a correction
}

TEST(MapDrawing, NonSquarePixelsAreStretched) {
    FrameFixture f(400, 300);
    ASSERT_TRUE(f.Open(f.Write("s.bmp", "BMP", MakeRecipe(100, 100, 3, Gradient(2, 2)))));
    // 100 east by 50 north over 100 x 100 pixels: each pixel is twice as wide as high. The
    // picture is built at the vertical scale (2) and stretched across by 2.
    f.manager().correction.SetBoundary(0, 50, 100, 0);  // west, north, east, south
    f.manager().FullExtent();
    EXPECT_DOUBLE_EQ(f.manager().viewport.unitsPerPixel, 0.25);
    f.WaitRendered();
    ASSERT_TRUE(f.view().Drawing().Renderer().Latest());
    EXPECT_DOUBLE_EQ(f.view().Drawing().Renderer().Latest()->scale, 2.0);
    auto expect = [](int x, int y) {
        return (y >= 50 && y < 250) ? GradientRgb(x / 4, (y - 50) / 2, 2, 2) : kGrey;
    };
    EXPECT_EQ(Mismatches(f.BackBuffer(), expect), 0);
}

TEST(MapDrawing, ViewBesideTheImageShowsOnlyTheBackground) {
    FrameFixture f(400, 300);
    ASSERT_TRUE(f.Open(f.Write("g.bmp", "BMP", MakeRecipe(40, 20, 3, Gradient(6, 12)))));
    f.manager().SetView(1000, 1000, 0.1);
    EXPECT_EQ(Mismatches(f.BackBuffer(), [](int, int) { return kGrey; }), 0);
}

// Zoomed far beyond one screen pixel per image pixel (the fifteenth wheel notch on a tiny
// image), the view still shows every image pixel where the viewport puts it, from a picture no
// larger than the view needs.
TEST(MapDrawing, FarZoomOnATinyImageShowsItsPixels) {
    FrameFixture f(400, 300);
    ASSERT_TRUE(f.Open(f.Write("t.bmp", "BMP", MakeRecipe(20, 20, 3, Gradient(12, 12)))));
    for (int i = 0; i < 15; ++i) f.Wheel(QPoint(200, 150), 120);
    ASSERT_NEAR(f.manager().viewport.unitsPerPixel, 0.066666667 * std::pow(0.75, 15), 1e-9);
    const QImage s = f.Screen();
    ASSERT_TRUE(f.view().Drawing().ShowsFullDetail());
    int bad = 0;
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 400; x += 7) {
            int32_t px = 0, py = 0;
            const Coordinate c = f.manager().ScreenToSurvey(x, y);
            // The pixel whose cell holds the screen pixel's centre.
            const double cx = c.y + 0.5 * f.manager().viewport.unitsPerPixel;
            const double cy = 20 - (c.x - 0.5 * f.manager().viewport.unitsPerPixel);
            px = static_cast<int32_t>(std::floor(cx));
            py = static_cast<int32_t>(std::floor(cy));
            if (s.pixel(x, y) != GradientRgb(px, py, 12, 12)) ++bad;
        }
    EXPECT_LE(bad, 4);  // pixels on a cell edge may round either way
    const auto picture = f.view().Drawing().Renderer().Latest();
    ASSERT_TRUE(picture);
    EXPECT_LT(picture->window.Pixels(), 4 * 400 * 300);
}

TEST(MapDrawing, MarkersOnlyForACorrectedModel) {
    FrameFixture f(400, 300);
    ASSERT_TRUE(f.Open(f.Write("g.bmp", "BMP", MakeRecipe(40, 20, 3, Gradient(6, 12)))));
    // The boundary's corners "LeftTop" and "RightBottom" become the two points.
    f.manager().correction.SetBoundary(0, 20, 40, 0);
    ASSERT_EQ(f.manager().correction.points.size(), 2u);
    f.view().Invalidate();
    QImage s = f.Screen();
    const int x = 0, y = 50;  // screen position of pixel (0, 0)
    EXPECT_TRUE(IsPure(s.pixel(x + 3, y + 3), 255, 0, 0));
    EXPECT_TRUE(IsPure(s.pixel(x + 3, y - 3), 255, 0, 0));
    EXPECT_TRUE(IsPure(s.pixel(x, y - 16), 0, 255, 0));
    EXPECT_TRUE(IsPure(s.pixel(x, y + 14), 0, 255, 0));
    EXPECT_FALSE(IsPure(s.pixel(x, y + 15), 0, 255, 0));  // line ends are not drawn
    EXPECT_TRUE(IsPure(s.pixel(x + 15, y), 0, 255, 0));
    EXPECT_FALSE(IsPure(s.pixel(x + 16, y), 0, 255, 0));
    // Pixel (40, 20) is the bottom-right corner at screen (400, 250): its cross reaches in.
    EXPECT_TRUE(IsPure(s.pixel(396, 250), 0, 255, 0));
    EXPECT_TRUE(IsPure(s.pixel(397, 247), 255, 0, 0));

    // With correction type 0 the same points draw nothing.
    f.manager().correction.correctType = 0;
    f.view().Invalidate();
    s = f.Screen();
    EXPECT_EQ(Mismatches(s,
                         [](int px, int py) {
                             return (py >= 50 && py < 250)
                                        ? GradientRgb(px / 10, (py - 50) / 10, 6, 12)
                                        : kGrey;
                         }),
              0);
}

// A band of one value (16-bit colour bands of a flat scan, a float raster of one height) is
// not drawn in the background's grey: the image stays visible.
TEST(MapDrawing, AConstantImageDiffersFromTheBackground) {
    struct Case {
        const char* what;
        GDALDataType type;
        int bands;
        double value;
    } cases[] = {{"three 16-bit bands", GDT_UInt16, 3, 10000},
                 {"one float band", GDT_Float32, 1, 0.5},
                 {"four 16-bit bands", GDT_UInt16, 4, 32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameFixture f(200, 150);
        const std::string path = f.dir.File("flat.tif");
        {
            GDALAllRegister();
            GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
            GDALDatasetUniquePtr ds(gtiff->Create(path.c_str(), 40, 30, c.bands, c.type, nullptr));
            ASSERT_TRUE(ds);
            for (int b = 1; b <= c.bands; ++b) ds->GetRasterBand(b)->Fill(c.value);
        }
        ASSERT_TRUE(f.Open(path));
        const QImage s = f.Screen();
        EXPECT_NE(s.pixel(100, 75), kGrey);
        const QColor centre(s.pixel(100, 75));
        EXPECT_GT(std::abs(centre.red() - 128) + std::abs(centre.green() - 128) +
                      std::abs(centre.blue() - 128),
                  60);
    }
}

// The back buffer is rebuilt once for each change of the view (the open, a wheel notch, a new
// client size) and not for a command or a paint that leaves the view as it is. The arrival of
// the view's picture redraws it besides, from the drawing itself.
TEST(MapDrawing, OneRenderForEachChangeOfTheView) {
    FrameFixture f(400, 300);
    int renders = 0;
    const std::function<void()> render = f.manager().renderHook;
    ASSERT_TRUE(render);
    f.manager().renderHook = [&] {
        ++renders;
        render();
    };
    ASSERT_TRUE(f.Open(f.Write("g.bmp", "BMP", MakeRecipe(40, 20, 3, Gradient(6, 12)))));
    EXPECT_EQ(renders, 1);
    ASSERT_TRUE(f.WaitRendered());
    const struct {
        const char* what;
        std::function<void()> act;
        int renders;
    } steps[] = {
        {"full extent, already shown", [&] { f.frame().RunCommand(ID_MAP_FULL_EXTENT); }, 0},
        {"a paint", [&] { f.view().Invalidate(), f.Screen(); }, 0},
        {"a wheel notch", [&] { f.Wheel(QPoint(200, 150), 120); }, 1},
        {"a new client size", [&] { f.SetViewSize(300, 200); }, 1},
        {"full extent, moved", [&] { f.frame().RunCommand(ID_MAP_FULL_EXTENT); }, 1},
    };
    for (const auto& step : steps) {
        renders = 0;
        step.act();
        EXPECT_TRUE(f.WaitRendered()) << step.what;
        EXPECT_EQ(renders, step.renders) << step.what;
    }
    f.manager().renderHook = render;
}
