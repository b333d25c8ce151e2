/*
 * Gives each test its own copy of the program in a temporary folder, starts it and reads its main
 * window through the handles of its child windows. Two global environments prepare the test
 * process before the first test: one sets Wine's frame drawing, the other the DPI awareness. SetUp
 * copies the executable and creates the watch file, provideTool installs the fake tool with its
 * script, and open starts the program and fills controls_. Whatever reads a control therefore
 * needs open to have succeeded first. The watch file is the channel to a running fake tool:
 * release adds words to it.
 */
#include "app_fixture.h"

#include <algorithm>
#include <filesystem>

#include "common/fs_path.h"
#include "common/path.h"
#include "launcher/workspace.h"
#include "platform/fs.h"
#include "support/app_process.h"
#include "support/source_path.h"

// pinTexts returns the texts in this order, which is also the order of PinLabels, so the two can
// be compared position by position.
const std::vector<FormControl> kPinFieldControls = {kRelayField, kCoinField, kSetupField, kInsertField,
                                                    kPowerField, kBillField, kCsField,    kSckField,
                                                    kMisoField,  kMosiField, kRstField};
// Same order as the names in w5500Group(): title, labels, fields. The five fields also belong to
// the pin fields above.
const std::vector<FormControl> kW5500GroupControls = {kW5500Title, kCsLabel, kSckLabel, kMisoLabel,
                                                      kMosiLabel,  kRstLabel, kCsField, kSckField,
                                                      kMisoField,  kMosiField, kRstField};

namespace {

// Under Wine on a display without a window manager the main window has no
// frame; with "Decorated" off Wine draws caption and frame itself, so that
// screenshots show the window whole. The setting is put back afterwards.
class WineDrawsFrames : public ::testing::Environment {
public:
    void SetUp() override {
        if (!underWine()) return;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                            nullptr) != ERROR_SUCCESS) {
            // A null key tells TearDown that nothing was changed and nothing has to be put back.
            key_ = nullptr;
            return;
        }
        // The size is counted in bytes, not characters, and the call overwrites it with the length
        // it found.
        DWORD size = sizeof before_;
        had_ = RegQueryValueExW(key_, L"Decorated", nullptr, nullptr, reinterpret_cast<BYTE*>(before_), &size) ==
               ERROR_SUCCESS;
        // An array rather than a pointer, so that sizeof covers the letter and the terminating
        // null, which a REG_SZ value has to include.
        const wchar_t off[] = L"N";
        RegSetValueExW(key_, L"Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>(off), sizeof off);
    }
    void TearDown() override {
        if (!key_) return;
        // A value that was not there before is deleted again rather than left behind as an empty
        // string.
        if (had_)
            RegSetValueExW(key_, L"Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>(before_),
                           static_cast<DWORD>((wcslen(before_) + 1) * sizeof(wchar_t)));
        else
            RegDeleteValueW(key_, L"Decorated");
        RegCloseKey(key_);
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\Wine\\X11 Driver";
    HKEY key_ = nullptr;
    wchar_t before_[64] = {};
    bool had_ = false;
};

// Initialising this variable registers the environment before main runs the tests. googletest
// takes ownership of the object, so it must not be deleted here.
const ::testing::Environment* const wineFrames = ::testing::AddGlobalTestEnvironment(new WineDrawsFrames);

// The product is DPI aware; so is this program, so that it reads the
// product's windows in the screen's own pixels at every DPI rather than
// scaled back to 96 DPI for it.
class SeesScreenPixels : public ::testing::Environment {
public:
    void SetUp() override { SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); }
};

const ::testing::Environment* const screenPixels = ::testing::AddGlobalTestEnvironment(new SeesScreenPixels);

}  // namespace

void AppWindow::SetUp() {
    exe = joinPath({appDir, appFileName()});
    workspace = joinPath({appDir, kWorkspaceFolderName});
    ASSERT_FALSE(makeDirs(appDir, 0755));
    Error err = copyExecutable(appExePath(), exe);
    ASSERT_FALSE(err) << err.text();
    ASSERT_FALSE(writeFile(watchPath, "", 0644));
    // Set in this process, so that programs started from it afterwards inherit the path; it has to
    // come before open.
    setEnv("FAKE_CLI_WATCH", watchPath);
}

void AppWindow::provideTool(const std::string& script) {
    std::string tools = joinPath({workspace, "tools"});
    ASSERT_FALSE(makeDirs(tools, 0755));
    ASSERT_FALSE(copyExecutable(fakeCliPath(), joinPath({tools, "arduino-cli.exe"})));
    // Destroys the old setup before the new one is built. Assignment alone would build the new one
    // first and run the old destructor after it.
    fake_.reset();
    fake_ = std::make_unique<FakeCliSetup>(root.path(), script);
}

std::vector<std::vector<std::string>> AppWindow::toolCalls() const {
    if (!fake_) return {};
    return fake_->calls();
}

void AppWindow::release(const std::string& word) {
    // Words are added, never replaced: after releasing a and then b the file holds both, one to a
    // line, so an earlier release stays in force.
    std::string text = readFile(watchPath).value + word + "\n";
    ASSERT_FALSE(writeFile(watchPath, text, 0644));
}

// A failed assertion leaves only this function, not the test that called it, so a caller that must
// not go on has to check for the failure itself.
void AppWindow::open(const std::vector<std::string>& args) {
    app = std::make_unique<RunningApp>(exe, args);
    ASSERT_TRUE(app->started()) << "cannot start " << exe;
    mainWindow = app->waitForWindow(kMainClass);
    ASSERT_NE(mainWindow, nullptr) << "no main window";
    controls_ = childWindows(mainWindow);
    // The FormControl values are positions in this list. A control added to the form without its
    // enumerator would shift the ones after it, and this count catches that before a test reads
    // the wrong control.
    ASSERT_EQ(controls_.size(), size_t(kFormControlCount));
}

std::vector<std::string> AppWindow::pinTexts() const {
    std::vector<std::string> out;
    for (FormControl c : kPinFieldControls) out.push_back(text(c));
    return out;
}

bool AppWindow::statusBecomes(const std::string& want, int timeoutMs) const {
    // The text is read afresh at every try, and a timeout gives false instead of failing the test
    // by itself.
    return waitUntil([&] { return text(kStatusLine) == want; }, timeoutMs);
}

std::string AppWindow::workspaceFile(const std::string& name) const { return joinPath({workspace, name}); }

std::vector<std::string> AppWindow::listTree(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    fs::path base = fsPath(dir);
    // The error_code overloads end the walk on an error instead of throwing, so a folder that does
    // not exist gives an empty list.
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::u8string rel = fs::relative(it->path(), base, ec).generic_u8string();
        // Copies the UTF-8 bytes one by one, because a u8string does not convert to std::string.
        out.emplace_back(rel.begin(), rel.end());
    }
    // The order of a directory walk is unspecified; sorting makes two listings comparable.
    std::sort(out.begin(), out.end());
    return out;
}
