#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mapview/MapManage.h"

namespace {

// A manager that counts as having an image (no file needed for the view arithmetic) with a
// 1000 x 500 pixel grid as its boundary, in an 800 x 600 client area, counting redraws.
struct ViewFixture {
    CMapManage m;
    int renders = 0;
    int invalidates = 0;

    explicit ViewFixture(bool loaded = true) {
        m.renderHook = [this] { ++renders; };
        m.invalidateHook = [this] { ++invalidates; };
        m.Resize(ClientRect{0, 0, 800, 600});
        if (loaded) m.imagePath = "/maps/a.jpg";
        m.correction.pixelWidth = 1000;
        m.correction.pixelHeight = 500;
        m.correction.Reset();
        m.FullExtent();
        renders = invalidates = 0;
    }
    const MapViewport& v() const { return m.viewport; }
};

}  // namespace

TEST(Viewport, ConversionsBetweenClientPixelsAndSurvey) {
    MapViewport v;
    v.clientRect = ClientRect{0, 0, 800, 600};
    v.originNorth = 1000;
    v.originEast = 500;
    v.unitsPerPixel = 2;
    const Coordinate c = v.ScreenToSurvey(10, 590);
    EXPECT_EQ(c.x, 1020);  // north: 10 pixels above the bottom edge
    EXPECT_EQ(c.y, 520);
    EXPECT_EQ(v.SurveyToScreen(1020, 520), (ScreenPoint{10, 590}));
    EXPECT_EQ(v.SurveyToScreen(1020.9, 520.9), (ScreenPoint{10, 590}));  // 0.45 pixel
    EXPECT_EQ(v.SurveyToScreen(1019.0, 521.1), (ScreenPoint{11, 591}));  // 0.55 pixel
    EXPECT_EQ(v.SurveyToScreen(1e300, -1e300),
              (ScreenPoint{-MapViewport::kScreenLimit, -MapViewport::kScreenLimit}));
    EXPECT_EQ(v.SurveyToScreen(std::nan(""), 520), (ScreenPoint{10, 0}));
    v.unitsPerPixel = 0.0000009;
    EXPECT_EQ(v.SurveyToScreen(1020, 520), (ScreenPoint{0, 0}));
}

TEST(Viewport, FullExtentCentresTheImage) {
    ViewFixture f;
    EXPECT_DOUBLE_EQ(f.v().unitsPerPixel, 1.25);  // max(1000 / 800, 500 / 600)
    EXPECT_DOUBLE_EQ(f.v().originEast, 0);
    EXPECT_DOUBLE_EQ(f.v().originNorth, 250 - 600 * 1.25 / 2);  // centred vertically
    // Top and bottom of the image lie equally far from the client edges.
    const ScreenPoint top = f.m.SurveyToScreen(500, 0), bottom = f.m.SurveyToScreen(0, 1000);
    EXPECT_EQ(top.y, 600 - bottom.y);
    EXPECT_EQ(bottom.x, 800);
}

TEST(Viewport, FitRectRefusals) {
    ViewFixture f;
    ViewState out{7, 8, 9};
    EXPECT_FALSE(f.m.FitRect(10, 0, 5, 10, out));  // north below south
    EXPECT_FALSE(f.m.FitRect(0, 10, 5, 0, out));   // east below west
    EXPECT_FALSE(f.m.FitRect(0, 0, std::nan(""), 10, out));
    EXPECT_FALSE(f.m.FitRect(-1e308, -1e308, 1e308, 1e308, out));  // no finite scale
    EXPECT_EQ(out.originNorth, 7);
    EXPECT_TRUE(f.m.FitRect(5, 5, 5, 5, out));  // a single point: scale 0, allowed

    // Without a client area there is nothing to fit into: the view is left alone.
    CMapManage headless;
    headless.imagePath = "/maps/a.jpg";
    EXPECT_FALSE(headless.FitRect(0, 0, 10, 10, out));
    headless.FullExtent();
    EXPECT_EQ(headless.viewport.unitsPerPixel, 1.0);
    EXPECT_EQ(headless.viewport.originNorth, 0);
}

TEST(Viewport, ZoomInClickOrRectangle) {
    {
        // 5 pixels across and 40 down is a click: 0.75 about the gesture's centre.
        ViewFixture f;
        const Coordinate before = f.m.ScreenToSurvey(402, 320);
        f.m.ZoomIn(400, 300, 405, 340);
        EXPECT_DOUBLE_EQ(f.v().unitsPerPixel, 1.25 * 0.75);
        const Coordinate after = f.m.ScreenToSurvey(402, 320);
        EXPECT_NEAR(after.x, before.x, 1e-9);
        EXPECT_NEAR(after.y, before.y, 1e-9);
        EXPECT_EQ(f.renders, 1);
        EXPECT_EQ(f.invalidates, 1);
    }
    // The drag direction does not matter.
    ViewFixture a, b;
    a.m.ZoomIn(100, 100, 300, 250);
    b.m.ZoomIn(300, 250, 100, 100);
    EXPECT_DOUBLE_EQ(a.v().unitsPerPixel, b.v().unitsPerPixel);
    EXPECT_DOUBLE_EQ(a.v().originNorth, b.v().originNorth);
    EXPECT_DOUBLE_EQ(a.v().originEast, b.v().originEast);
    // 200 x 150 pixels fill the 800 x 600 client area: a quarter of the scale.
    EXPECT_DOUBLE_EQ(a.v().unitsPerPixel, 1.25 / 4);
    const Coordinate centre = ViewFixture().m.ScreenToSurvey(200, 175);
    const Coordinate now = a.m.ScreenToSurvey(400, 300);
    EXPECT_NEAR(now.x, centre.x, 1e-9);
    EXPECT_NEAR(now.y, centre.y, 1e-9);
}

