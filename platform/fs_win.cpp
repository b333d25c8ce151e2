#include "platform/fs.h"

#include <windows.h>

#include <functional>

#include "common/lock_retry.h"
#include "platform/win_path.h"
#include "platform/win_text.h"

static Error sysError(const char* op, const std::string& path, DWORD code) {
    return Error(std::string(op) + " " + path + ": " + windowsErrorText(code));
}

// What a scanner or indexer holding the file for a moment gives.
static bool isHeld(uint32_t code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

// Access denied on a folder where a file was meant, or on a read-only
// file, is no hold that ends: nothing is waited out there.
static bool deniedForGood(const std::wstring& sys) {
    DWORD attrs = GetFileAttributesW(sys.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

// isHeld for an operation on the file sys: not for access denied that lasts.
static std::function<bool(uint32_t)> heldFile(const std::wstring& sys) {
    return [&sys](uint32_t code) { return isHeld(code) && !(code == ERROR_ACCESS_DENIED && deniedForGood(sys)); };
}

// Runs op, which returns FALSE with the last error set on failure, until it
// succeeds or fails for another reason than held, within the budget; the
// last error code (0 on success).
static DWORD untilNotHeld(const std::function<BOOL()>& op, const std::function<bool(uint32_t)>& held = isHeld,
                          std::chrono::milliseconds budget = kLockRetryBudget) {
    return retryWhileHeld([&]() -> uint32_t { return op() ? 0 : GetLastError(); }, held, budget,
                          [](std::chrono::milliseconds ms) { Sleep(static_cast<DWORD>(ms.count())); });
}

// CreateFileW, tried again while the file is held.
static HANDLE createFile(const std::string& path, DWORD access, DWORD disposition, DWORD& code,
                         std::chrono::milliseconds budget = kLockRetryBudget) {
    const std::wstring sys = systemPath(path);
    HANDLE h = INVALID_HANDLE_VALUE;
    code = untilNotHeld(
        [&] {
            h = CreateFileW(sys.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
            return h != INVALID_HANDLE_VALUE;
        },
        heldFile(sys), budget);
    return h;
}

// WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5 GiB takes
// at least three calls.
static Error writeAll(HANDLE h, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) return sysError("write", path, GetLastError());
        bytes.remove_prefix(written);
    }
    return Error();
}

Error writeFile(const std::string& path, std::string_view bytes, int, std::chrono::milliseconds heldWait) {
    DWORD code = 0;
    HANDLE h = createFile(path, GENERIC_WRITE, CREATE_ALWAYS, code, heldWait);
    if (h == INVALID_HANDLE_VALUE) return sysError("open", path, code);
    Error err = writeAll(h, bytes, path);
    if (!CloseHandle(h) && !err) err = sysError("close", path, GetLastError());
    return err;
}

Result<std::string> readFile(const std::string& path) {
    Result<std::string> r;
    HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        r.err = sysError("open", path, GetLastError());
        return r;
    }
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            r.err = sysError("read", path, GetLastError());
            break;
        }
        if (n == 0) break;
        r.value.append(buf, n);
    }
    CloseHandle(h);
    return r;
}

// Windows takes either sign as a separator, so paths may mix them.
static bool isSep(char c) { return c == '\\' || c == '/'; }

Error makeDirs(const std::string& path, int mode) {
    if (path.empty()) return Error("mkdir: empty path");
    DWORD attrs = GetFileAttributesW(systemPath(path).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) {
        if (attrs & FILE_ATTRIBUTE_DIRECTORY) return Error();
        return Error("mkdir " + path + ": not a directory");
    }
    size_t end = path.size();
    while (end > 0 && !isSep(path[end - 1])) --end;
    while (end > 0 && isSep(path[end - 1])) --end;
    // Stop at a drive root ("C:") or a share; those exist or cannot be made.
    if (end > 0 && !(end == 2 && path[1] == ':')) {
        Error err = makeDirs(path.substr(0, end), mode);
        if (err) return err;
    }
    if (!CreateDirectoryW(systemPath(path).c_str(), nullptr)) {
        DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS) return sysError("mkdir", path, code);
    }
    return Error();
}

static Error moveEntry(const std::string& from, const std::string& to, DWORD flags) {
    const std::wstring sysFrom = systemPath(from), sysTo = systemPath(to);
    if (DWORD code = untilNotHeld([&] { return MoveFileExW(sysFrom.c_str(), sysTo.c_str(), flags); }))
        return sysError("rename", from + " to " + to, code);
    return Error();
}

