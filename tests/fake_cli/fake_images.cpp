/*
 * Writes made-up firmware images as text files and checks them again on upload, taking folders,
 * board and file names from the call's arguments. A compile and a later upload share nothing but
 * the files on disk, so both work out the build folder and image names with the same helpers.
 * finishCall runs as a call ends: it adds a successful compile's images or plays the upload.
 */
#include "fake_images.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/fs_path.h"
#include "common/path.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace {

// Every option the worker passes takes a value.
std::string optionValue(const std::vector<std::string>& args, const std::string& name) {
    // Stops one short of the end, so an option without a value after it counts as not given. The
    // first match wins.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return "";
}

// The last argument that is neither an option nor an option's value.
std::string sketchFolder(const std::vector<std::string>& args) {
    std::string last;
    // Starts at 1 to pass over the command word. "compile --fqbn a:b:c /tmp/Blink" skips the
    // option with its value and leaves "/tmp/Blink"; a flag without a value would swallow the
    // argument after it.
    for (size_t i = 1; i < args.size(); ++i) {
        if (!args[i].empty() && args[i][0] == '-') {
            ++i;
            continue;
        }
        last = args[i];
    }
    return last;
}

std::string baseName(std::string path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

bool isEsp32(const std::vector<std::string>& args) { return optionValue(args, "--fqbn").rfind("esp32:", 0) == 0; }

// The order matters: a partial export cuts the file at index 1, so .ino.bin arrives whole,
// .ino.elf halved and the others not at all.
std::vector<std::string> imageSuffixes(bool esp32) {
    std::vector<std::string> s = {".ino.bin", ".ino.elf", ".ino.map"};
    if (esp32) s.insert(s.end(), {".ino.bootloader.bin", ".ino.partitions.bin", ".ino.merged.bin"});
    return s;
}

// The tool's own build folder for the call's sketch folder.
std::string buildFolder(const std::vector<std::string>& args) {
    // The path is hashed as spelled, so a compile and its upload must pass the same text; a
    // trailing slash gives another folder.
    uint64_t hash = 1469598103934665603ull;  // FNV-1a of the path
    for (unsigned char c : sketchFolder(args)) hash = (hash ^ c) * 1099511628211ull;
    // 16 hex digits and the terminating NUL.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return joinPath({tempDir(), "arduino", "sketches", name});
}

// The image: the board, then each file of the sketch folder by name.
std::string imageOf(const std::vector<std::string>& args) {
    const std::string sketch = sketchFolder(args);
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened leaves names empty, and the image is then just its board
    // line.
    for (fs::directory_iterator it(fsPath(sketch), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(utf8Path(it->path().filename()));
    // Directory order is unspecified; sorting gives the same sketch the same bytes each time.
    std::sort(names.begin(), names.end());
    std::string image = "fake firmware for " + optionValue(args, "--fqbn") + "\n";
    for (const std::string& n : names) image += "== " + n + "\n" + readFile(joinPath({sketch, n})).value;
    return image;
}

}  // namespace

void writeCompileImages(const std::vector<std::string>& args, Export exported) {
    const std::string name = baseName(sketchFolder(args));
    const std::string image = imageOf(args);
    const std::vector<std::string> suffixes = imageSuffixes(isEsp32(args));
    // A made-up sketch path gets no build folder, but the export below still runs for it.
    if (pathExists(sketchFolder(args))) {
        const std::string given = optionValue(args, "--build-path");
        const std::string build = given.empty() ? buildFolder(args) : given;
        (void)makeDirs(build, 0755);
        for (const std::string& suffix : suffixes)
            (void)writeFile(joinPath({build, name + suffix}), suffix + " of " + image, 0644);
    }

    const std::string out = optionValue(args, "--output-dir");
    if (out.empty() || exported == Export::None) return;
    (void)makeDirs(out, 0755);
    for (size_t i = 0; i < suffixes.size(); ++i) {
        std::string bytes = suffixes[i] + " of " + image;
        const bool cut = exported == Export::Partial && i == 1;
        if (cut) bytes.resize(bytes.size() / 2);
        (void)writeFile(joinPath({out, name + suffixes[i]}), bytes, 0644);
        // Ends the export at the cut file, as a killed copy would.
        if (cut) return;
    }
}

int finishCall(const std::vector<std::string>& args, int code, bool imagesWritten) {
    // A failing code passes through unchanged, and no default images are written for it.
    if (args.empty() || code != 0) return code;
    if (args[0] == "compile") {
        // Also skipped after a partial or unexported write, which a whole export here would cover
        // up.
        if (!imagesWritten) writeCompileImages(args, Export::Whole);
        return 0;
    }
    // An upload of a sketch folder that is not there (the runner's own
    // tests pass made-up paths) writes nothing.
    if (args[0] != "upload" || !pathExists(sketchFolder(args))) return code;
    const std::string given = optionValue(args, "--input-dir");
    // --build-path is not looked at here: images compiled into such a folder are found only when
    // --input-dir names it.
    const std::string in = given.empty() ? buildFolder(args) : given;
    const std::string name = baseName(sketchFolder(args));
    if (!pathExists(in)) {
        std::fprintf(stderr, "Error during Upload: Compiled sketch not found in %s\n", in.c_str());
        return 1;
    }
    if (!pathExists(joinPath({in, name + ".ino.bin"}))) {
        std::fprintf(stderr, "Error during Upload: could not find a valid build artifact\n");
        return 1;
    }
    for (const std::string& suffix : imageSuffixes(isEsp32(args))) {
        // These three are not needed for an upload, which leaves .ino.bin, plus the bootloader and
        // partitions for an ESP32 board.
        if (suffix == ".ino.elf" || suffix == ".ino.map" || suffix == ".ino.merged.bin") continue;
        const std::string path = joinPath({in, name + suffix});
        if (!pathExists(path)) {
            std::fprintf(stderr, "Error during Upload: open %s: no such file or directory\n", path.c_str());
            return 1;
        }
    }
    // Comes after all the checks, so a failed upload leaves the flash file as it was.
    if (const char* flashed = std::getenv("FAKE_CLI_FLASHED"); flashed && *flashed)
        (void)writeFile(flashed, readFile(joinPath({in, name + ".ino.bin"})).value, 0644);
    return 0;
}
