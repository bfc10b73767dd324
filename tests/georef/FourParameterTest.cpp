#include <gtest/gtest.h>

#include <cmath>

#include "georef/FourParameter.h"

namespace {
Coordinate C(double x, double y) { return Coordinate{x, y, 0}; }
}  // namespace

TEST(FourParameter, ExactTwoPointFits) {
    struct Case {
        Coordinate p1, s1, p2, s2;
        double rotation, scale, shiftX, shiftY;
    } cases[] = {
        // Columns run east, rows run south: north up is +90 degrees.
        {C(0, 0), C(1000, 500), C(100, 0), C(1000, 600), M_PI / 2, 1, 1000, 500},
        {C(0, 0), C(0, 0), C(10, 0), C(20, 0), 0, 2, 0, 0},
    };
    for (const auto& c : cases) {
        CMapImageFourParameter s;
        s.AddPair(c.p1, c.s1);
        s.AddPair(c.p2, c.s2);
        ASSERT_EQ(s.Solve(), 1);
        EXPECT_EQ(s.solved, 1);
        EXPECT_NEAR(s.rotation, c.rotation, 1e-12);
        EXPECT_NEAR(s.scale, c.scale, 1e-12);
        EXPECT_NEAR(s.shiftX, c.shiftX, 1e-9);
        EXPECT_NEAR(s.shiftY, c.shiftY, 1e-9);
    }
    CMapImageFourParameter s;
    s.AddPair(C(0, 0), C(1000, 500));
    s.AddPair(C(100, 0), C(1000, 600));
    s.Solve();
    Coordinate r = s.Transform(0, 100);
    EXPECT_NEAR(r.x, 900, 1e-9);
    EXPECT_NEAR(r.y, 500, 1e-9);
}

TEST(FourParameter, SinglePairGivesIdentity) {
    CMapImageFourParameter s;
    s.AddPair(C(5, 7), C(1000, 2000));
    ASSERT_EQ(s.Solve(), 1);
    EXPECT_EQ(s.scale, 1.0);
    EXPECT_EQ(s.rotation, 0.0);
    Coordinate r = s.Transform(5, 7);
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.y, 7);
    EXPECT_EQ(1000 - r.x, 995);  // the point's residual
    EXPECT_EQ(2000 - r.y, 1993);
}

TEST(FourParameter, NoPairsFailsAndKeepsParameters) {
    CMapImageFourParameter s;
    s.AddPair(C(0, 0), C(0, 0));
    s.AddPair(C(10, 0), C(20, 0));
    ASSERT_EQ(s.Solve(), 1);
    s.calData.clear();
    EXPECT_EQ(s.Solve(), 0);
    EXPECT_EQ(s.solved, 0);
    EXPECT_NEAR(s.scale, 2, 1e-12) << "parameters stay as they were";
    Coordinate r = s.Transform(3.5, 4.25);
    EXPECT_EQ(r.x, 3.5) << "unsolved transform passes pixels through";
    EXPECT_EQ(r.y, 4.25);

    s.Reset();
    EXPECT_EQ(s.scale, 1.0);
    EXPECT_TRUE(s.calData.empty());
}

TEST(FourParameter, LeastSquaresResidualsBalance) {
    // A known similarity: scale 0.5, rotation 30 degrees, shifts.
    const double k = 0.5, th = M_PI / 6, tx = 3000000, ty = 500000;
    auto truth = [&](double x, double y) {
        return C(k * (x * std::cos(th) - y * std::sin(th)) + tx,
                 k * (x * std::sin(th) + y * std::cos(th)) + ty);
    };
    const Coordinate px[3] = {C(10, 20), C(800, 35), C(400, 600)};
    CMapImageFourParameter exact;
    for (auto& p : px) exact.AddPair(p, truth(p.x, p.y));
    ASSERT_EQ(exact.Solve(), 1);
    EXPECT_NEAR(exact.scale, k, 1e-12);
    EXPECT_NEAR(exact.rotation, th, 1e-12);
    for (auto& p : px) {
        Coordinate t = exact.Transform(p.x, p.y), m = truth(p.x, p.y);
        EXPECT_NEAR(m.x - t.x, 0, 1e-6);
        EXPECT_NEAR(m.y - t.y, 0, 1e-6);
    }

    CMapImageFourParameter moved;
    Coordinate measured[3];
    for (int i = 0; i < 3; ++i) measured[i] = truth(px[i].x, px[i].y);
    measured[1].x += 2.0;  // one measurement off by 2 m in north
    for (int i = 0; i < 3; ++i) moved.AddPair(px[i], measured[i]);
    ASSERT_EQ(moved.Solve(), 1);
    double sumX = 0, sumY = 0, worst = 0;
    for (int i = 0; i < 3; ++i) {
        Coordinate t = moved.Transform(px[i].x, px[i].y);
        sumX += measured[i].x - t.x;
        sumY += measured[i].y - t.y;
        worst = std::max(worst, std::fabs(measured[i].x - t.x));
    }
    EXPECT_NEAR(sumX, 0, 1e-6);
    EXPECT_NEAR(sumY, 0, 1e-6);
    EXPECT_GT(worst, 0.1);
}

// A fit whose answer is known in closed form: four pixels at the corners of a square, their
// survey positions a known similarity of them plus offsets e_i = d R(th) (ox, -oy) of the
// square's corner offsets o. Those offsets are at right angles to every change of the four
// parameters (sum of ox^2 - oy^2, of ox oy, and of o all vanish on a square), so the least-
// squares fit is the similarity itself and the residuals are exactly the offsets; any other
// rotation, scale or shift leaves a larger sum of squares.
TEST(FourParameter, LeastSquaresOptimumKnownInClosedForm) {
    const double k = 0.5, th = M_PI / 6, tx = 3000000, ty = 500000, d = 0.01;
    const double c = std::cos(th), s = std::sin(th);
    const Coordinate px[4] = {C(0, 0), C(20, 0), C(0, 20), C(20, 20)};
    Coordinate offset[4], measured[4];
    CMapImageFourParameter fit;
    for (int i = 0; i < 4; ++i) {
        const double ox = px[i].x - 10, oy = px[i].y - 10;
        offset[i] = C(d * (c * ox + s * oy), d * (s * ox - c * oy));  // d R(th) (ox, -oy)
        measured[i] = C(k * (c * px[i].x - s * px[i].y) + tx + offset[i].x,
                        k * (s * px[i].x + c * px[i].y) + ty + offset[i].y);
        fit.AddPair(px[i], measured[i]);
    }
    ASSERT_EQ(fit.Solve(), 1);
    // Survey values of millions of metres leave about 1e-10 of relative precision; a fit
    // drawn off by the offsets would be wrong by about 1e-4.
    EXPECT_NEAR(fit.scale, k, 1e-9);
    EXPECT_NEAR(fit.rotation, th, 1e-9);
    EXPECT_NEAR(fit.shiftX, tx, 1e-6);
    EXPECT_NEAR(fit.shiftY, ty, 1e-6);
    double best = 0;
    for (int i = 0; i < 4; ++i) {
        const Coordinate t = fit.Transform(px[i].x, px[i].y);
        EXPECT_NEAR(measured[i].x - t.x, offset[i].x, 1e-7) << i;
        EXPECT_NEAR(measured[i].y - t.y, offset[i].y, 1e-7) << i;
        best += std::pow(measured[i].x - t.x, 2) + std::pow(measured[i].y - t.y, 2);
    }
    EXPECT_NEAR(best, 4 * d * d * 200, 1e-9);
}
