/*
 * Builds the form's child controls and moves texts between them and the plain values of
 * gui/form_values.h, which holds the rules for defaults and network changes. Controls are found by
 * name in the shared controls map, so createControls has to run before the functions that read or
 * fill fields. A board or network change reads the two selections, asks for the pin texts and
 * writes them back; gatherConfig reads the same controls into a job record.
 */
#include "gui/form.h"

#include "common/path.h"
#include "gui/controls.h"
#include "gui/form_values.h"
#include "gui/ui_constants.h"
#include "launcher/front_end_state.h"

void createControls(HWND hwnd) {
    createWindow("STATIC", kWindowTitle, kTextStyle, 16, 10, 360, 21, hwnd, 0);
    createWindow("STATIC", "Compact GUI like v3.5 \u2022 COM detector \u2022 Worker mode", kTextStyle, 16, 32, 520,
                 20, hwnd, 0);

    label("COM", 16, 64);
    controls["port"] = createWindow("COMBOBOX", "", kPortBoxStyle, 95, 60, 125, 140, hwnd, 0);
    detectBtn = createWindow("BUTTON", "Detect", kButtonStyle, 230, 60, 78, 25, hwnd, idDetect);

    label("Board", 16, 98);
    HWND board = createWindow("COMBOBOX", "", kListBoxStyle, 95, 94, 190, 140, hwnd, idBoard);
    controls["board"] = board;
    // The item order carries meaning: isEsp32Index takes index 1 for the ESP32, and isW5500Index
    // does the same for the network box below.
    comboAdd(board, "ESP8266 / WEMOS");
    comboAdd(board, "ESP32 38-pin");
    comboSet(board, 0);

    label("Network", 16, 132);
    HWND lan = createWindow("COMBOBOX", "", kListBoxStyle, 95, 128, 190, 125, hwnd, idLAN);
    controls["lan"] = lan;
    comboAdd(lan, "WiFi Only");
    comboAdd(lan, "W5500 SPI LAN");
    comboSet(lan, 0);

    createWindow("STATIC", "GPIO Pins", kTextStyle, 16, 170, 120, 20, hwnd, 0);
    label("Relay", 16, 197);
    // The first argument is the field's place in kPinFields, 0 for relay to 10 for lanrst. The two
    // zeros are the selections set above, ESP8266 and WiFi only, so a different starting selection
    // needs different indexes here.
    edit("relay", pinDefault(0, 0, 0), 95, 194, 110);
    label("Coin", 16, 225);
    edit("coin", pinDefault(1, 0, 0), 95, 222, 110);
    label("Setup", 16, 253);
    edit("setup", pinDefault(2, 0, 0), 95, 250, 110);
    label("Ins LED", 16, 281);
    edit("insert", pinDefault(3, 0, 0), 95, 278, 110);
    label("Pwr LED", 16, 309);
    edit("power", pinDefault(4, 0, 0), 95, 306, 110);
    label("Bill", 16, 337);
    edit("bill", pinDefault(5, 0, 0), 95, 334, 110);

    // These labels have names so that toggleLANPins can hide them with their fields: one title,
    // five labels and five fields make the eleven of kW5500Group.
    namedLabel("lanTitle", "W5500 Pins", 310, 170, 120, 20);
    namedLabel("lbl_lancs", "CS", 310, 197, 74);
    edit("lancs", pinDefault(6, 0, 0), 385, 194, 110);
    namedLabel("lbl_lansck", "SCK", 310, 225, 74);
    edit("lansck", pinDefault(7, 0, 0), 385, 222, 110);
    namedLabel("lbl_lanmiso", "MISO", 310, 253, 74);
    edit("lanmiso", pinDefault(8, 0, 0), 385, 250, 110);
    namedLabel("lbl_lanmosi", "MOSI", 310, 281, 74);
    edit("lanmosi", pinDefault(9, 0, 0), 385, 278, 110);
    namedLabel("lbl_lanrst", "RST", 310, 309, 74);
    edit("lanrst", pinDefault(10, 0, 0), 385, 306, 110);

    flashBtn = createWindow("BUTTON", "Flash", kButtonStyle, 95, 370, 115, 31, hwnd, idFlash);
    createWindow("BUTTON", "Exit", kButtonStyle, 225, 370, 84, 31, hwnd, idExit);
    statusLbl = createWindow("STATIC", "Ready", kTextStyle, 330, 377, 230, 20, hwnd, 0);
    createWindow("STATIC", "Process Log", kTextStyle, 16, 415, 120, 18, hwnd, 0);
    logBox = createWindow("EDIT", "Ready. Click Detect, choose COM, then Flash.", kLogStyle, 16, 435, 545, 86, hwnd,
                          0);

    // Both look controls up by name, so they come after the port box and the W5500 group exist.
    // With WiFi selected at the start, the second one hides the group.
    quickCOMDefaults();
    toggleLANPins();
}

// When the icon cannot be loaded, the window keeps the icon it has. One handle serves as both the
// big and the small icon.
void setWindowIcon(HWND hwnd) {
    std::string path = joinPath({extractDir, "assets", "korva.ico"});
    HANDLE icon = procLoadImageW(nullptr, utf16p(path).get(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
    if (!icon) return;
    send(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    send(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

// Offers COM1 to COM20 without asking the system which exist. Setting the text works because the
// port box is a CBS_DROPDOWN with an edit field, which also lets the operator type a port outside
// the list.
void quickCOMDefaults() {
    HWND port = control("port");
    comboReset(port);
    for (int n = 1; n <= 20; ++n) comboAdd(port, "COM" + std::to_string(n));
    setText(port, "COM3");
}

namespace {

PinTexts pinTexts() {
    PinTexts pins;
    for (size_t i = 0; i < kPinFields.size(); ++i) pins[i] = getText(control(kPinFields[i].name));
    return pins;
}

// Writes only the fields whose text changes, so that a field the operator
// is looking at does not flicker.
void setPinTexts(const PinTexts& pins, const PinTexts& before) {
    // The before texts must be what the fields hold now, or a needed write is skipped.
    for (size_t i = 0; i < kPinFields.size(); ++i)
        if (pins[i] != before[i]) setText(control(kPinFields[i].name), pins[i]);
}

}  // namespace

// Overwrites typed pin texts too, unlike setPinsForNetwork, which passes the current texts on so
// that they can be kept.
void setDefaultsForBoard() {
    PinTexts pins = pinsForBoard(comboGet(control("board")), comboGet(control("lan")));
    for (size_t i = 0; i < kPinFields.size(); ++i) setText(control(kPinFields[i].name), pins[i]);
}

void setPinsForNetwork() {
    // One reading serves twice: as the texts the network rules decide on, and as the comparison
    // that limits the writes.
    PinTexts before = pinTexts();
    setPinTexts(pinsForNetwork(comboGet(control("board")), comboGet(control("lan")), before), before);
}

void toggleLANPins() {
    auto lan = controls.find("lan");
    // A missing network box counts as WiFi only, and so does a box without a selection (-1), since
    // only index 1 is the W5500.
    bool show = lan != controls.end() && isW5500Index(comboGet(lan->second));
    for (const char* name : kW5500Group) showControl(name, show);
}

FlashConfig gatherConfig() {
    FormReading form;
    form.boardIndex = comboGet(control("board"));
    form.lanIndex = comboGet(control("lan"));
    form.port = getText(control("port"));
    form.pins = pinTexts();
    return configFromForm(form, extractDir, logPath, statusPath);
}
