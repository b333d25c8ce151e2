// The control operations on real controls of this process (Windows only):
// texts in and out, drop-down boxes, labels, and the registry's lookups.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/controls.h"
#include "gui/message_font.h"
#include "gui/ui_constants.h"

namespace {

// The code under test works on globals (hInstance, mainHwnd, controls, placedControls, formDpi).
// Each test therefore gets its own parent window, and everything it registered is cleared
// afterwards.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        hInstance = GetModuleHandleW(nullptr);
        // STATIC is a window class Windows already provides, so none has to be registered. Without
        // WS_VISIBLE the window stays hidden until a test shows it.
        mainHwnd = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 595, 590, nullptr, nullptr,
                                   hInstance, nullptr);
        ASSERT_NE(mainHwnd, nullptr);
    }
    void TearDown() override {
        // Destroying the parent destroys its child controls too, so the handles left in both
        // containers are dead and must be cleared before the next test.
        DestroyWindow(mainHwnd);
        mainHwnd = nullptr;
        controls.clear();
        placedControls.clear();
        // At 96 DPI form units equal pixels. A test that left 144 behind would scale the controls
        // of the next one.
        formDpi = 96;
    }
    static int heightOf(HWND h) {
        RECT r{};
        GetWindowRect(h, &r);
        return r.bottom - r.top;
    }
};

}  // namespace

// Empty text must give a pointer to a terminator, not null. Null is kept for text with a NUL
// inside, which a Windows call would otherwise cut short, reading "a\0b" as "a".
TEST_F(Controls, Utf16TextForWindowsCalls) {
    Utf16Arg empty = utf16p("");
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(empty.get()[0], L'\0');
    // The explicit length 3 keeps the inner NUL; built from the literal alone, the string would
    // end after "a".
    EXPECT_EQ(utf16p(std::string("a\0b", 3)).get(), nullptr);
    EXPECT_STREQ(utf16p("Compact \u2022 COM").get(), L"Compact \u2022 COM");
}

