// The form's 96-DPI pixels at other DPIs.
#include <gtest/gtest.h>

#include "gui/dpi_scale.h"

TEST(DpiScale, PixelsTimesDpiOver96RoundedToTheNearest) {
    struct Case {
        int v;
        unsigned dpi;
        int want;
    };
    // Halves round away from zero on both sides: 595 at 144 is 892.5 and gives 893, while -7 is
    // -10.5 and gives -11. Below a half the fraction is dropped, as with 21 at 120, where 26.25
    // gives 26.
    const Case cases[] = {
        {595, 96, 595},  {590, 96, 590}, {0, 144, 0},     {16, 144, 24},  {595, 144, 893}, {23, 144, 35},
        {74, 120, 93},   {21, 120, 26},  {22, 120, 28},   {545, 168, 954}, {595, 192, 1190}, {1, 144, 2},
        {1, 120, 1},     {-8, 144, -12}, {-7, 144, -11},  {86, 72, 65},
    };
    for (const Case& c : cases) EXPECT_EQ(scaleToDpi(c.v, c.dpi), c.want) << c.v << " at " << c.dpi;
}

TEST(DpiScale, EveryFigureOfARectangle) {
    // Each figure is rounded by itself: x 142.5 gives 143 and w 187.5 gives 188. The scaled right
    // edge is therefore 331, although the unscaled edge, 220, would scale to 330.
    LayoutRect r = scaleToDpi(LayoutRect{95, 60, 125, 140}, 144);
    EXPECT_EQ(r.x, 143);
    EXPECT_EQ(r.y, 90);
    EXPECT_EQ(r.w, 188);
    EXPECT_EQ(r.h, 210);
}

TEST(DpiScale, ADpiTheSystemCannotHaveToldCountsAs96) {
    EXPECT_EQ(usableDpi(0), 96u);
    EXPECT_EQ(usableDpi(4000), 96u);
    EXPECT_EQ(usableDpi(96), 96u);
    EXPECT_EQ(usableDpi(144), 144u);
    EXPECT_EQ(usableDpi(480), 480u);
}
