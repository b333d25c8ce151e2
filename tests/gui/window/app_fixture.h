// The product as an operator has it: a copy of the executable in a folder of
// its own (with a blank in its name), the fake command-line tool already in
// the workspace's tools folder, started plainly; its main window found and
// its controls named by their place in the form.
#pragma once

#include "tally_version.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "support/fake_cli.h"
#include "support/source_path.h"
#include "support/temp_dir.h"

// The form's controls in creation order.
enum FormControl {
    kTitle, kSubtitle, kComLabel, kPortBox, kDetectButton, kBatchBox, kVerdict, kVerdictUnit, kBatchCount,
    kBoardLabel, kBoardBox, kNetworkLabel, kNetworkBox, kGpioTitle, kRelayLabel, kRelayField, kCoinLabel,
    kCoinField, kSetupLabel, kSetupField, kInsertLabel, kInsertField, kPowerLabel, kPowerField, kBillLabel,
    kBillField, kW5500Title, kCsLabel, kCsField, kSckLabel, kSckField, kMisoLabel, kMisoField, kMosiLabel,
    kMosiField, kRstLabel, kRstField, kFlashButton, kCancelButton, kExitButton, kStatusLine, kLogTitle,
    kRecordButton, kLogBox, kFormControlCount
};

// The eleven pin fields, relay to W5500 RST, and the W5500 group.
extern const std::vector<FormControl> kPinFieldControls;
extern const std::vector<FormControl> kW5500GroupControls;

inline const wchar_t* const kMainClass = L"KorvaTallyboxFlasher" TALLY_VERSION_DIGITS "Compact";

class AppWindow : public ::testing::Test {
protected:
    TempDir root;
    std::string appDir = root.file("Flash Station");
    std::string exe;
    std::string workspace;
    std::string watchPath = root.file("go.txt");  // the fake tool's waitfor reads this

    void SetUp() override;

    // Puts the fake tool where the worker looks for it, with this script.
    void provideTool(const std::string& script);
    // Lets a fake tool waiting with "waitfor word" go on.
    void release(const std::string& word);
    // The fake tool's calls so far, each its argument list.
    std::vector<std::vector<std::string>> toolCalls() const;

    // Starts the program and waits for its main window and the whole form.
    void open(const std::vector<std::string>& args = {});
    HWND control(FormControl c) const { return controls_.at(c); }
    std::string text(FormControl c) const { return textOf(control(c)); }
    bool visible(FormControl c) const { return IsWindowVisible(control(c)) != 0; }
    // The pin fields' texts, relay to W5500 RST.
    std::vector<std::string> pinTexts() const;
    // Waits until the status line shows text.
    bool statusBecomes(const std::string& text, int timeoutMs = 20000) const;

    // Every entry below dir, relative, '/' separated, sorted.
    static std::vector<std::string> listTree(const std::string& dir);
    std::string workspaceFile(const std::string& name) const;

    std::unique_ptr<RunningApp> app;
    HWND mainWindow = nullptr;

private:
    std::vector<HWND> controls_;
    std::unique_ptr<FakeCliSetup> fake_;
};

