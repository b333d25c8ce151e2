// The built Windows executable as it ships: what it asks the system to load
// before its first instruction runs, and that it carries no debug
// information. Only the product is checked; test programs may import what
// they like.
#include <gtest/gtest.h>

#ifdef _WIN32

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "platform/fs.h"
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
    Result<PeFile> pe = readPeFile(hostPath(TALLY_APP_EXE));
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

TEST(ShippedExecutable, KeepsItsSymbolsInASeparateFile) {
    Result<PeFile> exe = readPeFile(hostPath(TALLY_APP_EXE));
    ASSERT_FALSE(exe.err) << exe.err.text();
    for (const std::string& s : exe.value.sections) EXPECT_NE(s.rfind(".debug", 0), 0u) << s;
    EXPECT_NE(std::find(exe.value.sections.begin(), exe.value.sections.end(), ".gnu_debuglink"),
              exe.value.sections.end());

    Result<PeFile> symbols = readPeFile(hostPath(TALLY_APP_EXE ".debug"));
    ASSERT_FALSE(symbols.err) << symbols.err.text();
    EXPECT_NE(std::find(symbols.value.sections.begin(), symbols.value.sections.end(), ".debug_info"),
              symbols.value.sections.end());
}

}  // namespace

#endif
