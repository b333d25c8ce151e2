// Windows DLLs that are not part of the executable's import table, loaded at
// run time from the Windows system folder only.
//
// Operators start the tool from their Downloads folder. For a DLL that is not
// one of the system's KnownDLLs, Windows would search the executable's own
// folder first, so a file planted there under the same name would run inside
// the flasher. Loading with LOAD_LIBRARY_SEARCH_SYSTEM32 never looks anywhere
// but the system folder. The import table itself names KnownDLLs only.
//
// Libraries and functions are bound on first use and stay bound for the run;
// the objects can be constant-initialised globals, which load nothing until
// called. Binding is safe from several threads: a race on the first call loads
// the same module twice, which the loader's reference count absorbs.
#pragma once

#include "common/error.h"

#ifdef _WIN32

#include <atomic>

class SystemLibrary {
public:
    explicit constexpr SystemLibrary(const wchar_t* fileName) : fileName_(fileName) {}
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // The module handle (an HMODULE), loading the library on the first call.
    // Error: "cannot load winhttp.dll from the system folder: <reason>".
    Result<void*> module();
    // The address of an exported function, looked up by name on every call.
    // Error: "cannot find WinHttpOpen in winhttp.dll: <reason>".
    Result<void*> function(const char* name);

    const wchar_t* fileName() const { return fileName_; }

private:
    const wchar_t* fileName_;
    std::atomic<void*> module_{nullptr};
};

// One function of a SystemLibrary, looked up on its first call and kept.
class SystemFunction {
public:
    constexpr SystemFunction(SystemLibrary& library, const char* name) : library_(library), name_(name) {}
    SystemFunction(const SystemFunction&) = delete;
    SystemFunction& operator=(const SystemFunction&) = delete;

    Result<void*> address();
    // The address as a typed function pointer, F such as decltype(&WinHttpOpen).
    template <class F>
    Result<F> as() {
        Result<void*> a = address();
        return Result<F>{reinterpret_cast<F>(a.value), a.err};
    }

    const char* name() const { return name_; }
    SystemLibrary& library() const { return library_; }

private:
    SystemLibrary& library_;
    const char* name_;
    std::atomic<void*> address_{nullptr};
};

// Fills one slot of a table of function pointers: looks name up in library
// and stores it as the slot's type. Once err holds an error it does nothing,
// so a whole table is bound with one check at the end, and err names the
// first function that could not be had.
template <class F>
void bindFunction(SystemLibrary& library, const char* name, F& slot, Error& err) {
    if (err) return;
    Result<void*> f = library.function(name);
    err = f.err;
    slot = reinterpret_cast<F>(f.value);
}

#endif

// Restricts every later DLL search of the process to the system folder; on
// Windows the system libraries' own delayed loads included (not under Wine,
// see http_win.cpp). Called first thing in main; nothing to do on other
// systems.
#ifdef _WIN32
Error restrictDllSearchToSystemFolder();
#else
inline Error restrictDllSearchToSystemFolder() { return Error(); }
#endif
