/*
 * Tests the control-point and boundary entry dialogs. Each test sets the dialog's public values,
 * calls show() so the line edits are filled from them, and types into the edits found by
 * Field(id). It then accepts and checks what came back, whether the window closed, and any warning
 * that RecordedMessageBoxes caught in place of a real message box. Validation runs on accept. A
 * rejected entry leaves the dialog visible, its result not Accepted, and one warning recorded.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "georef/ui/CorrectBoundaryDlg.h"
#include "georef/ui/CorrectControlPointDlg.h"
#include "platform/TextTable.h"
#include "ui/georef/GeorefUiSupport.h"

namespace {
using PointDlg = CCorrectControlPointDlg;
using BoundaryDlg = CCorrectBoundaryDlg;

// Restores the global g_language when the test ends, even when an assertion returns early, so a
// test that switches to English leaves later tests in the default language.
struct LanguageGuard {
    int32_t saved = g_language;
    ~LanguageGuard() { g_language = saved; }
};

// A caller's point whose used flag and residual are not shown in the dialog. measured.x carries
// five decimals so the three-decimal display and the read-back can both be checked.
ImageCorrectPoint CallerPoint() {
    ImageCorrectPoint p;
    p.used = 0;
    p.name = "旧点";
    p.pixelX = 17;
    p.pixelY = 230;
    p.measured = {4123456.78949, 512345.1, 0};
    p.residual = {0.25, -0.5, 0};
    return p;
}
}  // namespace

TEST(ControlPointDlg, ShowsThePointFormattedAndGivesUsedAndResidualBack) {
    PointDlg dlg;
    dlg.point = CallerPoint();
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("输入控制点"));
    EXPECT_EQ(dlg.Field(PointDlg::IDC_NAME)->text(), QString::fromUtf8("旧点"));
    EXPECT_EQ(dlg.Field(PointDlg::IDC_PIXEL_X)->text(), "17");
    EXPECT_EQ(dlg.Field(PointDlg::IDC_PIXEL_Y)->text(), "230");
    EXPECT_EQ(dlg.Field(PointDlg::IDC_NORTH)->text(), "4123456.789");
    EXPECT_EQ(dlg.Field(PointDlg::IDC_EAST)->text(), "512345.100");

    // Blanks around a number are accepted: "  40 " reads as 40.
    dlg.Field(PointDlg::IDC_PIXEL_X)->setText("  40 ");
    dlg.findChild<QPushButton*>("okButton")->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.point.pixelX, 40);
    // The value comes back from the rounded text, so the 0.00049 dropped by the display is lost.
    EXPECT_DOUBLE_EQ(dlg.point.measured.x, 4123456.789);
    // used and residual have no field, and they come back as the caller set them.
    EXPECT_EQ(dlg.point.used, 0);
    EXPECT_DOUBLE_EQ(dlg.point.residual.y, -0.5);
}

// Each case types the five fields and presses OK.
TEST(ControlPointDlg, ValidatesOnOk) {
    // warning is null for an accepted entry. expect is only read in that case, and only its name,
    // pixels and measured x/y are compared.
    struct Case {
        const char* what;
        const char* name;
        const char* px;
        const char* py;
        const char* north;
        const char* east;
        const char* warning;  // null: accepted
        ImageCorrectPoint expect;
    };
    // A coordinate that is empty or only blanks gets kFillCompleteCoordinate. Numbers are read
    // leniently: "12abc" gives 12, "x" and "north" give 0, and "1e3" gives 1000. Names containing
    // a comma, LF, CR or the text "PIXELSIZE:9" get kPointNameNotStorable. An empty name, or one
    // with blanks around it, is kept exactly as typed.
    const Case cases[] = {
        {"pixel x only blanks", "A", "   ", "5", "1", "2", txt::kFillCompleteCoordinate.zh, {}},
        {"east empty", "A", "1", "5", "1", "", txt::kFillCompleteCoordinate.zh, {}},
        {"empty name is a name",
         "",
         "3",
         "4",
         "10.5",
         "20.25",
         nullptr,
         {1, 3, 4, "", {10.5, 20.25, 0}, {}}},
        {"north with letters after the number",
         "N1",
         "3",
         "4",
         "12abc",
         "7",
         nullptr,
         {1, 3, 4, "N1", {12, 7, 0}, {}}},
        {"text without a number is 0",
         "Z",
         "x",
         "-2",
         "north",
         "1e3",
         nullptr,
         {1, 0, -2, "Z", {0, 1000, 0}, {}}},
        {"name with a comma", "A,B", "1", "2", "3", "4", txt::kPointNameNotStorable.zh, {}},
        {"name with a line feed", "A\nB", "1", "2", "3", "4", txt::kPointNameNotStorable.zh, {}},
        {"name with a carriage return",
         "A\rB",
         "1",
         "2",
         "3",
         "4",
         txt::kPointNameNotStorable.zh,
         {}},
        {"name with a keyword",
         "PIXELSIZE:9",
         "1",
         "2",
         "3",
         "4",
         txt::kPointNameNotStorable.zh,
         {}},
        {"name with blanks around it is kept as typed",
         " 控制点 7 ",
         "1",
         "2",
         "3",
         "4",
         nullptr,
         {1, 1, 2, " 控制点 7 ", {3, 4, 0}, {}}},
    };
    // Each case gets a fresh dialog and recorder, so no box or value carries over from one case to
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedMessageBoxes boxes;
        PointDlg dlg;
        // The name "before" marks the caller's point, so a rejected entry can be seen to leave
        // dlg.point untouched.
        ImageCorrectPoint given;
        given.name = "before";
        dlg.point = given;
        dlg.show();
        dlg.Field(PointDlg::IDC_NAME)->setText(QString::fromUtf8(c.name));
        dlg.Field(PointDlg::IDC_PIXEL_X)->setText(c.px);
        dlg.Field(PointDlg::IDC_PIXEL_Y)->setText(c.py);
        dlg.Field(PointDlg::IDC_NORTH)->setText(c.north);
        dlg.Field(PointDlg::IDC_EAST)->setText(c.east);
        // Calls accept() directly instead of clicking the OK button used in the first test.
        dlg.accept();
        if (c.warning) {
            // A rejected case must record exactly one box, captioned "Warning" with the
            // exclamation icon.
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, c.warning);
            EXPECT_EQ(boxes.Boxes()[0].caption, "Warning");
            EXPECT_EQ(boxes.Boxes()[0].icon, MbIcon::Exclamation);
            EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(dlg.point.name, "before") << "the point is unchanged";
        } else {
            EXPECT_TRUE(boxes.Boxes().empty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.point.name, c.expect.name);
            EXPECT_EQ(dlg.point.pixelX, c.expect.pixelX);
            EXPECT_EQ(dlg.point.pixelY, c.expect.pixelY);
            EXPECT_DOUBLE_EQ(dlg.point.measured.x, c.expect.measured.x);
            EXPECT_DOUBLE_EQ(dlg.point.measured.y, c.expect.measured.y);
        }
    }
}

// With g_language set to 1 the same checks warn in English. Two rejected accepts in a row each add
// one box, and the dialog stays open after both.
TEST(ControlPointDlg, WarningsFollowTheLanguage) {
    LanguageGuard guard;
    g_language = 1;
    RecordedMessageBoxes boxes;
    PointDlg dlg;
    dlg.show();
    // Emptying north alone is enough for the incomplete-coordinate warning.
    dlg.Field(PointDlg::IDC_NORTH)->clear();
    dlg.accept();
    dlg.Field(PointDlg::IDC_NORTH)->setText("1");
    // Once north is filled again, only the comma in the name is left to reject.
    dlg.Field(PointDlg::IDC_NAME)->setText("a,b");
    dlg.accept();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Please fill in complete coordinate!",
                                                       txt::kPointNameNotStorable.en}));
    EXPECT_TRUE(dlg.isVisible());
}

// The four values are shown with three decimals and read back from that text. So 2000.9876 returns
// as 2000.988, and -0.0004 is shown as "-0.000" and returns as a zero.
TEST(BoundaryDlg, ShowsTheValuesWithThreeDecimalsAndGivesThemBackRounded) {
    BoundaryDlg dlg;
    dlg.west = 500.12345;
    dlg.north = 2000.9876;
    dlg.east = 1500;
    dlg.south = -0.0004;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("输入边界坐标"));
    EXPECT_EQ(dlg.Field(BoundaryDlg::IDC_WEST)->text(), "500.123");
    EXPECT_EQ(dlg.Field(BoundaryDlg::IDC_NORTH)->text(), "2000.988");
    EXPECT_EQ(dlg.Field(BoundaryDlg::IDC_EAST)->text(), "1500.000");
    EXPECT_EQ(dlg.Field(BoundaryDlg::IDC_SOUTH)->text(), "-0.000");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dlg.west, 500.123);
    EXPECT_DOUBLE_EQ(dlg.north, 2000.988);
    EXPECT_DOUBLE_EQ(dlg.east, 1500);
    EXPECT_DOUBLE_EQ(dlg.south, 0);
}

TEST(BoundaryDlg, ValidatesOnOk) {
    struct Case {
        const char* what;
        const char* west;
        const char* north;
        const char* east;
        const char* south;
        const char* warning;  // null: accepted
    };
    // A blank field gets kInputValidData. North only 0.00005 above south is rejected, while 0.0001
    // above is accepted. West at or east of east is rejected. "west" reads as 0, which is below 5.
    // With ±1e308 the width east minus west is 2e308, beyond the largest double, and it is
    // rejected.
    const Case cases[] = {
        {"a blank field", "0", "10", "  ", "0", txt::kInputValidData.zh},
        {"north only 0.00005 above south", "0", "100.00005", "10", "100",
         txt::kCheckDataValidity.zh},
        {"west east of east", "10", "10", "0", "0", txt::kCheckDataValidity.zh},
        {"south 0 and north 0.0001", "0", "0.0001", "1", "0", nullptr},
        {"west only letters and east 5", "west", "100", "5", "0", nullptr},
        {"extent beyond any number", "-1e308", "1e308", "1e308", "-1e308",
         txt::kCheckDataValidity.zh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedMessageBoxes boxes;
        BoundaryDlg dlg;
        dlg.show();
        dlg.Field(BoundaryDlg::IDC_WEST)->setText(c.west);
        dlg.Field(BoundaryDlg::IDC_NORTH)->setText(c.north);
        dlg.Field(BoundaryDlg::IDC_EAST)->setText(c.east);
        dlg.Field(BoundaryDlg::IDC_SOUTH)->setText(c.south);
        dlg.accept();
        if (c.warning) {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, c.warning);
            EXPECT_EQ(boxes.Boxes()[0].icon, MbIcon::Exclamation);
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_NE(dlg.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(boxes.Boxes().empty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        }
    }
}

// The fields are parsed into west, east, north and south before the check rejects north equal to
// south. After the warning they hold 0 (from "abc"), 5, 7.5 and 7.5.
TEST(BoundaryDlg, RejectedInputKeepsTheParsedValuesAndLettersReadAsZero) {
    RecordedMessageBoxes boxes;
    BoundaryDlg dlg;
    dlg.show();
    dlg.Field(BoundaryDlg::IDC_WEST)->setText("abc");
    dlg.Field(BoundaryDlg::IDC_EAST)->setText("5");
    dlg.Field(BoundaryDlg::IDC_NORTH)->setText("7.5");
    dlg.Field(BoundaryDlg::IDC_SOUTH)->setText("7.5");
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.west, 0);
    EXPECT_EQ(dlg.east, 5);
    EXPECT_EQ(dlg.north, 7.5);
    EXPECT_EQ(dlg.south, 7.5);
}
