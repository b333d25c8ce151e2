/*
 * Rehearses an offline flash using the kit's archives. Throwaway tool folders are laid out under
 * scratch, with only the downloads folder taken from the workspace's own, and then the cores, the
 * library and the compiles run in that order through one helper, since the compiles need what was
 * installed before. The first failure ends the run, and the archive name found in the tool's error
 * line is added to the message.
 */
#include "launcher/kit_check.h"

#include "common/path.h"
#include "engine/firmware/config_header.h"
#include "engine/firmware/pin_table.h"
#include "engine/toolchain/kit.h"
#include "engine/toolchain/runner.h"
#include "engine/toolchain/settings.h"
#include "engine/toolchain/toolset.h"
#include "platform/console.h"

namespace {

// The real tool reports what it could not install before a command (its
// built-in tools) as a warning, and the command still exits with 0; in the
// check that is a failure.
const std::vector<std::string> kInitFailure = {"Error initializing instance"};

bool endsWithArchive(std::string_view s) {
    // The name must be longer than the extension, so a bare .zip does not count. The comparison is
    // case-sensitive.
    for (std::string_view ext : {".zip", ".tar.gz", ".tar.bz2", ".tar.xz", ".tgz"})
        if (s.size() > ext.size() && s.substr(s.size() - ext.size()) == ext) return true;
    return false;
}

}  // namespace

std::string archiveNamedIn(std::string_view line) {
    // Looks at one blank-separated word at a time, and the first archive wins. In the line: open
    // "C:\kit\x.zip": failed, the second word loses its quotes and colon, passes the test and
    // yields x.zip. A folder name with a space does no harm, because only the part after the last
    // slash is returned.
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find_first_of(" \t", at);
        std::string_view word = line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // Advanced before the test below, whose continue would otherwise meet the same word again.
        at = end == std::string_view::npos ? line.size() : end + 1;
        while (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.remove_prefix(1);
        while (!word.empty() && (word.back() == '"' || word.back() == '\'' || word.back() == ':' || word.back() == ','))
            word.remove_suffix(1);
        if (!endsWithArchive(word)) continue;
        size_t slash = word.find_last_of("/\\");
        return std::string(slash == std::string_view::npos ? word : word.substr(slash + 1));
    }
    return "";
}

// scratch must be a folder used for nothing else, as its whole tree is deleted. An empty board
// list would exercise only the library install and compile nothing.
Error checkKit(const std::vector<Board>& boards, const Workspace& ws, const std::string& cli, const std::string& scratch,
               OutFile& logf, const LogSink& log) {
    (void)removeTree(scratch);
    ToolFolders f;
    f.data = joinPath({scratch, "data"});
    f.user = joinPath({scratch, "user"});
    // These are the archives under test. The data and user folders start empty, so a core
    // installed earlier on this PC cannot hide a gap in the kit.
    f.downloads = ws.toolFolders.downloads;
    f.buildCache = joinPath({scratch, "cache"});
    f.temp = joinPath({scratch, "tmp"});
    f.sketchCopy = joinPath({scratch, "sketch", kSketchName});
    f.networkProxy = kClosedProxy;
    for (const std::string& dir : {f.data, f.user, f.temp})
        if (Error err = makeDirs(dir, 0755)) return err;
    if (Error err = prepareToolFolders(f, ws.sketchDir)) return err;
    // As on a site PC that never flashed: the kit's index copies go in.
    if (Error err = seedIndexFromKit(f, log)) return Error::wrap("copying the kit's index: ", err);

    // Made from f, so the folders and the proxy must all be set by now.
    const std::vector<EnvVar> env = toolEnvironment(f);
    const StatusSink noStatus = [](const std::string&, const std::string&, int64_t) {};
    auto run = [&](ToolStep step) -> Error {
        step.failureMarkers = kInitFailure;
        consoleLine(step.label + "...");
        StepOutput out;
        StepWatch watch;
        watch.output = &out;
        Error err = runCmd(logf, log, noStatus, step, cli, env, watch);
        if (!err) return err;
        std::string why = err.text();
        // The runner's error may already quote the tool's line; it is added only when absent, so
        // the message does not say it twice.
        if (!out.firstErrorLine.empty() && why.find(out.firstErrorLine) == std::string::npos)
            why += ": " + out.firstErrorLine;
        if (std::string archive = archiveNamedIn(out.firstErrorLine); !archive.empty())
            why += " (the kit lacks " + archive + ")";
        return Error(why);
    };

    const std::string indexList = boardIndexList();
    // Holds the first failure for everything below. Each later step tests it and is skipped, yet
    // control still reaches the clean-up at the end.
    Error err;
    for (Board board : boards) {
        if (err) break;
        err = run({ToolStepKind::CoreInstall,
                   std::string("Kit check: installing the ") + boardFacts(board).name + " core",
                   {"core", "install", pinnedCoreRef(board), "--additional-urls", indexList}});
    }
    if (!err)
        err = run({ToolStepKind::LibraryInstall,
                   std::string("Kit check: installing the ") + kToolset.library + " library",
                   {"lib", "install", pinnedLibraryRef()}});
    for (Board board : boards) {
        for (Network network : kNetworks) {
            // This leaves only the inner loop; the next board enters it and stops here at once, so
            // nothing more runs.
            if (err) break;
            const std::string header = joinPath({f.sketchCopy, "config_generated.h"});
            // The same header is rewritten for each board and network, so its compile has to
            // follow before the next pass.
            err = writeFirmwareConfig(header, board, network, defaultPins(board, network));
            if (err) break;
            // Each pair builds in its own folder, so objects made with one configuration are not
            // reused for another.
            const std::string build =
                joinPath({scratch, "build", std::string(boardFacts(board).jobText) + "-" + networkFacts(network).jobText});
            err = run({ToolStepKind::Compile,
                       std::string("Kit check: compiling for the ") + boardFacts(board).name + ", " +
                           networkFacts(network).formText,
                       {"compile", "--fqbn", boardFacts(board).fqbn, "--build-path", build, f.sketchCopy,
                        "--additional-urls", indexList}});
        }
    }
    (void)removeTree(scratch);
    // scratch is gone by now after a failed step too, leaving the error text and the log to
    // explain it.
    return err;
}
