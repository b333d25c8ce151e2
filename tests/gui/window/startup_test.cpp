// The window right after start: the main window and every control of the
// form exactly as laid out, the drop-down boxes' items, and the command
// lines that open it.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "tally_version.h"
#include "common/fs_path.h"
#include "platform/fs.h"
#include "platform/win_text.h"
#include "gui/dpi_scale.h"
#include "support/payload_files.h"
#include "support/source_path.h"

namespace {

constexpr uint32_t kTextStyle = WS_CHILD | WS_VISIBLE;
constexpr uint32_t kPortBoxStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN;
constexpr uint32_t kListBoxStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
constexpr uint32_t kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr uint32_t kCheckBoxStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr uint32_t kFieldStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr uint32_t kLogStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;

struct Expected {
    const wchar_t* cls;
    const char* text;
    uint32_t style;  // as created
    int x, y, w, h;
    int id;
    bool shown;  // the W5500 group starts hidden
    bool largeFont = false;  // the verdict and the batch's count: bold, larger than the message font
};

// The form, in creation order.
const Expected kForm[kFormControlCount] = {
    {L"STATIC", "Korva Tally Box Flash Tool v" TALLY_VERSION " LAN", kTextStyle, 16, 10, 360, 21, 0, true},
    {L"STATIC", "Compact GUI like v3.5 \u2022 COM detector \u2022 Worker mode", kTextStyle, 16, 32, 520, 20, 0, true},
    {L"STATIC", "COM", kTextStyle, 16, 64, 74, 22, 0, true},
    {L"COMBOBOX", "COM3", kPortBoxStyle, 95, 60, 125, 140, 0, true},
    {L"BUTTON", "Detect", kButtonStyle, 230, 60, 78, 25, 203, true},
    {L"BUTTON", "Next unit starts when plugged in", kCheckBoxStyle, 330, 62, 231, 22, 205, true},
    {L"STATIC", "", kTextStyle, 330, 86, 231, 36, 0, true, true},
    {L"STATIC", "", kTextStyle | SS_NOPREFIX, 330, 124, 231, 18, 0, true},
    {L"STATIC", "", kTextStyle, 330, 144, 231, 20, 0, true, true},
    {L"STATIC", "Board", kTextStyle, 16, 98, 74, 22, 0, true},
    {L"COMBOBOX", "ESP8266 / WEMOS", kListBoxStyle, 95, 94, 190, 140, 101, true},
    {L"STATIC", "Network", kTextStyle, 16, 132, 74, 22, 0, true},
    {L"COMBOBOX", "WiFi Only", kListBoxStyle, 95, 128, 190, 125, 102, true},
    {L"STATIC", "GPIO Pins", kTextStyle, 16, 170, 120, 20, 0, true},
    {L"STATIC", "Relay", kTextStyle, 16, 197, 74, 22, 0, true},
    {L"EDIT", "D5", kFieldStyle, 95, 194, 110, 23, 0, true},
    {L"STATIC", "Coin", kTextStyle, 16, 225, 74, 22, 0, true},
    {L"EDIT", "D6", kFieldStyle, 95, 222, 110, 23, 0, true},
    {L"STATIC", "Setup", kTextStyle, 16, 253, 74, 22, 0, true},
    {L"EDIT", "Disabled", kFieldStyle, 95, 250, 110, 23, 0, true},
    {L"STATIC", "Ins LED", kTextStyle, 16, 281, 74, 22, 0, true},
    {L"EDIT", "D3", kFieldStyle, 95, 278, 110, 23, 0, true},
    {L"STATIC", "Pwr LED", kTextStyle, 16, 309, 74, 22, 0, true},
    {L"EDIT", "D4", kFieldStyle, 95, 306, 110, 23, 0, true},
    {L"STATIC", "Bill", kTextStyle, 16, 337, 74, 22, 0, true},
    {L"EDIT", "Disabled", kFieldStyle, 95, 334, 110, 23, 0, true},
    {L"STATIC", "W5500 Pins", kTextStyle, 310, 170, 120, 20, 0, false},
    {L"STATIC", "CS", kTextStyle, 310, 197, 74, 22, 0, false},
    {L"EDIT", "D8", kFieldStyle, 385, 194, 110, 23, 0, false},
    {L"STATIC", "SCK", kTextStyle, 310, 225, 74, 22, 0, false},
    {L"EDIT", "D5", kFieldStyle, 385, 222, 110, 23, 0, false},
    {L"STATIC", "MISO", kTextStyle, 310, 253, 74, 22, 0, false},
    {L"EDIT", "D6", kFieldStyle, 385, 250, 110, 23, 0, false},
    {L"STATIC", "MOSI", kTextStyle, 310, 281, 74, 22, 0, false},
    {L"EDIT", "D7", kFieldStyle, 385, 278, 110, 23, 0, false},
    {L"STATIC", "RST", kTextStyle, 310, 309, 74, 22, 0, false},
    {L"EDIT", "Disabled", kFieldStyle, 385, 306, 110, 23, 0, false},
    {L"BUTTON", "Flash", kButtonStyle, 95, 370, 115, 31, 201, true},
    {L"BUTTON", "Cancel", kButtonStyle | WS_DISABLED, 220, 370, 84, 31, 204, true},
    {L"BUTTON", "Exit", kButtonStyle, 314, 370, 84, 31, 202, true},
    {L"STATIC", "Ready", kTextStyle, 95, 409, 466, 20, 0, true},
    {L"STATIC", "Process Log", kTextStyle, 16, 436, 120, 18, 0, true},
    {L"BUTTON", "Open record", kButtonStyle, 441, 431, 120, 25, 206, true},
    {L"EDIT", "Ready. Click Detect, choose COM, then Flash.", kLogStyle, 16, 459, 545, 66, 0, true},
};

// The system's message font for a DPI, as the product makes it.
HFONT messageFont(unsigned dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

// Windows keeps some creation styles out of the window's own style: an
// edit field draws its WS_BORDER itself, a drop-down box hands WS_VSCROLL to
// its list. So each control is compared with a reference control that this
// test makes from the expected values, scaled to the DPI, with the system's
// message font for that DPI and the product's own manifest (its Common
// Controls), on a hidden window of its own: the live styles must match, an
// edit field's formatting rectangle (inset by its border) must match, and a
// drop-down box, whose closed height follows its font, must be as high and
// its list reach as far down.
class ReferenceForm {
public:
    ReferenceForm(const std::string& exe, unsigned dpi) : dpi_(dpi), font_(messageFont(dpi)) {
        std::wstring source = widen(exe);
        ACTCTXW ctx{};
        ctx.cbSize = sizeof ctx;
        ctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        ctx.lpSource = source.c_str();
        ctx.lpResourceName = MAKEINTRESOURCEW(1);
        actCtx_ = CreateActCtxW(&ctx);
        if (actCtx_ != INVALID_HANDLE_VALUE) ActivateActCtx(actCtx_, &cookie_);
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, scaleToDpi(595, dpi),
                                  scaleToDpi(590, dpi), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~ReferenceForm() {
        DestroyWindow(parent_);
        if (cookie_) DeactivateActCtx(0, cookie_);
        if (actCtx_ != INVALID_HANDLE_VALUE) ReleaseActCtx(actCtx_);
        DeleteObject(font_);
    }
    bool usesTheManifest() const { return actCtx_ != INVALID_HANDLE_VALUE && cookie_ != 0; }
    HFONT font() const { return font_; }
    HWND make(const Expected& e) {
        std::wstring text = widen(e.text);
        // A drop-down box's text is its selection, not a window text.
        if (wcscmp(e.cls, L"COMBOBOX") == 0) text.clear();
        HWND c = CreateWindowExW(0, e.cls, text.c_str(), e.style, scaleToDpi(e.x, dpi_), scaleToDpi(e.y, dpi_),
                                 scaleToDpi(e.w, dpi_), scaleToDpi(e.h, dpi_), parent_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(e.id)), GetModuleHandleW(nullptr),
                                 nullptr);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        SetWindowPos(c, nullptr, scaleToDpi(e.x, dpi_), scaleToDpi(e.y, dpi_), scaleToDpi(e.w, dpi_),
                     scaleToDpi(e.h, dpi_), SWP_NOZORDER | SWP_NOACTIVATE);
        return c;
    }

private:
    unsigned dpi_;
    HFONT font_;
    HANDLE actCtx_ = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie_ = 0;
    HWND parent_ = nullptr;
};

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

int height(const RECT& r) { return r.bottom - r.top; }
int width(const RECT& r) { return r.right - r.left; }

RECT droppedRect(HWND combo) {
    RECT r{};
    SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

RECT formattingRect(HWND field) {
    RECT r{};
    SendMessageW(field, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::vector<std::string> numberedPorts() {
    std::vector<std::string> out;
    for (int n = 1; n <= 20; ++n) out.push_back("COM" + std::to_string(n));
    return out;
}

SIZE textSize(HFONT font, const std::string& text) {
    std::wstring w = widen(text);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

RECT clientRect(HWND c) {
    RECT r{};
    GetClientRect(c, &r);
    return r;
}

}  // namespace

class FormLayout : public AppWindow {
protected:
    void expectFormAsLaidOut(unsigned dpi);
};

// Every control of the form where the table puts it, scaled to dpi, in its
// style, with its text, in the system's message font; its texts fit it.
void FormLayout::expectFormAsLaidOut(unsigned dpi) {
    FormLayout& t = *this;
    ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(t.mainWindow) != 0; }));
    EXPECT_EQ(textOf(t.mainWindow), "Korva Tally Box Flash Tool v" TALLY_VERSION " LAN");
    RECT outer = rectOf(t.mainWindow);
    EXPECT_EQ(width(outer), scaleToDpi(595, dpi));
    EXPECT_EQ(height(outer), scaleToDpi(590, dpi));
    EXPECT_EQ(styleOf(t.mainWindow) & (WS_OVERLAPPEDWINDOW | WS_VISIBLE), uint32_t(WS_OVERLAPPEDWINDOW | WS_VISIBLE));

    ReferenceForm reference(t.exe, dpi);
    ASSERT_TRUE(reference.usesTheManifest());
    HFONT font = reference.font();
    auto fits = [&](const std::string& s, int w, int h) {
        SIZE size = textSize(font, s);
        return size.cx <= w && size.cy <= h;
    };
    // The product's font: one for every control, not a stock one. Wine
    // answers WM_GETFONT from another process with 0, so there the font
    // shows only in what it does to the controls: a drop-down box's height,
    // an edit field's margins and formatting rectangle, all as with the
    // message font here.
    HFONT productFont = reinterpret_cast<HFONT>(SendMessageW(t.control(kTitle), WM_GETFONT, 0, 0));
    bool fontReadable = !underWine();
    if (fontReadable) {
        EXPECT_NE(productFont, nullptr);
        EXPECT_NE(productFont, GetStockObject(SYSTEM_FONT));
        EXPECT_NE(productFont, GetStockObject(DEFAULT_GUI_FONT));
    }

    for (int i = 0; i < kFormControlCount; ++i) {
        const Expected& e = kForm[i];
        HWND c = t.control(FormControl(i));
        HWND ref = reference.make(e);
        ASSERT_NE(ref, nullptr) << "control " << i + 1;
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + e.text + " at " + std::to_string(dpi) + " DPI");

        EXPECT_EQ(_wcsicmp(classOf(c).c_str(), e.cls), 0) << narrow(classOf(c));
        EXPECT_EQ(textOf(c), e.text);
        EXPECT_EQ(idOf(c), e.id);
        EXPECT_EQ(IsWindowVisible(c) != 0, e.shown);
        uint32_t expectedStyle = styleOf(ref) & ~WS_VISIBLE;
        if (e.shown) expectedStyle |= WS_VISIBLE;
        EXPECT_EQ(hex(styleOf(c)), hex(expectedStyle)) << "created as " << hex(e.style);
        EXPECT_EQ(hex(styleOf(ref) & ~e.style), hex(0)) << "the reference gained styles";
        if (fontReadable && !e.largeFont)
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)), productFont);

        RECT r = rectOf(c);
        EXPECT_EQ(r.left, scaleToDpi(e.x, dpi));
        EXPECT_EQ(r.top, scaleToDpi(e.y, dpi));
        EXPECT_EQ(width(r), scaleToDpi(e.w, dpi));
        if (wcscmp(e.cls, L"COMBOBOX") == 0) {
            // The window is the closed box; the height given covers its list.
            EXPECT_EQ(height(r), height(rectOf(ref)));
            EXPECT_EQ(height(droppedRect(c)), height(droppedRect(ref)));
            COMBOBOXINFO info{};
            info.cbSize = sizeof info;
            ASSERT_TRUE(GetComboBoxInfo(ref, &info));
            for (const std::string& item : comboItems(c))
                EXPECT_TRUE(fits(item, width(info.rcItem), height(info.rcItem))) << item;
        } else {
            EXPECT_EQ(height(r), scaleToDpi(e.h, dpi));
        }
        if (wcscmp(e.cls, L"EDIT") == 0) {
            RECT inside = formattingRect(c);
            RECT want = formattingRect(ref);
            // The log box's scroll bar is as wide as the product's DPI makes
            // it; this program's scroll bars keep the width of its own.
            if (e.style & WS_VSCROLL)
                want.right -= GetSystemMetricsForDpi(SM_CXVSCROLL, dpi) - GetSystemMetrics(SM_CXVSCROLL);
            EXPECT_TRUE(sameRect(inside, want));
            EXPECT_EQ(SendMessageW(c, EM_GETMARGINS, 0, 0), SendMessageW(ref, EM_GETMARGINS, 0, 0));
            // The log box wraps its text; its first line is the longest.
            EXPECT_TRUE(fits(e.text, width(inside), height(inside)));
        } else if (wcscmp(e.cls, L"COMBOBOX") != 0) {
            RECT inside = clientRect(c);
            // A button's text keeps clear of its raised edge.
            int edge = wcscmp(e.cls, L"BUTTON") == 0 ? 2 * GetSystemMetricsForDpi(SM_CXEDGE, dpi) : 0;
            EXPECT_TRUE(fits(e.text, width(inside) - 2 * edge, height(inside) - edge));
        }
    }
}

