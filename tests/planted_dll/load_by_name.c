/* Loads each DLL named on its command line by name alone, with the default
 * search order, the way a program that is not careful would. Beside the
 * planted DLLs it shows that they and the test's loader settings work: its
 * loads must leave their markers. Exit code: how many loads failed. */
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    int failed = 0;
    for (int i = 1; i < argc; ++i)
        if (!LoadLibraryW(argv[i])) ++failed;
    return failed;
}