TEST(Viewport, ZoomOutByRectangleOrClick) {
    ViewFixture f;
    f.m.ZoomOut(300, 200, 400, 250);  // 100 x 50 in 800 x 600: max(8, 12)
    EXPECT_DOUBLE_EQ(f.v().unitsPerPixel, 1.25 * 12);
    // Three clicks in and three out do not restore the scale exactly.
    ViewFixture g;
    for (int i = 0; i < 3; ++i) g.m.ZoomIn(200, 200, 200, 200);
    for (int i = 0; i < 3; ++i) g.m.ZoomOut(200, 200, 200, 200);
    EXPECT_NEAR(g.v().unitsPerPixel / 1.25, std::pow(0.75 * 1.25, 3), 1e-12);
    EXPECT_EQ(g.renders, 6);
}

TEST(Viewport, PanFollowsThePointer) {
    ViewFixture f;
    const ViewState start = f.v().State();
    f.m.PanBy(100, 100, 100, 100);
    EXPECT_EQ(f.renders, 0);        // no movement, no redraw
    f.m.PanBy(100, 100, 130, 140);  // right and down: shows what lay west and north
    EXPECT_DOUBLE_EQ(f.v().originNorth, start.originNorth + 40 * 1.25);
    EXPECT_DOUBLE_EQ(f.v().originEast, start.originEast - 30 * 1.25);
    EXPECT_DOUBLE_EQ(f.v().unitsPerPixel, 1.25);
    EXPECT_EQ(f.renders, 1);
}

TEST(Viewport, SetViewRedrawsOnlyRealChangesOfALoadedImage) {
    ViewFixture f;
    const ViewState s = f.v().State();
    f.m.SetView(s.originNorth + 0.0000009, s.originEast - 0.0000009, s.unitsPerPixel + 0.0000009);
    EXPECT_EQ(f.renders, 0);
    EXPECT_EQ(f.v().originNorth, s.originNorth);
    f.m.SetView(s.originNorth, s.originEast + 0.000002, s.unitsPerPixel);
    EXPECT_EQ(f.renders, 1);
    EXPECT_EQ(f.invalidates, 1);
    f.m.SetView(std::nan(""), 0, 1);
    f.m.SetView(0, 0, std::numeric_limits<double>::infinity());
    EXPECT_EQ(f.renders, 1);
    EXPECT_TRUE(std::isfinite(f.v().originNorth));

    ViewFixture empty(false);
    empty.m.SetView(10, 20, 3);  // stored, but nothing to draw
    EXPECT_EQ(empty.v().unitsPerPixel, 3);
    EXPECT_EQ(empty.renders, 0);
    empty.m.FullExtent();  // nothing without an image
    EXPECT_EQ(empty.v().unitsPerPixel, 3);
}

TEST(Viewport, ResizeIgnoresAnEmptyAreaAndKeepsTheBottomLeft) {
    ViewFixture f;
    const Coordinate bottomLeft = f.m.ScreenToSurvey(0, 600);
    f.m.Resize(ClientRect{0, 0, 800, 0});  // minimised
    f.m.Resize(ClientRect{0, 0, 0, 600});
    EXPECT_EQ(f.v().clientRect, (ClientRect{0, 0, 800, 600}));
    f.m.Resize(ClientRect{0, 0, 800, 600});  // restored to the former size: no change
    EXPECT_EQ(f.renders, 0);
    f.m.Resize(ClientRect{0, 0, 1000, 700});
    EXPECT_EQ(f.renders, 1);
    const Coordinate now = f.m.ScreenToSurvey(0, 700);
    EXPECT_EQ(now.x, bottomLeft.x);
    EXPECT_EQ(now.y, bottomLeft.y);
    EXPECT_DOUBLE_EQ(f.v().unitsPerPixel, 1.25);
}

TEST(Viewport, ToolRegistryFindsTheActiveListener) {
    struct Listener : IMouseListener {
        void OnLButtonDown(const MouseEvent&) override {}
        void OnMouseMove(const MouseEvent&) override {}
        void OnLButtonUp(const MouseEvent&) override {}
        void Clear() override {}
    };
    CMapManage m;
    ASSERT_NE(m.toolRegistry, nullptr);
    EXPECT_EQ(m.toolRegistry->activeListenerKey, 0);
    EXPECT_EQ(m.toolRegistry->toolMode, ToolNone);
    EXPECT_EQ(m.toolRegistry->ActiveListener(), nullptr);
    auto listener = std::make_unique<Listener>();
    Listener* raw = listener.get();
    m.toolRegistry->listeners[kToolListenerKey] = std::move(listener);
    EXPECT_EQ(m.toolRegistry->ActiveListener(), nullptr);  // key 0 until a tool or an open
    m.toolRegistry->activeListenerKey = kToolListenerKey;
    EXPECT_EQ(m.toolRegistry->ActiveListener(), raw);
}