TEST_F(FormLayout, StartsWithEveryControlAsLaidOut) {
    open();
    expectFormAsLaidOut(96);

    EXPECT_EQ(comboItems(control(kPortBox)), numberedPorts());
    EXPECT_EQ(comboSelection(control(kPortBox)), -1);
    EXPECT_EQ(comboItems(control(kBoardBox)), (std::vector<std::string>{"ESP8266 / WEMOS", "ESP32 38-pin"}));
    EXPECT_EQ(comboSelection(control(kBoardBox)), 0);
    EXPECT_EQ(comboItems(control(kNetworkBox)), (std::vector<std::string>{"WiFi Only", "W5500 SPI LAN"}));
    EXPECT_EQ(comboSelection(control(kNetworkBox)), 0);
    EXPECT_TRUE(IsWindowEnabled(control(kFlashButton)));
    EXPECT_TRUE(IsWindowEnabled(control(kDetectButton)));

    if (underWine()) {
        EXPECT_TRUE(screenshot(mainWindow, buildTreePath("screenshots/window-start.png")));
        EXPECT_TRUE(screenshot(mainWindow, buildTreePath("screenshots/window-96dpi.png")));
    }
}

// The same program with the screen at 144 DPI (150 %), as Wine reads it
// from the user's LogPixels when a program starts.
class HighDpiWindow : public FormLayout {
protected:
    void SetUp() override {
        FormLayout::SetUp();
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
        DWORD size = sizeof before_;
        had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&before_), &size) ==
               ERROR_SUCCESS;
        DWORD dpi = 144;
        ASSERT_EQ(RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        if (!key_) return;
        if (had_)
            RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before_), sizeof before_);
        else
            RegDeleteValueW(key_, L"LogPixels");
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    DWORD before_ = 0;
    bool had_ = false;
};

