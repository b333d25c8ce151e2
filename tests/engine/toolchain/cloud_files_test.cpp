#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/toolchain/cloud_files.h"

TEST(IsOnlineOnly, TheRecallAndOfflineAttributesSayTheContentIsElsewhere) {
    struct Case {
        uint32_t attributes;
        bool away;
    };
    const Case cases[] = {
        {0x20, false},                     // archive: a file of this PC
        {0x20 | 0x80000, false},           // pinned ("Always keep on this device")
        {0x20 | 0x100000, false},          // unpinned but still here
        {0x20 | 0x200 | 0x400, false},     // sparse, a reparse point: a cloud file fetched, still here
        {0x1000, true},                    // offline
        {0x20 | 0x400000, true},           // recall on data access: online-only in OneDrive
        {0x10 | 0x40000, true},            // a folder recalled on open
        {0x20 | 0x400 | 0x400000, true},
    };
    for (const Case& c : cases) EXPECT_EQ(isOnlineOnly(c.attributes), c.away) << std::hex << c.attributes;
}

TEST(OneDriveFolderOf, TheVariablesFoldersOrAFolderNamedSo) {
    const std::vector<std::string> roots = {"C:\\Users\\op\\OneDrive - Korva Oy", "C:\\Users\\op\\OneDrive"};
    struct Case {
        const char* path;
        std::vector<std::string> roots;
        const char* folder;
    };
    const Case cases[] = {
        {"C:\\Users\\op\\OneDrive - Korva Oy\\Desktop\\Flasher\\kit", roots, "C:\\Users\\op\\OneDrive - Korva Oy"},
        {"c:\\users\\op\\onedrive\\Documents\\kit", roots, "C:\\Users\\op\\OneDrive"},
        {"C:\\Users\\op\\OneDriveTools\\kit", roots, ""},
        {"D:\\Sync\\OneDrive - Contoso\\Flasher\\kit", {}, "D:\\Sync\\OneDrive - Contoso"},
        {"E:\\Backup\\OneDrive\\kit", {}, "E:\\Backup\\OneDrive"},
        {"C:\\Tools\\Flasher\\kit", roots, ""},
        {"C:\\Tools\\OneDrive-Export\\kit", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(oneDriveFolderOf(c.path, c.roots), c.folder) << c.path;
}
