// The control operations on real controls of this process (Windows only):
// texts in and out, drop-down boxes, labels, and the registry's lookups.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <string>

#include "gui/controls.h"
#include "gui/ui_constants.h"

namespace {

// The helpers under test take their parent window and module from the globals mainHwnd and
// hInstance, and keep named controls in the global controls, so SetUp has to fill the first two
// before a test creates anything. Each test gets its own window and starts with an empty registry.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        hInstance = GetModuleHandleW(nullptr);
        // Without WS_VISIBLE the window never shows on screen. STATIC is a system class, so no
        // class has to be registered first.
        mainHwnd = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 595, 590, nullptr, nullptr,
                                   hInstance, nullptr);
        ASSERT_NE(mainHwnd, nullptr);
    }
    void TearDown() override {
        // Destroying the parent destroys its child controls too, which leaves dead handles in the
        // registry; clearing it keeps them from the next test.
        DestroyWindow(mainHwnd);
        mainHwnd = nullptr;
        controls.clear();
    }
    static int heightOf(HWND h) {
        RECT r{};
        GetWindowRect(h, &r);
        return r.bottom - r.top;
    }
};

}  // namespace

TEST_F(Controls, Utf16TextForWindowsCalls) {
    Utf16Arg empty = utf16p("");
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(empty.get()[0], L'\0');
    // The explicit length 3 keeps the NUL inside the string. Windows would stop reading at it, so
    // such text yields a null pointer instead of a shortened one.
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
    // For a drop-down box the height of 140 includes the opened list.
    HWND box = createWindow("COMBOBOX", "", kPortBoxStyle, 95, 60, 125, 140, mainHwnd, 0);
    ASSERT_NE(box, nullptr);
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

TEST_F(Controls, UnregisteredNamesAreNoControl) {
    EXPECT_EQ(control("nothing"), nullptr);
    showControl("nothing", true);  // does nothing, reports nothing
    EXPECT_TRUE(controls.empty()) << "a lookup registers nothing";

    edit("lancs", "D8", 385, 194, 110);
    showControl("lancs", false);
    // The style bit is read directly because IsWindowVisible also looks at the parent, which is
    // hidden here, and would say no both times.
    EXPECT_EQ(GetWindowLongW(control("lancs"), GWL_STYLE) & WS_VISIBLE, 0);
    showControl("lancs", true);
    EXPECT_NE(GetWindowLongW(control("lancs"), GWL_STYLE) & WS_VISIBLE, 0);
}
#endif