TEST_F(HighDpiWindow, ScalesEveryPlaceAndSizeAndItsFontByOneAndAHalf) {
    if (!underWine()) GTEST_SKIP() << "sets the screen's DPI the way Wine reads it";
    open();
    expectFormAsLaidOut(144);
    EXPECT_TRUE(screenshot(mainWindow, buildTreePath("screenshots/window-144dpi.png")));
}

namespace {

// The pointer's shape once it rests at a point of a window's client area:
// the shape the window's process chose for it.
HCURSOR pointerAt(HWND window, POINT client, HCURSOR before) {
    ClientToScreen(window, &client);
    SetCursorPos(client.x, client.y);
    CURSORINFO info{};
    info.cbSize = sizeof info;
    waitUntil(
        [&] {
            GetCursorInfo(&info);
            return info.hCursor != before;
        },
        3000);
    return info.hCursor;
}

}  // namespace

// The pointer over the window's own client area is the arrow, whatever
// shape it had before. The arrow and the I-beam are read from the product's
// own controls: the handles of a process's cursors are its own.
TEST_F(AppWindow, ThePointerOverTheWindowIsTheArrow) {
    open();
    HCURSOR ibeam = pointerAt(control(kRelayField), {10, 10}, nullptr);
    HCURSOR arrow = pointerAt(control(kExitButton), {10, 10}, ibeam);
    ASSERT_NE(ibeam, nullptr);
    ASSERT_NE(arrow, ibeam) << "a field and a button show the same pointer";
    ASSERT_EQ(pointerAt(control(kRelayField), {10, 10}, arrow), ibeam);
    // Right of the board box: no control there.
    POINT empty{scaleToDpi(450, 96), scaleToDpi(100, 96)};
    EXPECT_EQ(pointerAt(mainWindow, empty, ibeam), arrow);
    if (!underWine())
        EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(mainWindow, GCLP_HCURSOR)),
                  LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
}

