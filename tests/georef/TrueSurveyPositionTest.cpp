#include <gtest/gtest.h>

#include <cmath>

#include "georef/CorrectModel.h"
#include "support/TiltedImage.h"

namespace {
CMapImageCorrect Read(const std::string& text, int w, int h) {
    CMapImageCorrect m;
    m.pixelWidth = w;
    m.pixelHeight = h;
    m.Reset();
    m.ApplyGclText(text);
    return m;
}
}  // namespace

// The map shows a fitted image stretched into its bounding rectangle; what lies under a
// position there is the pixel found through that rectangle, at its fitted survey position.
TEST(TrueSurveyPosition, IsTheFittedPositionOfThePixelUnderTheMapPosition) {
    const CMapImageCorrect m = Read(TiltedGcl(), 100, 80);
    ASSERT_EQ(m.correctType, CorrectTypeControlPoint);
    ASSERT_EQ(m.lastFit.solved, 1);
    double worstBoxError = 0;
    for (const TiltedPoint& p : TiltedPoints()) {
        SCOPED_TRACE(p.px * 1000 + p.py);
        const Coordinate box = m.PixelToSurvey(p.px, p.py);  // where the map draws the pixel
        worstBoxError = std::max(worstBoxError, std::hypot(box.x - p.north, box.y - p.east));
        const Coordinate t = m.TrueSurveyPosition(box.x, box.y);
        EXPECT_NEAR(t.x, p.north, 0.01);
        EXPECT_NEAR(t.y, p.east, 0.01);
    }
    EXPECT_GT(worstBoxError, 10.0) << "the rectangle alone is far off";
}

TEST(TrueSurveyPosition, WithoutAFitThePositionStaysAsTheMapGivesIt) {
    CMapImageCorrect boundary;
    boundary.pixelWidth = 400;
    boundary.pixelHeight = 300;
    boundary.Reset();
    boundary.SetBoundary(500, 900, 700, 750);
    const CMapImageCorrect onePoint = Read(
        "PIXELSIZE:100, 80,\r\nCORRECTTYPE:CONTROLPOINT\r\n"
        "CTRLPOINT:1,A,10,10,1000.000,2000.000,0.000,0.000,\r\n",
        100, 80);
    CMapImageCorrect none;
    // A fitted model that then became a boundary forgets its fit.
    CMapImageCorrect refitted = Read(TiltedGcl(), 100, 80);
    refitted.SetBoundary(0, 80, 100, 0);
    for (const CMapImageCorrect* m :
         std::initializer_list<const CMapImageCorrect*>{&boundary, &onePoint, &none, &refitted}) {
        const Coordinate t = m->TrueSurveyPosition(812.3456, 633.25);
        EXPECT_EQ(t.x, 812.3456);
        EXPECT_EQ(t.y, 633.25);
    }
}
