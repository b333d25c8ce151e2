// A file that another program holds open for a moment, as a virus scanner
// holds each new file: renaming, replacing, deleting, re-creating it and
// removing its folder wait until it is let go. Windows only (sharing modes
// are a Windows matter; Wine enforces them as Windows does).
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/path.h"
#include "platform/fs.h"
#include "platform/win_text.h"
#include "support/temp_dir.h"

namespace {

// Holds the file open as a scanner does that shares reading only: no
// writing, no deleting, no renaming while the handle is open.
class Holder {
public:
    explicit Holder(const std::string& path) {
        handle_ = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~Holder() { release(); }
    bool holding() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (holding()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    // Lets go after ms on a thread of its own.
    std::thread releaseAfter(int ms) {
        return std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            release();
        });
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// One operation on a held file: setup gives the path to hold, run does the
// operation, then() checks its outcome after success.
struct Operation {
    const char* what;
    std::function<Error(const std::string& dir, const std::string& held)> run;
    std::function<void(const std::string& dir, const std::string& held)> then;
};

std::string contentOf(const std::string& path) { return readFile(path).value; }

const std::vector<Operation>& operations() {
    static const std::vector<Operation> ops = {
        {"rename",
         [](const std::string& dir, const std::string& held) { return renameFile(held, joinPath({dir, "renamed"})); },
         [](const std::string& dir, const std::string& held) {
             EXPECT_FALSE(pathExists(held));
             EXPECT_EQ(contentOf(joinPath({dir, "renamed"})), "held");
         }},
        {"replace",
         [](const std::string& dir, const std::string& held) {
             const std::string fresh = joinPath({dir, "fresh"});
             if (Error err = writeFile(fresh, "fresh", 0644)) return err;
             return renameFile(fresh, held);
         },
         [](const std::string&, const std::string& held) { EXPECT_EQ(contentOf(held), "fresh"); }},
        {"delete", [](const std::string&, const std::string& held) { return removeFile(held); },
         [](const std::string&, const std::string& held) { EXPECT_FALSE(pathExists(held)); }},
        {"write", [](const std::string&, const std::string& held) { return writeFile(held, "rewritten", 0644); },
         [](const std::string&, const std::string& held) { EXPECT_EQ(contentOf(held), "rewritten"); }},
        {"remove folder", [](const std::string& dir, const std::string&) { return removeTree(dir); },
         [](const std::string& dir, const std::string&) { EXPECT_FALSE(pathExists(dir)); }},
    };
    return ops;
}

// dir/<op>/held.bin, written, in a folder of its own per operation.
std::string heldFileFor(const TempDir& tmp, const Operation& op, std::string& dir) {
    dir = tmp.file(op.what);
    EXPECT_FALSE(makeDirs(dir, 0755));
    const std::string held = joinPath({dir, "held.bin"});
    EXPECT_FALSE(writeFile(held, "held", 0644));
    return held;
}

// Each operation on a file of its own, all at once; the held files are let
// go after holdMs, or only once every operation has ended (holdMs < 0).
// The outcomes, in operations() order.
struct Outcome {
    std::string dir, held;
    Error err;
};

std::vector<Outcome> runWhileHeld(const TempDir& tmp, int holdMs, std::chrono::milliseconds& waited) {
    std::vector<Outcome> outcomes(operations().size());
    std::vector<std::unique_ptr<Holder>> scanners;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        outcomes[i].held = heldFileFor(tmp, operations()[i], outcomes[i].dir);
        scanners.push_back(std::make_unique<Holder>(outcomes[i].held));
        EXPECT_TRUE(scanners.back()->holding()) << outcomes[i].held;
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> releases, runs;
    if (holdMs >= 0)
        for (auto& s : scanners) releases.push_back(s->releaseAfter(holdMs));
    for (size_t i = 0; i < outcomes.size(); ++i)
        runs.emplace_back([&, i] { outcomes[i].err = operations()[i].run(outcomes[i].dir, outcomes[i].held); });
    for (std::thread& t : runs) t.join();
    waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    for (std::thread& t : releases) t.join();
    return outcomes;
}

}  // namespace

TEST(HeldFile, HeldForASecondTheOperationWaitsAndSucceeds) {
    TempDir tmp;
    std::chrono::milliseconds waited{};
    std::vector<Outcome> outcomes = runWhileHeld(tmp, 1000, waited);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(operations()[i].what);
        ASSERT_FALSE(outcomes[i].err) << outcomes[i].err.text();
        operations()[i].then(outcomes[i].dir, outcomes[i].held);
    }
}

TEST(HeldFile, HeldForTheWholeBudgetTheErrorNamesTheFile) {
    TempDir tmp;
    std::chrono::milliseconds waited{};
    std::vector<Outcome> outcomes = runWhileHeld(tmp, -1, waited);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(operations()[i].what);
        ASSERT_TRUE(outcomes[i].err);
        EXPECT_NE(outcomes[i].err.text().find(outcomes[i].held), std::string::npos) << outcomes[i].err.text();
    }
    // It did wait, rather than give up at the first refusal.
    EXPECT_GE(waited, std::chrono::milliseconds(5000));
    std::printf("held for the whole budget: gave up after %lld ms\n", static_cast<long long>(waited.count()));
}

#endif
