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
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return "";
}

// The last argument that is neither an option nor an option's value.
std::string sketchFolder(const std::vector<std::string>& args) {
    std::string last;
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

std::vector<std::string> imageSuffixes(bool esp32) {
    std::vector<std::string> s = {".ino.bin", ".ino.elf", ".ino.map"};
    if (esp32) s.insert(s.end(), {".ino.bootloader.bin", ".ino.partitions.bin", ".ino.merged.bin"});
    return s;
}

// The image: the board, then each file of the sketch folder by name.
std::string imageOf(const std::vector<std::string>& args) {
    const std::string sketch = sketchFolder(args);
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(fsPath(sketch), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(utf8Path(it->path().filename()));
    std::sort(names.begin(), names.end());
    std::string image = "fake firmware for " + optionValue(args, "--fqbn") + "\n";
    for (const std::string& n : names) image += "== " + n + "\n" + readFile(joinPath({sketch, n})).value;
    return image;
}

}  // namespace

void writeCompileImages(const std::vector<std::string>& args, bool whole) {
    const std::string name = baseName(sketchFolder(args));
    const std::string image = imageOf(args);
    const std::vector<std::string> suffixes = imageSuffixes(isEsp32(args));
    for (const char* option : {"--build-path", "--output-dir"}) {
        const std::string out = optionValue(args, option);
        if (out.empty()) continue;
        (void)makeDirs(out, 0755);
        for (size_t i = 0; i < suffixes.size(); ++i) {
            std::string bytes = suffixes[i] + " of " + image;
            if (!whole && i == 1) bytes.resize(bytes.size() / 2);
            (void)writeFile(joinPath({out, name + suffixes[i]}), bytes, 0644);
            if (!whole && i == 1) break;
        }
    }
}

int finishCall(const std::vector<std::string>& args, int code, bool imagesWritten) {
    if (args.empty() || code != 0) return code;
    if (args[0] == "compile") {
        if (!imagesWritten) writeCompileImages(args, true);
        return 0;
    }
    const std::string in = optionValue(args, "--input-dir");
    if (args[0] != "upload" || in.empty()) return code;
    const std::string name = baseName(sketchFolder(args));
    for (const std::string& suffix : imageSuffixes(isEsp32(args))) {
        if (suffix == ".ino.elf" || suffix == ".ino.map" || suffix == ".ino.merged.bin") continue;
        const std::string path = joinPath({in, name + suffix});
        if (!pathExists(path)) {
            std::fprintf(stderr, "Error during Upload: open %s: no such file or directory\n", path.c_str());
            return 1;
        }
    }
    if (const char* flashed = std::getenv("FAKE_CLI_FLASHED"); flashed && *flashed)
        (void)writeFile(flashed, readFile(joinPath({in, name + ".ino.bin"})).value, 0644);
    return 0;
}
