// The built Windows executable as it ships: what it asks the system to load
// before its first instruction runs, its application manifest, and that it
// carries no debug information. Only the product is checked; test programs may import what
// they like.
#include <gtest/gtest.h>

#ifdef _WIN32

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include <windows.h>

#include "platform/fs.h"
#include "platform/win_text.h"
#include "support/pe_file.h"
#include "support/source_path.h"

namespace {

// The KnownDLLs of Windows 10 and 11: these Windows always maps from its
// own folder, whatever lies beside the executable. Any other DLL in the
// import table is looked for in the executable's folder first.
const std::set<std::string> kKnownDlls = {
    "advapi32.dll", "clbcatq.dll", "combase.dll",  "comdlg32.dll", "coml2.dll",    "difxapi.dll",
    "gdi32.dll",    "gdiplus.dll", "imagehlp.dll", "imm32.dll",    "kernel32.dll", "msctf.dll",
    "msvcrt.dll",   "normaliz.dll", "nsi.dll",     "ole32.dll",    "oleaut32.dll", "psapi.dll",
    "rpcrt4.dll",   "sechost.dll", "setupapi.dll", "shcore.dll",   "shell32.dll",  "shlwapi.dll",
    "user32.dll",   "wldap32.dll", "ws2_32.dll",
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(ShippedExecutable, ImportsOnlyKnownDlls) {
    Result<PeFile> pe = readPeFile(appExePath());
    ASSERT_FALSE(pe.err) << pe.err.text();
    std::vector<std::string> dlls = pe.value.imports;
    dlls.insert(dlls.end(), pe.value.delayImports.begin(), pe.value.delayImports.end());
    // The table was found at all.
    EXPECT_NE(std::find_if(dlls.begin(), dlls.end(), [](const std::string& d) { return lower(d) == "kernel32.dll"; }),
              dlls.end());
    for (const std::string& dll : dlls)
        EXPECT_TRUE(kKnownDlls.count(lower(dll)))
            << dll << " is imported but is no KnownDLL: Windows would look for it beside the executable first";
}

TEST(ShippedExecutable, ImportsKernel32AndTheCRuntimeOnly) {
    // Everything else, the window system included, is loaded at run time
    // from the system folder; the manifest's Common Controls come from the
    // side-by-side store.
    Result<PeFile> pe = readPeFile(appExePath());
    ASSERT_FALSE(pe.err) << pe.err.text();
    std::set<std::string> dlls;
    for (const std::string& d : pe.value.imports) dlls.insert(lower(d));
    for (const std::string& d : pe.value.delayImports) dlls.insert(lower(d));
    EXPECT_EQ(dlls, (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
}

// The manifest resource as Windows reads it when it starts the program:
// RT_MANIFEST, id 1, with white space runs folded to one blank.
std::string manifestOf(const std::string& exe) {
    HMODULE image = LoadLibraryExW(widen(exe).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image) return "";
    std::string text;
    if (HRSRC res = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        HGLOBAL data = LoadResource(image, res);
        const char* bytes = static_cast<const char*>(LockResource(data));
        if (bytes) text.assign(bytes, SizeofResource(image, res));
    }
    FreeLibrary(image);
    std::string folded;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (blank && (folded.empty() || folded.back() == ' ')) continue;
        folded += blank ? ' ' : c;
    }
    return folded;
}

TEST(ShippedExecutable, CarriesTheApplicationManifest) {
    std::string manifest = manifestOf(appExePath());
    ASSERT_FALSE(manifest.empty()) << "no RT_MANIFEST resource 1";
    struct Entry {
        const char* what;
        const char* text;
    };
    const Entry entries[] = {
        {"Common Controls 6",
         "<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" "
         "processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>"},
        {"per-monitor DPI awareness v2",
         "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, "
         "PerMonitor</dpiAwareness>"},
        {"older DPI awareness",
         "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>"},
        {"long paths where Windows allows them",
         "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"},
        {"no elevation", "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"},
        {"Windows 7", "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"},
        {"Windows 8", "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"},
        {"Windows 8.1", "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"},
        {"Windows 10 and 11", "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"},
    };
    for (const Entry& e : entries) EXPECT_NE(manifest.find(e.text), std::string::npos) << e.what;
    EXPECT_EQ(manifest.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u);
}

TEST(ShippedExecutable, KeepsItsSymbolsInASeparateFile) {
    Result<PeFile> exe = readPeFile(appExePath());
    ASSERT_FALSE(exe.err) << exe.err.text();
    for (const std::string& s : exe.value.sections) EXPECT_NE(s.rfind(".debug", 0), 0u) << s;
    EXPECT_NE(std::find(exe.value.sections.begin(), exe.value.sections.end(), ".gnu_debuglink"),
              exe.value.sections.end());

    Result<PeFile> symbols = readPeFile(appExePath() + ".debug");
    ASSERT_FALSE(symbols.err) << symbols.err.text();
    EXPECT_NE(std::find(symbols.value.sections.begin(), symbols.value.sections.end(), ".debug_info"),
              symbols.value.sections.end());
}

// The program is carried on sticks and mailed to sites: it stays under
// 2 MiB. What grows it most is the C++ library's locale and stream code,
// which one use of std::filesystem, a string stream or <regex> pulls in
// whole (a map file, -Wl,-Map, shows which object asked for it).
// The C++ library's locale (which the first std::filesystem path made from
// UTF-8 text, a string stream or <regex> pulls in whole), its file streams
// and its filesystem code: about 800 KB that nothing here needs. Each
// leaves texts of its own in the executable.
TEST(ShippedExecutable, CarriesNoneOfTheLibrarysLocaleStreamOrFilesystemCode) {
    Result<std::string> exe = readFile(appExePath());
    ASSERT_FALSE(exe.err) << exe.err.text();
    const char* const marks[] = {
        "locale::_S_normalize_category",  // the classic locale's facets
        "ios_base::_M_grow_words",        // any stream
        "basic_filebuf::",                // file streams
        "filesystem error: ",             // std::filesystem
    };
    for (const char* mark : marks)
        EXPECT_EQ(exe.value.find(mark), std::string::npos)
            << "\"" << mark << "\" is in the executable: a map file (-Wl,-Map) tells which object pulls it in";
}

TEST(ShippedExecutable, StaysUnderTwoMebibytes) {
    Result<std::string> exe = readFile(appExePath());
    ASSERT_FALSE(exe.err) << exe.err.text();
    constexpr size_t kLimit = 2 * 1024 * 1024;
    EXPECT_LT(exe.value.size(), kLimit) << exe.value.size() << " bytes";
}

}  // namespace

#endif
