// File-system operations the logic needs, on UTF-8 path texts. One
// implementation per OS (fs_posix.cpp, fs_win.cpp); error texts read
// "<operation> <path>: <system message>".
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

#include "common/error.h"

// Creates or truncates the file and writes all the bytes. mode is the
// permission bits for a new file (0644, 0666); on Windows it has no effect.
Error writeFile(const std::string& path, std::string_view bytes, int mode);

// The whole content of the file.
Result<std::string> readFile(const std::string& path);

// Creates the directory and its missing parents; an existing directory is
// success.
Error makeDirs(const std::string& path, int mode);

// Renames the file from to to in the same folder, replacing a file already
// named to, in one step: to names either the old file or the new one.
Error renameFile(const std::string& from, const std::string& to);

// Renames the folder from to to, which must not exist yet, in one step.
Error renameFolder(const std::string& from, const std::string& to);

// True when the file system has an entry of that name, of any kind.
bool pathExists(const std::string& path);

// The system's temporary directory.
std::string tempDir();
// The user's folder for programs' local data: %LOCALAPPDATA% on Windows,
// $XDG_DATA_HOME or ~/.local/share elsewhere; the temporary directory when
// the system names none.
std::string localAppDataDir();

// One entry of a directory.
struct DirEntry {
    std::string name;  // the last element only
    bool isDir = false;
    uint64_t size = 0;  // bytes, for a file
};
// The entries of a directory, "." and ".." left out, in no set order.
Result<std::vector<DirEntry>> listDir(const std::string& path);

// Removes the file; a path with no entry is success.
Error removeFile(const std::string& path);

// Removes the file, or the folder with everything in it; a path with no
// entry is success. A link inside (a symbolic link, a junction) is removed
// itself, never what it points to.
Error removeTree(const std::string& path);

// Full path of the running executable; an error when the system cannot
// tell it.
Result<std::string> selfExePath();

// A file open for writing. Each write() is one system write call; writes
// from several threads are serialised, so whole lines never interleave.
class OutFile {
public:
    OutFile() = default;
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Opens for appending (every write lands at the end), creating the file
    // when missing.
    Error openAppend(const std::string& path, int mode);
    // Opens for reading and writing, creating or truncating the file.
    Error openTruncate(const std::string& path, int mode);
    Error write(std::string_view bytes);
    // Waits until what was written is on the disk.
    Error sync();
    Error close();
    bool isOpen() const { return handle_ != kNoHandle; }

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;
    std::string path_;
    std::mutex mu_;
};