Error renameFile(const std::string& from, const std::string& to) {
    return moveEntry(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Without MOVEFILE_REPLACE_EXISTING, which MoveFileEx does not take for a
// folder.
Error renameFolder(const std::string& from, const std::string& to) { return moveEntry(from, to, 0); }

static bool isGone(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

Error removeFile(const std::string& path) {
    const std::wstring sys = systemPath(path);
    // DeleteFile refuses a read-only file with access denied.
    DWORD attrs = GetFileAttributesW(sys.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        (void)SetFileAttributesW(sys.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
    DWORD code = untilNotHeld([&] { return DeleteFileW(sys.c_str()); }, heldFile(sys));
    if (code && !isGone(code)) return sysError("delete", path, code);
    return Error();
}

// A file inside that another program held with delete sharing is only
// marked for deletion, and keeps its folder from going until it is closed.
static bool isHeldOrPending(uint32_t code) { return isHeld(code) || code == ERROR_DIR_NOT_EMPTY; }

Error removeTree(const std::string& path) {
    const std::wstring sys = systemPath(path);
    DWORD attrs = GetFileAttributesW(sys.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        return isGone(code) ? Error() : sysError("remove", path, code);
    }
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return removeFile(path);
    // A junction or a folder link goes by itself; what it points to stays.
    if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        Result<std::vector<DirEntry>> entries = listDir(path);
        if (entries.err) return entries.err;
        for (const DirEntry& e : entries.value) {
            const std::string child = path + "\\" + e.name;
            if (Error err = e.isDir ? removeTree(child) : removeFile(child)) return err;
        }
    }
    if (DWORD code = untilNotHeld([&] { return RemoveDirectoryW(sys.c_str()); }, isHeldOrPending); code && !isGone(code))
        return sysError("remove", path, code);
    return Error();
}

bool pathExists(const std::string& path) {
    return GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string tempDir() {
    wchar_t buf[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    std::string dir = narrow(std::wstring(buf, n));
    while (dir.size() > 3 && isSep(dir.back())) dir.pop_back();
    return dir;
}

std::string localAppDataDir() {
    wchar_t buf[32768];
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buf, 32768);
    // 0 means unset or empty. A result as large as the buffer is the size needed, not a length,
    // and buf then holds no usable text.
    if (n == 0 || n >= 32768) return tempDir();
    std::string dir = narrow(std::wstring(buf, n));
    while (dir.size() > 3 && isSep(dir.back())) dir.pop_back();
    return dir;
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
    Result<std::vector<DirEntry>> r;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((systemPath(path) + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        r.err = sysError("list", path, GetLastError());
        return r;
    }
    do {
        std::string name = narrow(fd.cFileName);
        if (name == "." || name == "..") continue;
        bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        uint64_t size = dir ? 0 : (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        r.value.push_back({name, dir, size, fd.dwFileAttributes});
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return r;
}

Result<std::string> selfExePath() {
    Result<std::string> r;
    // Starts at 512 characters and doubles for as long as the path does not fit.
    std::wstring buf(512, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            r.err = sysError("GetModuleFileName", "", GetLastError());
            return r;
        }
        // A path that was cut returns the full buffer size, so only a smaller count proves that it
        // is whole. The resize then drops the unused zeros.
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    r.value = narrow(buf);
    return r;
}

OutFile::~OutFile() { close(); }

static Error openOut(const std::string& path, DWORD access, DWORD disposition, intptr_t& handle) {
    DWORD code = 0;
    HANDLE h = createFile(path, access, disposition, code);
    if (h == INVALID_HANDLE_VALUE) return sysError("open", path, code);
    handle = reinterpret_cast<intptr_t>(h);
    return Error();
}

Error OutFile::openAppend(const std::string& path, int) {
    close();
    path_ = path;
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end.
    return openOut(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, handle_);
}

Error OutFile::openTruncate(const std::string& path, int) {
    close();
    path_ = path;
    return openOut(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, handle_);
}

Error OutFile::write(std::string_view bytes) {
    // One lock covers all the pieces writeAll sends, so lines from different threads stay whole.
    std::lock_guard<std::mutex> lock(mu_);
    if (handle_ == kNoHandle) return Error("write " + path_ + ": file not open");
    return writeAll(reinterpret_cast<HANDLE>(handle_), bytes, path_);
}

Error OutFile::sync() {
    std::lock_guard<std::mutex> lock(mu_);
    if (handle_ == kNoHandle) return Error("sync " + path_ + ": file not open");
    // Fails unless the handle has write access; both ways of opening ask for it.
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) return sysError("sync", path_, GetLastError());
    return Error();
}

Error OutFile::close() {
    std::lock_guard<std::mutex> lock(mu_);
    if (handle_ == kNoHandle) return Error();
    BOOL ok = CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // Cleared whatever CloseHandle said, so the destructor does not close the same value again.
    handle_ = kNoHandle;
    if (!ok) return sysError("close", path_, GetLastError());
    return Error();
}
