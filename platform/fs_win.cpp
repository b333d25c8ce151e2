#include "platform/fs.h"

#include <windows.h>

#include "platform/win_text.h"

static Error sysError(const char* op, const std::string& path, DWORD code) {
    return Error(std::string(op) + " " + path + ": " + windowsErrorText(code));
}

static Error writeAll(HANDLE h, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) return sysError("write", path, GetLastError());
        bytes.remove_prefix(written);
    }
    return Error();
}

Error writeFile(const std::string& path, std::string_view bytes, int) {
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return sysError("open", path, GetLastError());
    Error err = writeAll(h, bytes, path);
    if (!CloseHandle(h) && !err) err = sysError("close", path, GetLastError());
    return err;
}

Result<std::string> readFile(const std::string& path) {
    Result<std::string> r;
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

static bool isSep(char c) { return c == '\\' || c == '/'; }

Error makeDirs(const std::string& path, int mode) {
    if (path.empty()) return Error("mkdir: empty path");
    DWORD attrs = GetFileAttributesW(widen(path).c_str());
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
    if (!CreateDirectoryW(widen(path).c_str(), nullptr)) {
        DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS) return sysError("mkdir", path, code);
    }
    return Error();
}

Error renameFile(const std::string& from, const std::string& to) {
    if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return sysError("rename", from + " to " + to, GetLastError());
    return Error();
}

// Without MOVEFILE_REPLACE_EXISTING, which MoveFileEx does not take for a
// folder.
Error renameFolder(const std::string& from, const std::string& to) {
    if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), 0))
        return sysError("rename", from + " to " + to, GetLastError());
    return Error();
}

bool pathExists(const std::string& path) {
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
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
    if (n == 0 || n >= 32768) return tempDir();
    std::string dir = narrow(std::wstring(buf, n));
    while (dir.size() > 3 && isSep(dir.back())) dir.pop_back();
    return dir;
}

Result<std::vector<DirEntry>> listDir(const std::string& path) {
    Result<std::vector<DirEntry>> r;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(widen(path + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        r.err = sysError("list", path, GetLastError());
        return r;
    }
    do {
        std::string name = narrow(fd.cFileName);
        if (name == "." || name == "..") continue;
        bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        uint64_t size = dir ? 0 : (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        r.value.push_back({name, dir, size});
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return r;
}

// A read-only file or folder cannot be removed until the attribute goes.
static bool removeEntry(const std::wstring& path, DWORD attrs) {
    bool dir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (dir ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())) return true;
    if (!(attrs & FILE_ATTRIBUTE_READONLY) || GetLastError() != ERROR_ACCESS_DENIED) return false;
    SetFileAttributesW(path.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
    return dir ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
}

static bool missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

Error removeFile(const std::string& path) {
    if (!DeleteFileW(widen(path).c_str()) && !missing(GetLastError()))
        return sysError("remove", path, GetLastError());
    return Error();
}

Error removeTree(const std::string& path) {
    std::wstring wide = widen(path);
    DWORD attrs = GetFileAttributesW(wide.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        return missing(code) ? Error() : sysError("remove", path, code);
    }
    // A junction or a folder link is a folder with a reparse point: only the
    // link goes, what it points to stays.
    bool walk = (attrs & FILE_ATTRIBUTE_DIRECTORY) && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT);
    if (walk) {
        Result<std::vector<DirEntry>> entries = listDir(path);
        if (entries.err) return entries.err;
        Error err;
        for (const DirEntry& e : entries.value)
            if (Error inner = removeTree(path + "\\" + e.name); inner && !err) err = inner;
        if (err) return err;
    }
    if (!removeEntry(wide, attrs) && !missing(GetLastError())) return sysError("remove", path, GetLastError());
    return Error();
}

Result<std::string> selfExePath() {
    Result<std::string> r;
    std::wstring buf(512, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            r.err = sysError("GetModuleFileName", "", GetLastError());
            return r;
        }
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
    HANDLE h = CreateFileW(widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return sysError("open", path, GetLastError());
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
    std::lock_guard<std::mutex> lock(mu_);
    if (handle_ == kNoHandle) return Error("write " + path_ + ": file not open");
    return writeAll(reinterpret_cast<HANDLE>(handle_), bytes, path_);
}

Error OutFile::sync() {
    std::lock_guard<std::mutex> lock(mu_);
    if (handle_ == kNoHandle) return Error("sync " + path_ + ": file not open");
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) return sysError("sync", path_, GetLastError());
    return Error();
}

Error OutFile::close() {
    std::lock_guard<std::mutex> lock(mu_);
    if (handle_ == kNoHandle) return Error();
    BOOL ok = CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoHandle;
    if (!ok) return sysError("close", path_, GetLastError());
    return Error();
}
