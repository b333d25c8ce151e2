/*
 * Builds the main window's controls and carries texts between them and the plain functions of
 * gui/form_values.h. createControls has to run first, because the other functions find their
 * controls in the registry it fills. The pin fields go by their form names in kPinTable, and a
 * row's place in that table is also its index in PinLabels, so defaults, reading and writing agree
 * as long as they walk the table in order. The last port text the program set is kept beside the
 * box, to tell it from one the operator gave.
 */
#include "gui/form.h"

#include "common/path.h"
#include "gui/controls.h"
#include "gui/detected_ports.h"
#include "gui/form_values.h"
#include "gui/ui_constants.h"
#include "launcher/front_end_state.h"

void createControls(HWND hwnd) {
    createWindow("STATIC", kWindowTitle, kTextStyle, 16, 10, 360, 21, hwnd, 0);
    createWindow("STATIC", "Compact GUI like v3.5 \u2022 COM detector \u2022 Worker mode", kTextStyle, 16, 32, 520,
                 20, hwnd, 0);

    label("COM", 16, 64);
    // A combo box's height includes its drop-down list, so most of the 140 is room for the
    // choices, not the closed box.
    controls["port"] = createWindow("COMBOBOX", "", kPortBoxStyle, 95, 60, 125, 140, hwnd, 0);
    detectBtn = createWindow("BUTTON", "Detect", kButtonStyle, 230, 60, 78, 25, hwnd, idDetect);
    // Has to follow the registration of "port", since it looks the box up by that name.
    sizePortList();

    // The station: batch mode, and the last unit's verdict, large, with its
    // Device Key and the batch's count under it.
    controls["batch"] = createWindow("BUTTON", "Next unit starts when plugged in", kCheckBoxStyle, 330, 62, 231,
                                     22, hwnd, idBatch);
    controls["verdict"] = createWindow("STATIC", "", kTextStyle, 330, 86, 231, 36, hwnd, 0);
    // Without SS_NOPREFIX a static control takes an ampersand in its text as an underline mark and
    // does not show it.
    controls["verdictUnit"] = createWindow("STATIC", "", kTextStyle | SS_NOPREFIX, 330, 124, 231, 18, hwnd, 0);
    controls["batchCount"] = createWindow("STATIC", "", kTextStyle, 330, 144, 231, 20, hwnd, 0);

    label("Board", 16, 98);
    HWND board = createWindow("COMBOBOX", "", kListBoxStyle, 95, 94, 190, 140, hwnd, idBoard);
    controls["board"] = board;
    for (const BoardFacts& b : kBoardFacts) comboAdd(board, b.modelName);
    comboSet(board, 0);

    label("Network", 16, 132);
    HWND lan = createWindow("COMBOBOX", "", kListBoxStyle, 95, 128, 190, 125, hwnd, idLAN);
    controls["lan"] = lan;
    for (const NetworkFacts& n : kNetworkFacts) comboAdd(lan, n.formText);
    comboSet(lan, 0);

    // The pin fields, from the pin table: the unit's pins in the left
    // column, the W5500's (shown with the W5500 only) in the right one.
    createWindow("STATIC", "GPIO Pins", kTextStyle, 16, 170, 120, 20, hwnd, 0);
    // Indexes 0 and 0 match the two comboSet calls above, so the first pin texts belong to the
    // board and network on show.
    const PinLabels defaults = pinsForBoard(0, 0);
    for (size_t i = 0; i < kPinFieldCount; ++i) {
        const PinFieldRow& row = kPinTable[i];
        // W5500 rows count from the top of their own column: the third one has i = kUnitPinCount +
        // 2, so rowY is 56, its label sits at 253 and its field at 250. This needs the unit's pins
        // to come first in kPinTable; a bus row before them would make the unsigned subtraction
        // wrap.
        const int rowY = 28 * static_cast<int>(row.busLine ? i - kUnitPinCount : i);
        if (i == kUnitPinCount) namedLabel("lanTitle", "W5500 Pins", 310, 170, 120, 20);
        if (row.busLine) {
            namedLabel(std::string("lbl_") + row.formName, row.formLabel, 310, 197 + rowY, 74);
            edit(row.formName, defaults[i], 385, 194 + rowY, 110);
        } else {
            label(row.formLabel, 16, 197 + rowY);
            edit(row.formName, defaults[i], 95, 194 + rowY, 110);
        }
    }

    flashBtn = createWindow("BUTTON", "Flash", kButtonStyle, 95, 370, 115, 31, hwnd, idFlash);
    cancelBtn = createWindow("BUTTON", "Cancel", kButtonStyle | WS_DISABLED, 220, 370, 84, 31, hwnd, idCancel);
    createWindow("BUTTON", "Exit", kButtonStyle, 314, 370, 84, 31, hwnd, idExit);
    statusLbl = createWindow("STATIC", "Ready", kTextStyle, 95, 409, 466, 20, hwnd, 0);
    createWindow("STATIC", "Process Log", kTextStyle, 16, 436, 120, 18, hwnd, 0);
    createWindow("BUTTON", "Open record", kButtonStyle, 441, 431, 120, 25, hwnd, idRecord);
    // Where the workspace is, when it is not beside the program, and why.
    std::string ready = "Ready. Click Detect, choose COM, then Flash.";
    if (!frontEndWorkspace.placeNote.empty()) ready += "\r\n" + frontEndWorkspace.placeNote;
    logBox = createWindow("EDIT", ready, kLogStyle, 16, 459, 545, 66, hwnd, 0);

    quickCOMDefaults();
    // Comes after the fields are built, because it reads the network box and shows or hides the
    // W5500 controls by name.
    toggleLANPins();
}

