// Libraries and functions bound by name from the system folder: what cannot
// be had is an error value that names it.
#include <gtest/gtest.h>

#ifdef _WIN32

#include <string>

#include "platform/system_library.h"

namespace {

SystemLibrary kernel32(L"kernel32.dll");
SystemLibrary missingLibrary(L"tallybox-no-such-library.dll");
SystemLibrary winhttp(L"winhttp.dll");

// ASSERT_TRUE leaves only this helper when err is empty: the calling test is marked failed but
// goes on with its next line.
void expectMentions(const Error& err, const std::string& part) {
    ASSERT_TRUE(err);
    EXPECT_NE(err.text().find(part), std::string::npos) << err.text();
}

TEST(SystemLibrary, WhatCannotBeFoundIsAnErrorNamingIt) {
    expectMentions(missingLibrary.module().err, "cannot load tallybox-no-such-library.dll from the system folder");
    // Asking a library that cannot be loaded for a function reports the library, since the lookup
    // never gets as far as the name.
    expectMentions(missingLibrary.function("Anything").err, "tallybox-no-such-library.dll");
    expectMentions(kernel32.function("TallyboxNoSuchFunction").err,
                   "cannot find TallyboxNoSuchFunction in kernel32.dll");

    SystemFunction missing(kernel32, "TallyboxNoSuchFunction");
    using GetTickCountFn = unsigned long(__stdcall*)();
    Result<GetTickCountFn> f = missing.as<GetTickCountFn>();
    expectMentions(f.err, "TallyboxNoSuchFunction");
    // The pointer is null beside the error, so a caller can test either one.
    EXPECT_EQ(f.value, nullptr);
}

TEST(SystemLibrary, FunctionsAreBoundByNameFromTheSystemFolder) {
    SystemFunction tick(kernel32, "GetTickCount");
    Result<unsigned long(__stdcall*)()> f = tick.as<unsigned long(__stdcall*)()>();
    ASSERT_FALSE(f.err) << f.err.text();
    EXPECT_GT(f.value(), 0ul);
    Result<void*> open = winhttp.function("WinHttpOpen");
    EXPECT_FALSE(open.err) << open.err.text();
}

TEST(SystemLibrary, ATableStopsAtTheFirstFunctionMissing) {
    struct {
        void (*a)() = nullptr;
        void (*b)() = nullptr;
        void (*c)() = nullptr;
    } table;
    // One err runs through all three calls. The first leaves it empty and binds a; the second sets
    // it; the third finds it set and leaves c null, although kernel32 has GetCurrentProcessId. The
    // error thus names the first function missing, and a table with an error may be partly filled.
    Error err;
    bindFunction(kernel32, "GetTickCount", table.a, err);
    bindFunction(kernel32, "TallyboxNoSuchFunction", table.b, err);
    bindFunction(kernel32, "GetCurrentProcessId", table.c, err);
    expectMentions(err, "TallyboxNoSuchFunction");
    EXPECT_NE(table.a, nullptr);
    EXPECT_EQ(table.c, nullptr);
}

}  // namespace

#endif