TEST_F(Controls, GetTextTrimsAndCutsAt511Units) {
    edit("field", " D5 ", 95, 194, 110);
    HWND field = control("field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(getText(field), "D5");
    setText(field, "");
    EXPECT_EQ(getText(field), "");
    // 600 characters go in and 511 come back. The limit counts UTF-16 units, not the bytes of the
    // returned UTF-8: the bullet below is one unit but three bytes.
    setText(field, std::string(600, 'x'));
    EXPECT_EQ(getText(field), std::string(511, 'x'));
    setText(field, "\u2022 GPIO5");
    EXPECT_EQ(getText(field), "\u2022 GPIO5");
}

TEST_F(Controls, LabelsAreTwentyTwoHighUnlessToldOtherwise) {
    namedLabel("plain", "CS", 310, 197, 74);
    namedLabel("low", "W5500 Pins", 310, 170, 120, 20);
    EXPECT_EQ(heightOf(control("plain")), 22);
    EXPECT_EQ(heightOf(control("low")), 20);
}

TEST_F(Controls, DropDownBoxes) {
    HWND box = createWindow("COMBOBOX", "", kPortBoxStyle, 95, 60, 125, 140, mainHwnd, 0);
    ASSERT_NE(box, nullptr);
    // Indexes count from 0 in the order of adding, so comboSet(box, 1) selects "COM2"; -1 means no
    // selection.
    EXPECT_EQ(comboGet(box), -1) << "nothing selected";
    comboAdd(box, "COM1");
    comboAdd(box, "COM2");
    comboSet(box, 1);
    EXPECT_EQ(comboGet(box), 1);
    EXPECT_EQ(getText(box), "COM2");
    comboReset(box);
    EXPECT_EQ(comboGet(box), -1);
    EXPECT_EQ(getText(box), "") << "an editable box loses its text too";
}

// Measures are given for 96 DPI and scaled, with halves rounded up. At 144 the left edge 95
// becomes 142.5, so 143, and the edit's height 23 becomes 34.5, so 35. At 120, 194 becomes 242.5,
// so 243. Returning to 96 must give the exact starting values, so rounding may not add up from one
// placing to the next.
TEST_F(Controls, ChildControlsArePlacedForTheFormsDpiAndPlacedAgainForAnother) {
    auto rectOf = [](HWND h) {
        RECT r{};
        GetWindowRect(h, &r);
        // GetWindowRect gives screen coordinates, while controls are placed relative to their
        // parent's client area. The RECT is passed as its two corner points.
        MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
        return std::vector<long>{r.left, r.top, r.right - r.left, r.bottom - r.top};
    };
    formDpi = 144;
    edit("relay", "D5", 95, 194, 110);
    namedLabel("lbl", "CS", 310, 197, 74);
    EXPECT_EQ(rectOf(control("relay")), (std::vector<long>{143, 291, 165, 35}));
    EXPECT_EQ(rectOf(control("lbl")), (std::vector<long>{465, 296, 111, 33}));
    placeControls(96);
    EXPECT_EQ(formDpi, 96u);
    EXPECT_EQ(rectOf(control("relay")), (std::vector<long>{95, 194, 110, 23}));
    EXPECT_EQ(rectOf(control("lbl")), (std::vector<long>{310, 197, 74, 22}));
    placeControls(120);
    EXPECT_EQ(rectOf(control("relay")), (std::vector<long>{119, 243, 138, 29}));
}

TEST_F(Controls, AFocusedButtonThatIsDisabledGetsTheFocusBack) {
    HWND button = createWindow("BUTTON", "Detect", kButtonStyle, 230, 60, 78, 25, mainHwnd, idDetect);
    ShowWindow(mainHwnd, SW_SHOW);
    SetFocus(button);
    if (GetFocus() != button) GTEST_SKIP() << "this desktop gives the test's window no focus";
    // A disabled window receives no keyboard input, so disableButton must move the focus to the
    // main window, and enableButton hands it back to the button that lost it.
    disableButton(button);
    EXPECT_FALSE(IsWindowEnabled(button));
    EXPECT_EQ(GetFocus(), mainHwnd) << "the keyboard stays with the window";
    enableButton(button);
    EXPECT_TRUE(IsWindowEnabled(button));
    EXPECT_EQ(GetFocus(), button);
}

TEST_F(Controls, EveryControlGetsTheMessageFontMadeOncePerDpi) {
    MessageFonts fonts;
    HFONT at96 = fonts.forDpi(96);
    ASSERT_NE(at96, nullptr);
    EXPECT_EQ(fonts.forDpi(96), at96) << "made once per DPI";
    HFONT at144 = fonts.forDpi(144);
    ASSERT_NE(at144, nullptr);
    EXPECT_NE(at144, at96);
    LOGFONTW small{}, large{};
    ASSERT_TRUE(GetObjectW(at96, sizeof small, &small));
    ASSERT_TRUE(GetObjectW(at144, sizeof large, &large));
    EXPECT_EQ(std::wstring(small.lfFaceName), std::wstring(large.lfFaceName));
    // lfHeight is negative when it gives a character height, so the sizes are compared without
    // their sign.
    EXPECT_GT(std::abs(large.lfHeight), std::abs(small.lfHeight));
    NONCLIENTMETRICSW metrics{};
    // Windows reads cbSize to learn which form of the structure it is given, so it must be set
    // before the call.
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, 144));
    EXPECT_EQ(large.lfHeight, metrics.lfMessageFont.lfHeight);
    EXPECT_EQ(std::wstring(large.lfFaceName), std::wstring(metrics.lfMessageFont.lfFaceName));

    // An edit, an unnamed label and a button made directly by createWindow each add an entry to
    // placedControls, which is how setControlFont reaches controls that have no name.
    edit("relay", "D5", 95, 194, 110);
    label("Relay", 16, 197);
    createWindow("BUTTON", "Flash", kButtonStyle, 95, 370, 115, 31, mainHwnd, idFlash);
    setControlFont(at96);
    ASSERT_EQ(placedControls.size(), 3u);
    for (const PlacedControl& c : placedControls)
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(c.hwnd, WM_GETFONT, 0, 0)), at96);

    // The windows go first, because their controls still use the fonts that release() deletes.
    // Clearing mainHwnd keeps TearDown from destroying a stale handle.
    DestroyWindow(mainHwnd);
    mainHwnd = nullptr;
    fonts.release();
    EXPECT_EQ(GetObjectType(at96), 0u) << "deleted at the end";
    EXPECT_EQ(GetObjectType(at144), 0u);
}

TEST_F(Controls, UnregisteredNamesAreNoControl) {
    EXPECT_EQ(control("nothing"), nullptr);
    showControl("nothing", true);  // does nothing, reports nothing
    EXPECT_TRUE(controls.empty()) << "a lookup registers nothing";

    edit("lancs", "D8", 385, 194, 110);
    showControl("lancs", false);
    // The style bit is read because IsWindowVisible also looks at the parent, and would report
    // false for any control of this hidden window.
    EXPECT_EQ(GetWindowLongW(control("lancs"), GWL_STYLE) & WS_VISIBLE, 0);
    showControl("lancs", true);
    EXPECT_NE(GetWindowLongW(control("lancs"), GWL_STYLE) & WS_VISIBLE, 0);
}
#endif
