#include "platform/user_folders.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "common/path.h"
#include "platform/fs.h"
#include "platform/system_library.h"
#include "platform/win_text.h"

namespace {

SystemLibrary advapi32Dll(L"advapi32.dll");

struct Advapi {
    decltype(&::OpenProcessToken) OpenProcessToken;
    decltype(&::GetTokenInformation) GetTokenInformation;
    decltype(&::ConvertSidToStringSidW) ConvertSidToStringSidW;
    decltype(&::ConvertStringSecurityDescriptorToSecurityDescriptorW) ConvertStringSecurityDescriptorToSecurityDescriptorW;
    decltype(&::GetNamedSecurityInfoW) GetNamedSecurityInfoW;
    decltype(&::EqualSid) EqualSid;
};

Result<Advapi> bindAdvapi() {
    Result<Advapi> r;
    Advapi& a = r.value;
    bindFunction(advapi32Dll, "OpenProcessToken", a.OpenProcessToken, r.err);
    bindFunction(advapi32Dll, "GetTokenInformation", a.GetTokenInformation, r.err);
    bindFunction(advapi32Dll, "ConvertSidToStringSidW", a.ConvertSidToStringSidW, r.err);
    bindFunction(advapi32Dll, "ConvertStringSecurityDescriptorToSecurityDescriptorW",
                 a.ConvertStringSecurityDescriptorToSecurityDescriptorW, r.err);
    bindFunction(advapi32Dll, "GetNamedSecurityInfoW", a.GetNamedSecurityInfoW, r.err);
    bindFunction(advapi32Dll, "EqualSid", a.EqualSid, r.err);
    return r;
}

// One piece of the process token: TokenUser or TokenOwner, whose first
// member is the SID.
std::vector<unsigned char> tokenPart(const Advapi& api, TOKEN_INFORMATION_CLASS what) {
    HANDLE token = nullptr;
    std::vector<unsigned char> buf;
    if (!api.OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return buf;
    DWORD size = 0;
    api.GetTokenInformation(token, what, nullptr, 0, &size);
    buf.resize(size);
    if (size == 0 || !api.GetTokenInformation(token, what, buf.data(), size, &size)) buf.clear();
    CloseHandle(token);
    return buf;
}

PSID sidOf(std::vector<unsigned char>& part) {
    return part.empty() ? nullptr : *reinterpret_cast<PSID*>(part.data());
}

}  // namespace

std::string programDataDir() {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetEnvironmentVariableW(L"ProgramData", buf, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return "";
    return narrow(std::wstring(buf, n));
}

std::string shortPathName(const std::string& path) {
    const std::wstring wide = widen(path);
    DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (n == 0) return "";
    std::wstring out(n, L'\0');
    n = GetShortPathNameW(wide.c_str(), out.data(), n);
    if (n == 0 || n >= out.size()) return "";
    out.resize(n);
    return narrow(out);
}

Error makePrivateDir(const std::string& path) {
    if (Error err = makeDirs(parentPath(path), 0755)) return err;
    Result<Advapi> bound = bindAdvapi();
    if (bound.err) return Error::wrap("make " + path + " private: ", bound.err);
    const Advapi& api = bound.value;
    std::vector<unsigned char> user = tokenPart(api, TokenUser);
    std::vector<unsigned char> owner = tokenPart(api, TokenOwner);
    PSID me = sidOf(user);
    if (!me) return Error("make " + path + " private: this user's SID cannot be read");

    wchar_t* sidText = nullptr;
    if (!api.ConvertSidToStringSidW(me, &sidText)) return Error("make " + path + " private: " + windowsErrorText(GetLastError()));
    // Protected (nothing inherited from the shared folder above), full
    // control for SYSTEM, the administrators and this user, for the folder
    // and everything made in it.
    const std::wstring sddl =
        std::wstring(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;") + sidText + L")";
    LocalFree(sidText);
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!api.ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return Error("make " + path + " private: " + windowsErrorText(GetLastError()));
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    const std::wstring wide = widen(path);
    const BOOL made = CreateDirectoryW(wide.c_str(), &sa);
    const DWORD code = made ? 0 : GetLastError();
    LocalFree(sd);
    if (made) return Error();
    if (code != ERROR_ALREADY_EXISTS) return Error("mkdir " + path + ": " + windowsErrorText(code));

    // There already: only a folder this user (or this user's default owner,
    // the administrators for an elevated run) owns is taken.
    DWORD attrs = GetFileAttributesW(wide.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT))
        return Error(path + " is not a folder");
    PSID folderOwner = nullptr;
    PSECURITY_DESCRIPTOR got = nullptr;
    DWORD rc = api.GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &folderOwner,
                                         nullptr, nullptr, nullptr, &got);
    if (rc != ERROR_SUCCESS) return Error("read the owner of " + path + ": " + windowsErrorText(rc));
    const PSID defaultOwner = sidOf(owner);
    const bool mine = folderOwner && (api.EqualSid(folderOwner, me) || (defaultOwner && api.EqualSid(folderOwner, defaultOwner)));
    LocalFree(got);
    if (!mine) return Error(path + " belongs to another user");
    return Error();
}
