/*
 * Checks the image correction model: Reset rebuilds a pixel-grid rectangle from the image size,
 * SetBoundary installs a survey rectangle and its two corner points only for a real, finite
 * rectangle, and the boundary mapping converts pixels and survey positions both ways with rounding
 * and pinning. FitControlPoints feeds the used points to the four-parameter solver, then writes
 * residuals and the transformed extent. Every failing case checks that the model keeps the state
 * Reset gave it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "georef/CorrectModel.h"

namespace {

// Two extents of this size differ by more than any double can hold, so their difference overflows
// to infinity.
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The size must be set before Reset, because Reset copies pixelWidth into east and pixelHeight
// into north.
CMapImageCorrect SizedModel(int32_t w, int32_t h) {
    CMapImageCorrect m;
    m.pixelWidth = w;
    m.pixelHeight = h;
    m.Reset();
    return m;
}

// measured holds north in x and east in y, the same order SetBoundary uses for its corner points.
ImageCorrectPoint Point(int32_t used, int32_t px, int32_t py, double n, double e) {
    ImageCorrectPoint p;
    p.used = used;
    p.pixelX = px;
    p.pixelY = py;
    p.measured = Coordinate{n, e, 0};
    return p;
}

}  // namespace

// A default model has type None and a zero rectangle; Reset clears type, rectangle, points and
// solver, but keeps gclPath and the pixel size.
TEST(CorrectModel, ResetGivesThePixelGridAndKeepsPathAndSize) {
    CMapImageCorrect m;
    EXPECT_EQ(m.correctType, CorrectTypeNone);
    EXPECT_EQ(m.north, 0);
    EXPECT_EQ(m.east, 0);
    m.pixelWidth = 400;
    m.pixelHeight = 300;
    m.gclPath = "a.tif.GCL";
    m.correctType = CorrectTypeBoundary;
    m.west = 5;
    m.points.push_back(ImageCorrectPoint());
    // The solver is given a pair and solved, so the test can see Reset clear both solved and
    // calData.
    m.fourParameter.AddPair(Coordinate{}, Coordinate{});
    m.fourParameter.Solve();
    m.Reset();
    EXPECT_EQ(m.correctType, CorrectTypeNone);
    EXPECT_EQ(m.west, 0);
    EXPECT_EQ(m.south, 0);
    EXPECT_EQ(m.east, 400);
    EXPECT_EQ(m.north, 300);
    EXPECT_TRUE(m.points.empty());
    EXPECT_EQ(m.fourParameter.solved, 0);
    EXPECT_TRUE(m.fourParameter.calData.empty());
    EXPECT_EQ(m.gclPath, "a.tif.GCL");
    EXPECT_EQ(m.pixelWidth, 400);
}

TEST(CorrectModel, SetBoundaryAcceptsOnlyARealRectangle) {
    struct Case {
        double w, n, e, s;
        bool accepted;
    } cases[] = {
        {500, 900, 700, 750, true},
        {0, 0.000001, 0.000001, 0, true},
        {0, 1, 1, 1, false},          // no height
        {0, 1, 0, 0, false},          // no width
        {0, 1, 1, 2, false},          // inverted north/south
        {1, 1, 0, 0, false},          // inverted east/west
        {0, 0.0000005, 1, 0, false},  // below the tolerance
        {std::nan(""), 1, 1, 0, false},
        {0, kInf, 1, 0, false},
        {-kMax, 1, kMax, 0, false},  // an extent beyond any double
    };
    for (const auto& c : cases) {
        CMapImageCorrect m = SizedModel(400, 300);
        // A point added beforehand shows that a rejected boundary keeps it and an accepted one
        // replaces it with exactly the two corners.
        m.points.push_back(Point(0, 1, 1, 1, 1));
        m.SetBoundary(c.w, c.n, c.e, c.s);
        // A rejected rectangle leaves everything as Reset made it: north still 300, still one
        // point.
        if (!c.accepted) {
            EXPECT_EQ(m.correctType, CorrectTypeNone) << c.w << " " << c.n;
            EXPECT_EQ(m.north, 300);
            EXPECT_EQ(m.points.size(), 1u);
            continue;
        }
        EXPECT_EQ(m.correctType, CorrectTypeBoundary);
        EXPECT_EQ(m.west, c.w);
        EXPECT_EQ(m.north, c.n);
        EXPECT_EQ(m.east, c.e);
        EXPECT_EQ(m.south, c.s);
        ASSERT_EQ(m.points.size(), 2u);
        // LeftTop sits at pixel (0, 0) and measures (north, west); RightBottom sits at (width,
        // height) and measures (south, east).
        const ImageCorrectPoint& lt = m.points[0];
        const ImageCorrectPoint& rb = m.points[1];
        EXPECT_EQ(lt.name, "LeftTop");
        EXPECT_EQ(lt.used, 1);
        EXPECT_EQ(lt.pixelX, 0);
        EXPECT_EQ(lt.pixelY, 0);
        EXPECT_EQ(lt.measured.x, c.n);
        EXPECT_EQ(lt.measured.y, c.w);
        EXPECT_EQ(rb.name, "RightBottom");
        EXPECT_EQ(rb.pixelX, 400);
        EXPECT_EQ(rb.pixelY, 300);
        EXPECT_EQ(rb.measured.x, c.s);
        EXPECT_EQ(rb.measured.y, c.e);
        EXPECT_EQ(rb.residual.x, 0);
    }
}

TEST(CorrectModel, BoundaryMappingBothWays) {
    // 400 by 300 pixels over east 500..700 and north 750..900: each pixel spans 200 / 400 = 0.5
    // east and 150 / 300 = 0.5 north, with rows growing southward.
    CMapImageCorrect m = SizedModel(400, 300);
    m.SetBoundary(500, 900, 700, 750);  // 0.5 east and 0.5 north per pixel
    // Pixel (0, 300) is the bottom-left corner: north 750, east 500.
    const Coordinate bl = m.PixelToSurvey(0, 300);
    EXPECT_EQ(bl.x, 750);
    EXPECT_EQ(bl.y, 500);
    EXPECT_EQ(bl.z, 0);
    const Coordinate tr = m.PixelToSurvey(400, 0);
    EXPECT_EQ(tr.x, 900);
    EXPECT_EQ(tr.y, 700);
    struct Case {
        double n, e;
        int32_t px, py;
    } cases[] = {
        {900, 500, 0, 0},
        {750, 700, 400, 300},
        {899.76, 500.24, 0, 0},  // 0.48 pixel: rounds down
        {899.74, 500.26, 1, 1},  // 0.52 pixel: rounds up
        {900.4, 499.6, 0, 0},    // -0.8 + 0.5 truncates toward zero, to 0
        {901, 499, -1, -1},      // -2 + 0.5 truncates to -1
        // Far beyond the int range: pinned, not converted with undefined behaviour.
        {1e300, -1e300, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
        {-1e300, 1e300, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases) {
        // Both outputs start at 99, so every case shows that SurveyToPixel writes both of them.
        int32_t px = 99, py = 99;
        m.SurveyToPixel(c.n, c.e, px, py);
        EXPECT_EQ(px, c.px) << c.n << " " << c.e;
        EXPECT_EQ(py, c.py) << c.n << " " << c.e;
    }
    // The spans equal the extent divided by the pixel count, 0.5 on both axes here.
    EXPECT_DOUBLE_EQ(m.NorthPerPixel(), 0.5);
    EXPECT_DOUBLE_EQ(m.EastPerPixel(), 0.5);
}

// A boundary without extent, or without a finite value, maps every position outside the image
// (no division by zero, no undefined conversion to an integer).
TEST(CorrectModel, DegenerateBoundaryMapsOutsideEveryImage) {
    struct Case {
        double w, n, e, s;
    } cases[] = {
        {100, 200, 100, 50},            // east == west
        {100, 200, 300, 200},           // north == south
        {0, 0, 0, 0},                   // image of size 0 after Reset
        {std::nan(""), 200, 300, 100},  // no finite value
        {0, kInf, 300, -kInf},
    };
    for (const auto& c : cases) {
        CMapImageCorrect m = SizedModel(400, 300);
        m.west = c.w;
        m.north = c.n;
        m.east = c.e;
        m.south = c.s;
        // Ordinary, huge, infinite and NaN north values are all tried; none may land in the
        // inclusive range 0..400 by 0..300.
        for (double n : {0.0, 150.0, 1e308, -kInf, std::nan("")}) {
            int32_t px = 0, py = 0;
            m.SurveyToPixel(n, 150, px, py);
            const bool inside = px >= 0 && px <= 400 && py >= 0 && py <= 300;
            EXPECT_FALSE(inside) << c.w << "," << c.n << "," << c.e << "," << c.s << " at " << n
                                 << ": " << px << "," << py;
        }
    }
    // A default model has size 0 and a zero rectangle; positions and spans come out exactly 0,
    // which rules out NaN.
    CMapImageCorrect empty;
    const Coordinate c = empty.PixelToSurvey(5, 5);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(empty.NorthPerPixel(), 0);
    EXPECT_EQ(empty.EastPerPixel(), 0);
}

// Points 0 and 1 lie exactly on the line; point 2 at (50, 25) should be at (975, 550), so its
// residual, measured minus transformed, is (980 - 975, 560 - 550) = (5, 10).
TEST(CorrectModel, FitStoresResidualsOfEveryPointAndTheTransformedExtent) {
    CMapImageCorrect m = SizedModel(100, 50);
    m.correctType = CorrectTypeControlPoint;
    // Columns run east, rows run south: north = 1000 - row, east = 500 + column.
    m.points = {Point(1, 0, 0, 1000, 500), Point(1, 100, 0, 1000, 600), Point(0, 50, 25, 980, 560)};
    // A stale residual on a used point shows that the fit overwrites it.
    m.points[0].residual = Coordinate{9, 9, 0};
    ASSERT_EQ(m.FitControlPoints(), 1);
    EXPECT_EQ(m.correctType, CorrectTypeControlPoint);
    EXPECT_EQ(m.fourParameter.solved, 1);
    EXPECT_EQ(m.fourParameter.calData.size(), 2u);  // used points only
    EXPECT_NEAR(m.points[0].residual.x, 0, 1e-9);
    EXPECT_NEAR(m.points[0].residual.y, 0, 1e-9);
    EXPECT_NEAR(m.points[2].residual.x, 5, 1e-9);  // unused, still given its residual
    EXPECT_NEAR(m.points[2].residual.y, 10, 1e-9);
    // The extent is the transform of the image corners: columns 0..100 give east 500..600, rows
    // 0..50 give north 1000..950.
    EXPECT_NEAR(m.west, 500, 1e-9);
    EXPECT_NEAR(m.east, 600, 1e-9);
    EXPECT_NEAR(m.north, 1000, 1e-9);
    EXPECT_NEAR(m.south, 950, 1e-9);
}

// A fit with no used point, no point at all, or a non-finite result returns 0 and writes neither
// residuals nor rectangle.
TEST(CorrectModel, FailedFitChangesNothing) {
    struct Case {
        const char* what;
        std::vector<ImageCorrectPoint> points;
    } cases[] = {
        {"no used point", {Point(0, 0, 0, 10, 10), Point(0, 5, 5, 20, 20)}},
        {"no point", {}},
        // Sums overflow to infinity: a fit without a finite result is a failure, not success.
        {"beyond a double", {Point(1, 0, 0, kMax, kMax), Point(1, 10, 0, -kMax, -kMax)}},
    };
    for (const auto& c : cases) {
        CMapImageCorrect m = SizedModel(100, 50);
        m.correctType = CorrectTypeControlPoint;
        m.points = c.points;
        // Residuals of (7, 8) on every point make any write by a failed fit visible.
        for (auto& p : m.points) p.residual = Coordinate{7, 8, 0};
        EXPECT_EQ(m.FitControlPoints(), 0) << c.what;
        for (const auto& p : m.points) {
            EXPECT_EQ(p.residual.x, 7) << c.what;
            EXPECT_EQ(p.residual.y, 8) << c.what;
        }
        // The rectangle must keep its Reset values: west 0, east = width 100, north = height 50,
        // south 0.
        EXPECT_EQ(m.west, 0) << c.what;
        EXPECT_EQ(m.east, 100) << c.what;
        EXPECT_EQ(m.north, 50) << c.what;
        EXPECT_EQ(m.south, 0) << c.what;
    }
}
