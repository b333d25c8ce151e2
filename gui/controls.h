// The control operations of the front end and its control registry: making
// child controls, setting and reading their texts, drop-down boxes, showing
// and hiding, message boxes. Texts are UTF-8; each call converts them to
// UTF-16 at the Windows boundary. Window thread only.
#pragma once
#ifdef _WIN32

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gui/dpi_scale.h"
#include "gui/system_functions.h"

extern HINSTANCE hInstance;  // the running executable's module handle
extern HWND mainHwnd;        // the main window
// The form's controls by name, filled once while the form is built.
extern std::map<std::string, HWND> controls;
extern HWND flashBtn, detectBtn, statusLbl, logBox;
extern HWND cancelBtn;  // Cancel, and Stop while a batch waits

// The form's controls are placed in pixels at 96 DPI: createWindow scales
// the position and size of every child control by formDpi/96 and keeps the
// 96-DPI figures, so that the form can be placed again for another DPI.
struct PlacedControl {
    HWND hwnd;
    LayoutRect at96;
    bool dropDown;  // a COMBOBOX: its list's height follows its font
};
extern unsigned formDpi;  // 96 until the main window's DPI is known
extern std::vector<PlacedControl> placedControls;
// Places every control again for dpi (which becomes formDpi).
void placeControls(unsigned dpi);
// Places the drop-down boxes again: a box works out its list's height from
// the font it has when it is sized, so once more after their font is set.
void placeDropDowns();
// Sets font on every control; redraws each when the window is visible.
void setControlFont(HFONT font);

// A null-terminated UTF-16 copy of a text for one Windows call; get() is the
// null pointer when the text holds a NUL character.
class Utf16Arg {
public:
    explicit Utf16Arg(std::string_view s);
    const wchar_t* get() const { return valid_ ? text_.c_str() : nullptr; }

private:
    std::wstring text_;
    bool valid_ = true;
};
inline Utf16Arg utf16p(std::string_view s) { return Utf16Arg(s); }

// The registered control of that name; the null handle when there is none.
HWND control(const std::string& name);

// x, y, w, h: pixels at 96 DPI for a child control (see formDpi), plain
// pixels for a window without parent.
HWND createWindow(const std::string& className, const std::string& text, uint32_t style, int x, int y, int w,
                  int h, HWND parent, uintptr_t id);
void setText(HWND hwnd, const std::string& text);
// The window's text: at most 511 UTF-16 units, trimmed of white space.
std::string getText(HWND hwnd);
LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

void comboAdd(HWND hwnd, const std::string& text);
void comboSet(HWND hwnd, int idx);
// The selected index; -1 when nothing is selected.
int comboGet(HWND hwnd);
// Removes every item; an editable box loses its text too.
void comboReset(HWND hwnd);

// A STATIC text on the main window, 74 x 22, not registered.
void label(const std::string& text, int x, int y);
// A STATIC text on the main window, registered under name.
void namedLabel(const std::string& name, const std::string& text, int x, int y, int w, int h = 22);
// An EDIT field on the main window, 23 high, registered under name.
void edit(const std::string& name, const std::string& text, int x, int y, int w);
// Shows or hides a registered control; an unknown name does nothing.
void showControl(const std::string& name, bool show);
// Disabling a button that has the keyboard focus would leave the focus
// nowhere, and the keyboard dead until a click: the main window keeps it
// meanwhile, and the button takes it back when it is enabled again.
void disableButton(HWND button);
void enableButton(HWND button);
// A message box modal to the main window; returns when it is closed.
void msgBox(const std::string& text, const std::string& title, UINT icon);
// A question with Yes and No, No the default; true for Yes.
bool askYesNo(const std::string& text, const std::string& title);

#endif
