/*
 * Wraps the window calls of the form, converting texts between UTF-8 and UTF-16 on the way.
 * createWindow records each child control in placedControls with its unscaled rectangle, and the
 * placing and font functions walk that list later. Named controls also go into the controls map,
 * where control and showControl look them up. The handles, the DPI and the parked focus are plain
 * globals without a lock, so everything here belongs to one thread.
 */
#include "gui/controls.h"

#include "common/text.h"
#include "gui/ui_constants.h"
#include "platform/win_text.h"

HINSTANCE hInstance = nullptr;
HWND mainHwnd = nullptr;
std::map<std::string, HWND> controls;
HWND flashBtn = nullptr, detectBtn = nullptr, statusLbl = nullptr, logBox = nullptr;
HWND cancelBtn = nullptr;
unsigned formDpi = kLayoutDpi;
std::vector<PlacedControl> placedControls;

// The button that gave the focus to the main window when it was disabled.
static HWND focusParkedBy = nullptr;

Utf16Arg::Utf16Arg(std::string_view s) {
    // Windows ends a text at its first NUL and would show it cut short, so such a text is not
    // converted at all.
    valid_ = s.find('\0') == std::string_view::npos;
    if (valid_) text_ = widen(std::string(s));
}

HWND control(const std::string& name) {
    // find, not operator[], which would add a null handle under every unknown name.
    auto it = controls.find(name);
    return it == controls.end() ? nullptr : it->second;
}

HWND createWindow(const std::string& className, const std::string& text, uint32_t style, int x, int y, int w,
                  int h, HWND parent, uintptr_t id) {
    LayoutRect at96{x, y, w, h};
    LayoutRect r = parent ? scaleToDpi(at96, formDpi) : at96;
    HWND hwnd = procCreateWindowExW(0, utf16p(className).get(), utf16p(text).get(), style, r.x, r.y, r.w, r.h,
                                    parent, reinterpret_cast<HMENU>(id), hInstance, nullptr);
    // The 96-DPI figures are kept, not the scaled ones, so rounding does not add up over DPI
    // changes: a width of 74 becomes 111 at 144 DPI and exactly 74 again at 96.
    if (hwnd && parent) placedControls.push_back({hwnd, at96, className == "COMBOBOX"});
    return hwnd;
}

static void place(const PlacedControl& c) {
    LayoutRect r = scaleToDpi(c.at96, formDpi);
    // The flags leave the stacking order, and with it the Tab order, and the active window as they
    // are.
    procSetWindowPos(c.hwnd, nullptr, r.x, r.y, r.w, r.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void placeControls(unsigned dpi) {
    // Set before the loop, because place scales by formDpi.
    formDpi = dpi;
    for (const PlacedControl& c : placedControls) place(c);
}

void placeDropDowns() {
    for (const PlacedControl& c : placedControls)
        if (c.dropDown) place(c);
}

void setControlFont(HFONT font) {
    // Before the window is first shown nothing is on the screen to redraw.
    const BOOL redraw = procIsWindowVisible(mainHwnd);
    for (const PlacedControl& c : placedControls) send(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

void disableButton(HWND button) {
    if (button && procGetFocus() == button) {
        // The focus moves while the button is still enabled; the button is remembered only if it
        // had the focus, so enableButton gives back nothing it did not take.
        procSetFocus(mainHwnd);
        focusParkedBy = button;
    }
    procEnableWindow(button, FALSE);
}

void enableButton(HWND button) {
    procEnableWindow(button, TRUE);
    if (button && focusParkedBy == button) {
        focusParkedBy = nullptr;
        // If the operator has gone to another control meanwhile, the focus stays there; the
        // parking is over either way.
        if (procGetFocus() == mainHwnd) procSetFocus(button);
    }
}

void setText(HWND hwnd, const std::string& text) { procSetWindowTextW(hwnd, utf16p(text).get()); }

std::string getText(HWND hwnd) {
    // Zeroed, so a call that fails leaves an empty text. One of the 512 units is for the
    // terminator.
    wchar_t buf[512] = {};
    procGetWindowTextW(hwnd, buf, 512);
    return trimSpace(narrow(std::wstring(buf)));
}

LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return procSendMessageW(hwnd, msg, wp, lp); }

void comboAdd(HWND hwnd, const std::string& text) {
    // The named object keeps the UTF-16 text alive until send returns; get() points into it.
    Utf16Arg item = utf16p(text);
    send(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.get()));
}

void comboSet(HWND hwnd, int idx) { send(hwnd, CB_SETCURSEL, static_cast<WPARAM>(idx), 0); }

int comboGet(HWND hwnd) { return static_cast<int>(send(hwnd, CB_GETCURSEL, 0, 0)); }

void comboReset(HWND hwnd) { send(hwnd, CB_RESETCONTENT, 0, 0); }

void label(const std::string& text, int x, int y) {
    createWindow("STATIC", text, kTextStyle, x, y, 74, 22, mainHwnd, 0);
}

void namedLabel(const std::string& name, const std::string& text, int x, int y, int w, int h) {
    // A name used twice keeps only the later handle in the map, while both controls stay in
    // placedControls.
    controls[name] = createWindow("STATIC", text, kTextStyle, x, y, w, h, mainHwnd, 0);
}

void edit(const std::string& name, const std::string& text, int x, int y, int w) {
    controls[name] = createWindow("EDIT", text, kFieldStyle, x, y, w, 23, mainHwnd, 0);
}

void showControl(const std::string& name, bool show) {
    auto it = controls.find(name);
    if (it == controls.end()) return;
    procShowWindow(it->second, show ? SW_SHOW : SW_HIDE);
}

void msgBox(const std::string& text, const std::string& title, UINT icon) {
    procMessageBoxW(mainHwnd, utf16p(text).get(), utf16p(title).get(), icon);
}

bool askYesNo(const std::string& text, const std::string& title) {
    // Any result but IDYES counts as No, including the 0 of a message box that could not be shown.
    return procMessageBoxW(mainHwnd, utf16p(text).get(), utf16p(title).get(),
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}
