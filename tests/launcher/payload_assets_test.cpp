// The pictures the payload carries, and (under Windows) the application icon
// group of the built executable.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/win_text.h"
#include "support/source_path.h"
#endif

#include "launcher/payload.h"

namespace {

const int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
const std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

uint32_t le16(std::string_view b, size_t at) {
    return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
uint32_t be32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}

struct IconImage {
    int width = 0;  // from the directory; 0 there means 256
    int height = 0;
    int bitCount = 0;
    std::string_view bytes;
};

// The images of an ICO file, from its directory. Fails the test and returns
// what it could read on a malformed file.
std::vector<IconImage> readIco(std::string_view ico) {
    std::vector<IconImage> out;
    EXPECT_GE(ico.size(), 6u);
    if (ico.size() < 6) return out;
    EXPECT_EQ(le16(ico, 0), 0u) << "reserved";
    EXPECT_EQ(le16(ico, 2), 1u) << "type: 1 is an icon";
    size_t count = le16(ico, 4);
    for (size_t i = 0; i < count; ++i) {
        size_t at = 6 + 16 * i;
        EXPECT_LE(at + 16, ico.size()) << "directory entry " << i;
        if (at + 16 > ico.size()) break;
        IconImage img;
        img.width = uint8_t(ico[at]) ? uint8_t(ico[at]) : 256;
        img.height = uint8_t(ico[at + 1]) ? uint8_t(ico[at + 1]) : 256;
        img.bitCount = int(le16(ico, at + 6));
        uint32_t size = le32(ico, at + 8), offset = le32(ico, at + 12);
        EXPECT_LE(uint64_t(offset) + size, ico.size()) << "image " << i;
        if (uint64_t(offset) + size > ico.size()) break;
        img.bytes = ico.substr(offset, size);
        out.push_back(img);
    }
    return out;
}

struct PngHeader {
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = -1;
};

PngHeader readPngHeader(std::string_view png) {
    PngHeader h;
    EXPECT_GE(png.size(), 33u);
    if (png.size() < 33) return h;
    EXPECT_EQ(png.substr(0, 8), kPngSignature);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    h.width = be32(png, 16);
    h.height = be32(png, 20);
    h.bitDepth = uint8_t(png[24]);
    h.colourType = uint8_t(png[25]);
    return h;
}

std::string_view asset(const std::string& name) {
    Result<std::string_view> r = payload.readFile(std::string(kPayloadRoot) + "/assets/" + name);
    EXPECT_FALSE(r.err) << r.err.text();
    return r.value;
}

// Seven 32-bit images, 16 to 256 px, each a PNG of 8-bit RGBA (colour
// type 6) whose own size matches its directory entry.
void expectSevenPngIcons(const std::vector<IconImage>& images) {
    ASSERT_EQ(images.size(), std::size(kIconSizes));
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        EXPECT_EQ(images[i].width, kIconSizes[i]);
        EXPECT_EQ(images[i].height, kIconSizes[i]);
        EXPECT_EQ(images[i].bitCount, 32);
        PngHeader png = readPngHeader(images[i].bytes);
        EXPECT_EQ(png.width, uint32_t(kIconSizes[i]));
        EXPECT_EQ(png.height, uint32_t(kIconSizes[i]));
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.colourType, 6);
    }
}

}  // namespace

TEST(PayloadAssets, FaviconHoldsSevenPngImages) { expectSevenPngIcons(readIco(asset("favicon.ico"))); }

TEST(PayloadAssets, KorvaIconIsTheFavicon) {
    EXPECT_FALSE(asset("korva.ico").empty());
    EXPECT_TRUE(asset("korva.ico") == asset("favicon.ico"));
}

TEST(PayloadAssets, LogoIsAPalettePng) {
    PngHeader png = readPngHeader(asset("korva-logo.png"));
    EXPECT_EQ(png.width, 899u);
    EXPECT_EQ(png.height, 882u);
    EXPECT_EQ(png.colourType, 3);  // indexed colour
}

#ifdef _WIN32
// The executable's icon group, read the way the shell reads it: the group
// directory from RT_GROUP_ICON, each image from RT_ICON by its id. Its
// images must be favicon.ico's, in the same order.
TEST(AppIcon, GroupHoldsTheFaviconImages) {
    // The wide forms of RT_ICON, RT_GROUP_ICON and RT_VERSION.
    const LPCWSTR rtIcon = MAKEINTRESOURCEW(3), rtGroupIcon = MAKEINTRESOURCEW(14), rtVersion = MAKEINTRESOURCEW(16);
    const std::string exe = appExePath();
    HMODULE mod = LoadLibraryExW(widen(exe).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(mod, nullptr) << exe << ": " << windowsErrorText(GetLastError());

    auto resourceBytes = [&](LPCWSTR name, LPCWSTR type) -> std::string_view {
        HRSRC res = FindResourceW(mod, name, type);
        if (!res) return {};
        HGLOBAL data = LoadResource(mod, res);
        if (!data) return {};
        return std::string_view(static_cast<const char*>(LockResource(data)), SizeofResource(mod, res));
    };

    auto namesOf = [&](LPCWSTR type) {
        std::vector<std::wstring> names;
        EnumResourceNamesW(
            mod, type,
            [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
                auto* list = reinterpret_cast<std::vector<std::wstring>*>(param);
                list->push_back(IS_INTRESOURCE(name) ? L"#" + std::to_wstring(uintptr_t(name)) : name);
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&names));
        return names;
    };
    std::vector<std::wstring> groups = namesOf(rtGroupIcon);
    EXPECT_EQ(groups, std::vector<std::wstring>{L"#1"});

    // GRPICONDIR: reserved, type, count; then 14-byte entries that end with
    // the RT_ICON id instead of a file offset.
    std::string_view group = resourceBytes(MAKEINTRESOURCEW(1), rtGroupIcon);
    ASSERT_GE(group.size(), 6u);
    EXPECT_EQ(le16(group, 2), 1u);
    size_t count = le16(group, 4);
    ASSERT_EQ(group.size(), 6 + 14 * count);
    std::vector<IconImage> images;
    for (size_t i = 0; i < count; ++i) {
        size_t at = 6 + 14 * i;
        IconImage img;
        img.width = uint8_t(group[at]) ? uint8_t(group[at]) : 256;
        img.height = uint8_t(group[at + 1]) ? uint8_t(group[at + 1]) : 256;
        img.bitCount = int(le16(group, at + 6));
        img.bytes = resourceBytes(MAKEINTRESOURCEW(le16(group, at + 12)), rtIcon);
        EXPECT_EQ(img.bytes.size(), le32(group, at + 8)) << "image " << i;
        images.push_back(img);
    }
    expectSevenPngIcons(images);

    std::vector<IconImage> favicon = readIco(asset("favicon.ico"));
    ASSERT_EQ(favicon.size(), images.size());
    for (size_t i = 0; i < images.size(); ++i)
        EXPECT_TRUE(images[i].bytes == favicon[i].bytes) << "image " << i << " differs from favicon.ico";

    // And no version resource.
    EXPECT_TRUE(namesOf(rtVersion).empty());
    FreeLibrary(mod);
}
#endif
