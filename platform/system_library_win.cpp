/*
 * Loads system DLLs and resolves their functions on demand. SystemFunction::address() goes through
 * SystemLibrary::function(), which goes through module(); the module handle and the function
 * address are each cached in an atomic, where null means not bound yet. The library is not freed
 * here, so cached addresses stay usable.
 */
#include "platform/system_library.h"

#include <windows.h>

#include "platform/win_text.h"

Result<void*> SystemLibrary::module() {
    Result<void*> r;
    r.value = module_.load(std::memory_order_acquire);
    if (r.value) return r;
    HMODULE h = LoadLibraryExW(fileName_, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!h) {
        // The code is fetched before narrow() runs, since that makes Windows calls which may
        // change the last error.
        DWORD code = GetLastError();
        r.err = Error("cannot load " + narrow(fileName_) + " from the system folder: " + windowsErrorText(code));
        return r;
    }
    module_.store(h, std::memory_order_release);
    r.value = h;
    return r;
}

Result<void*> SystemLibrary::function(const char* name) {
    Result<void*> r;
    Result<void*> m = module();
    if ((r.err = m.err)) return r;
    FARPROC p = GetProcAddress(static_cast<HMODULE>(m.value), name);
    if (!p) {
        DWORD code = GetLastError();
        r.err = Error(std::string("cannot find ") + name + " in " + narrow(fileName_) + ": " +
                      windowsErrorText(code));
        return r;
    }
    r.value = reinterpret_cast<void*>(p);
    return r;
}

Result<void*> SystemFunction::address() {
    Result<void*> r;
    r.value = address_.load(std::memory_order_acquire);
    if (r.value) return r;
    r = library_.function(name_);
    // Only a success is stored, so a failed lookup is tried again on the next call.
    if (!r.err) address_.store(r.value, std::memory_order_release);
    return r;
}

Error restrictDllSearchToSystemFolder() {
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return Error("SetDefaultDllDirectories: " + windowsErrorText(GetLastError()));
    return Error();
}
