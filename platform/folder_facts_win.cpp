#include "platform/folder_facts.h"

#include <windows.h>

#include "common/path.h"
#include "platform/fs.h"
#include "platform/system_library.h"
#include "platform/win_path.h"
#include "platform/win_text.h"

namespace {

// The shell, for the known folders; loaded only when a folder refused the
// program, as its load is heavy.
SystemLibrary shell32Dll(L"shell32.dll");
SystemLibrary ole32Dll(L"ole32.dll");
SystemFunction knownFolderPath(shell32Dll, "SHGetKnownFolderPath");
SystemFunction taskMemFree(ole32Dll, "CoTaskMemFree");

constexpr GUID kFolderDesktop = {0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
constexpr GUID kFolderDocuments = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};

WriteProbe refused(const std::string& op, const std::string& path, DWORD code) {
    WriteProbe probe;
    probe.accessDenied = code == ERROR_ACCESS_DENIED;
    probe.error = op + " " + path + ": " + windowsErrorText(code);
    return probe;
}

}  // namespace

WriteProbe probeWritable(const std::string& dir) {
    const std::wstring sysDir = systemPath(dir);
    if (GetFileAttributesW(sysDir.c_str()) == INVALID_FILE_ATTRIBUTES) {
        (void)makeDirs(parentPath(dir), 0755);
        if (!CreateDirectoryW(sysDir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return refused("mkdir", dir, GetLastError());
    }
    const std::string path = joinPath({dir, ".write-test-" + std::to_string(GetCurrentProcessId())});
    HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return refused("open", path, GetLastError());
    DWORD written = 0;
    const BOOL wrote = WriteFile(h, "x", 1, &written, nullptr);
    const DWORD code = GetLastError();
    CloseHandle(h);  // deletes it
    if (!wrote) return refused("write", path, code);
    WriteProbe probe;
    probe.writable = true;
    return probe;
}

std::string temporaryFolder() {
    wchar_t given[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 1, given);
    if (n == 0 || n > MAX_PATH + 1) return "";
    // %TEMP% often holds the short 8.3 form (C:\Users\JRGEN~1\...), the
    // executable's path the long one.
    std::wstring full(32768, L'\0');
    DWORD m = GetLongPathNameW(given, full.data(), static_cast<DWORD>(full.size()));
    std::string dir = narrow(m > 0 && m < full.size() ? full.substr(0, m) : std::wstring(given, n));
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

bool onNetworkDrive(const std::string& path) {
    if (path.size() < 2 || path[1] != ':') return false;
    const wchar_t root[] = {static_cast<wchar_t>(path[0]), L':', L'\\', 0};
    return GetDriveTypeW(root) == DRIVE_REMOTE;
}

std::vector<std::string> guardedUserFolders() {
    using GetPath = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);
    using Free = void(WINAPI*)(LPVOID);
    Result<GetPath> get = knownFolderPath.as<GetPath>();
    Result<Free> free = taskMemFree.as<Free>();
    std::vector<std::string> out;
    if (get.err || free.err) return out;
    for (const GUID& id : {kFolderDesktop, kFolderDocuments}) {
        PWSTR path = nullptr;
        if (SUCCEEDED(get.value(id, 0, nullptr, &path)) && path) out.push_back(narrow(path));
        if (path) free.value(path);
    }
    return out;
}

std::vector<std::string> oneDriveFolders() {
    std::vector<std::string> out;
    for (const wchar_t* name : {L"OneDrive", L"OneDriveCommercial", L"OneDriveConsumer"}) {
        wchar_t value[32768];
        DWORD n = GetEnvironmentVariableW(name, value, 32768);
        if (n > 0 && n < 32768) out.push_back(narrow(std::wstring(value, n)));
    }
    return out;
}
