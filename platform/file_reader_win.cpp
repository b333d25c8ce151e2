#include "platform/file_reader.h"

#include <windows.h>

#include "platform/win_path.h"
#include "platform/win_text.h"

static Error sysError(const char* op, const std::string& path, DWORD code) {
    return Error(std::string(op) + " " + path + ": " + windowsErrorText(code));
}

FileReader::~FileReader() { close(); }

Error FileReader::open(const std::string& path) {
    close();
    path_ = path;
    HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return sysError("open", path, GetLastError());
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        DWORD code = GetLastError();
        CloseHandle(h);
        return sysError("stat", path, code);
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    size_ = static_cast<uint64_t>(size.QuadPart);
    return Error();
}

Result<size_t> FileReader::readAt(uint64_t offset, char* buf, size_t n) {
    Result<size_t> r;
    if (handle_ == kNoHandle) {
        r.err = Error("read " + path_ + ": file not open");
        return r;
    }
    // The offset travels in two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // ReadFile takes a 32-bit count, so a larger request is cut to 1 GiB and the caller gets a
    // short read.
    DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buf, chunk, &got, &at)) {
        DWORD code = GetLastError();
        // With an offset given, reading at the end fails with this code; it is passed on as 0
        // bytes without an error.
        if (code != ERROR_HANDLE_EOF) r.err = sysError("read", path_, code);
        return r;
    }
    r.value = got;
    return r;
}

void FileReader::close() {
    if (handle_ == kNoHandle) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoHandle;
}