void setWindowIcon(HWND hwnd) {
    std::string path = joinPath({frontEndWorkspace.dir, "assets", "korva.ico"});
    // Sizes of 0 without LR_DEFAULTSIZE load the image at its own size, and the one handle serves
    // as both icons. It is not destroyed here, as the window goes on using it after WM_SETICON.
    HANDLE icon = procLoadImageW(nullptr, utf16p(path).get(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
    if (!icon) return;
    send(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    send(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

// Window thread only.
static std::string lastProgramPortText;

void quickCOMDefaults() {
    HWND port = control("port");
    comboReset(port);
    for (int n = 1; n <= 20; ++n) comboAdd(port, "COM" + std::to_string(n));
    // Set through setPortText so that "COM3" counts as the program's own text, which Detect may
    // replace.
    setPortText("COM3");
}

void sizePortList() {
    // The message takes real pixels, so the 96 DPI width is scaled here: at 144 DPI the list
    // becomes half as wide again. The width does not follow a later change of formDpi by itself.
    send(control("port"), CB_SETDROPPEDWIDTH, static_cast<WPARAM>(scaleToDpi(kPortListWidth, formDpi)), 0);
}

void setPortText(const std::string& text) {
    // A port text put into the box any other way leaves this record behind, and would then pass
    // for one the operator gave.
    lastProgramPortText = text;
    setText(control("port"), text);
}

const std::string& programPortText() { return lastProgramPortText; }

namespace {

PinLabels pinTexts() {
    PinLabels pins;
    for (size_t i = 0; i < kPinFieldCount; ++i) pins[i] = getText(control(kPinTable[i].formName));
    return pins;
}

// Writes only the fields whose text changes, so that a field the operator
// is looking at does not flicker.
void setPinLabels(const PinLabels& pins, const PinLabels& before) {
    // before must be what the controls hold at this moment; with an older reading, a field showing
    // something else could be skipped.
    for (size_t i = 0; i < kPinFieldCount; ++i)
        if (pins[i] != before[i]) setText(control(kPinTable[i].formName), pins[i]);
}

}  // namespace

void setDefaultsForBoard() {
    PinLabels pins = pinsForBoard(comboGet(control("board")), comboGet(control("lan")));
    for (size_t i = 0; i < kPinFieldCount; ++i) setText(control(kPinTable[i].formName), pins[i]);
}

void setPinsForNetwork() {
    // One reading serves twice: as the texts the move is decided on, and as the comparison that
    // limits the writing.
    PinLabels before = pinTexts();
    setPinLabels(pinsForNetwork(comboGet(control("board")), comboGet(control("lan")), before), before);
}

void toggleLANPins() {
    auto lan = controls.find("lan");
    bool show = lan != controls.end() && networkAt(comboGet(lan->second)) == Network::W5500;
    for (const std::string& name : w5500Group()) showControl(name, show);
}

FlashJob gatherJob() {
    FormReading form;
    form.boardIndex = comboGet(control("board"));
    form.lanIndex = comboGet(control("lan"));
    // After Detect the box may hold a whole list line: "COM7 — USB-SERIAL CH340 (1A86:7523)" goes
    // into the job as "COM7".
    form.port = portFromBoxText(getText(control("port")));
    form.pins = pinTexts();
    // The job gets its own copy of the workspace, so the start task can read it in the background.
    // startFlash sets frontEndWorkspace before calling this for that reason.
    return jobFromForm(form, frontEndWorkspace);
}
