#include "engine/flash/offline_steps.h"

#include "engine/firmware/board_facts.h"

const char* const kIndexNotUpdatedLine =
    "The board index could not be updated (no internet connection?): the versions installed on this PC are used";

namespace {

bool runs(const ToolStep& step, const char* a, const char* b) {
    return step.args.size() >= 2 && step.args[0] == a && step.args[1] == b;
}

Error notInstalled(const std::string& what) {
    return Error("No internet connection, and the " + what +
                 " is not installed on this PC: connect it once, or bring a kit (see README)");
}

}  // namespace

bool isIndexUpdate(const ToolStep& step) { return runs(step, "core", "update-index"); }
bool isCoreInstall(const ToolStep& step) { return runs(step, "core", "install"); }
bool isLibraryInstall(const ToolStep& step) { return runs(step, "lib", "install"); }

Error OfflineRule::judge(const ToolStep& step, Error err, const LogSink& log) {
    if (!err) return err;
    if (isIndexUpdate(step)) {
        indexFailed_ = true;
        log(kIndexNotUpdatedLine);
        return Error();
    }
    if (!indexFailed_) return err;
    if (isCoreInstall(step)) return notInstalled(boardKind(board_) == BoardKind::Esp32 ? "ESP32 core" : "ESP8266 core");
    if (isLibraryInstall(step)) return notInstalled("Ethernet library");
    return Error(err.text() + " (the board index could not be updated: no internet connection)");
}