TEST_F(AppWindow, PlainStartsOpenTheWindowWriteOnlyTheIconsAndEndWithZero) {
    const std::vector<std::vector<std::string>> frontEndCommandLines = {
        {},
        {"--flash-worker"},
        {"--FLASH-WORKER", "job.json"},
        {"other", "--flash-worker", "job.json"},
    };
    for (const std::vector<std::string>& args : frontEndCommandLines) {
        SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
        std::filesystem::remove_all(fsPath(workspace));
        open(args);
        EXPECT_EQ(listTree(workspace), (std::vector<std::string>{"assets", "assets/favicon.ico", "assets/korva.ico"}));
        for (const char* icon : {"assets/korva.ico", "assets/favicon.ico"})
            EXPECT_EQ(readFile(workspaceFile(icon)).value,
                      readFile(shippedFile(icon)).value)
                << icon;
        // The close box ends the program as Exit does.
        PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        EXPECT_EQ(app->waitForExit(), std::optional<DWORD>(0));
    }
}

namespace {

// The screen's pixels in the top-left corner of a window, where the caption
// shows the window's small icon; read once they no longer change.
std::vector<COLORREF> captionCorner(HWND window) {
    auto grab = [&] {
        RECT r = rectOf(window);
        std::vector<COLORREF> px;
        HDC screen = GetDC(nullptr);
        for (int y = r.top; y < r.top + 24; ++y)
            for (int x = r.left; x < r.left + 24; ++x) px.push_back(GetPixel(screen, x, y));
        ReleaseDC(nullptr, screen);
        return px;
    };
    std::vector<COLORREF> last = grab();
    waitUntil([&] {
        Sleep(300);
        std::vector<COLORREF> now = grab();
        bool same = now == last;
        last = now;
        return same;
    });
    return last;
}

}  // namespace

TEST_F(AppWindow, TheWindowIconComesFromTheWorkspaceAndIsNotNeededToOpen) {
    if (!underWine()) GTEST_SKIP() << "reads the frame Wine draws";
    open();
    std::vector<COLORREF> withIcon = captionCorner(mainWindow);
    press(control(kExitButton));
    ASSERT_EQ(app->waitForExit(), std::optional<DWORD>(0));

    // A file where the assets folder goes: no icon file can be written.
    std::filesystem::remove_all(fsPath(workspace));
    ASSERT_FALSE(makeDirs(workspace, 0755));
    ASSERT_FALSE(writeFile(workspaceFile("assets"), "", 0644));
    open();
    EXPECT_EQ(listTree(workspace), (std::vector<std::string>{"assets"}));
    EXPECT_EQ(text(kStatusLine), "Ready");
    EXPECT_NE(captionCorner(mainWindow), withIcon) << "the default icon looks like the product's";
}

TEST_F(AppWindow, ExitEndsTheProgramWithZero) {
    open();
    press(control(kExitButton));
    EXPECT_EQ(app->waitForExit(), std::optional<DWORD>(0));
}
