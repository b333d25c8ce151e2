#include "platform/shared_file.h"

#include <windows.h>

#include "platform/win_path.h"
#include "platform/win_text.h"

static Error sysError(const char* op, const std::string& path, DWORD code) {
    return Error(std::string(op) + " " + path + ": " + windowsErrorText(code));
}

static bool isLockedCode(DWORD code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION; }

static FileWrite failed(const char* op, const std::string& path, DWORD code) {
    return FileWrite{sysError(op, path, code), isLockedCode(code)};
}

// The bytes at the file pointer in one write call (these files are small:
// a status, a record's rows); a write cut short is a failure.
static FileWrite writeOnce(HANDLE h, std::string_view bytes, const std::string& path) {
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return failed("write", path, GetLastError());
    if (written != bytes.size()) return FileWrite{Error("write " + path + ": the disk is full"), false};
    return FileWrite{};
}

FileWrite appendWhole(const std::string& path, std::string_view head, std::string_view bytes, int) {
    // Write access rather than append-only, so that a write that fails
    // halfway can be cut back off; the writers of these files take turns
    // (the workspace lock), so the end found is the end written at.
    HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed("open", path, GetLastError());
    LARGE_INTEGER size{}, zero{};
    if (!GetFileSizeEx(h, &size) || !SetFilePointerEx(h, zero, nullptr, FILE_END)) {
        FileWrite w = failed("open", path, GetLastError());
        CloseHandle(h);
        return w;
    }
    std::string all;
    if (size.QuadPart == 0) all.append(head);
    all.append(bytes);
    FileWrite w = writeOnce(h, all, path);
    if (w.err && (!SetFilePointerEx(h, size, nullptr, FILE_BEGIN) || !SetEndOfFile(h)))
        w.err = Error(w.err.text() + " (and the part written stays)");
    CloseHandle(h);
    return w;
}

FileWrite replaceWhole(const std::string& path, std::string_view bytes, int) {
    HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed("open", path, GetLastError());
    FileWrite w = writeOnce(h, bytes, path);
    if (!CloseHandle(h) && !w.err) w = failed("close", path, GetLastError());
    return w;
}
