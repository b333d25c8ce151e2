// Whether an index lists a release, on index texts in the shapes the real
// indexes have.
#include <gtest/gtest.h>

#include <string>

#include "catalog.h"
#include "engine/toolchain/package_index.h"
#include "engine/toolchain/toolset.h"

TEST(IndexLists, FindsThePlatformInItsPackageAndTheLibraryByNameAndVersion) {
    // A platform is looked for inside the package of its name, so the same architecture and
    // version under "m5stack" do not count.
    const PinnedRelease esp32{"package_esp32_index.json", "esp32", "esp32", "3.3.0"};
    // The second field is empty for a library, as libraries stand in a list of their own without a
    // package around them.
    const PinnedRelease ethernet{"library_index.json", "", "Ethernet", "2.0.2"};
    // The version has to belong to the entry itself: a 3.3.0 inside the nested "help" object does
    // not make a 3.0.7 platform match. A text that breaks off after a complete matching entry
    // still counts, so the search does not depend on the end of the document.
    const struct {
        const char* name;
        std::string text;
        bool esp32, ethernet;
    } cases[] = {
        {"the platform", R"({"packages":[{"name":"esp32","platforms":[{"name":"esp32","architecture":"esp32","version":"3.3.0"}]}]})", true, false},
        {"the package's name after its platforms",
         R"({"packages":[{"platforms":[{"version":"3.3.0","architecture":"esp32"}],"tools":[],"name":"esp32"}]})", true, false},
        {"another version only", R"({"packages":[{"name":"esp32","platforms":[{"architecture":"esp32","version":"3.0.7"}]}]})", false, false},
        {"another package", R"({"packages":[{"name":"m5stack","platforms":[{"architecture":"esp32","version":"3.3.0"}]}]})", false, false},
        {"a tool of that version", R"({"packages":[{"name":"esp32","platforms":[],"tools":[{"name":"esp32","version":"3.3.0"}]}]})", false, false},
        {"the version only in a field of its own",
         R"({"packages":[{"name":"esp32","platforms":[{"architecture":"esp32","version":"3.0.7","help":{"version":"3.3.0"}}]}]})", false, false},
        {"the library", R"({"libraries":[{"name":"Ethernet","version":"2.0.1"},{"name":"Ethernet","version":"2.0.2"}]})", false, true},
        {"a library of another name", R"({"libraries":[{"name":"Ethernet2","version":"2.0.2"}]})", false, false},
        {"not JSON", "# an older index\n", false, false},
        {"cut short after the release", R"({"libraries":[{"name":"Ethernet","version":"2.0.2"},{"name":)", false, true},
        {"empty", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both releases are asked of each text, so a text that lists one also shows that it is not
        // taken for the other.
        EXPECT_EQ(indexLists(c.text, esp32), c.esp32);
        EXPECT_EQ(indexLists(c.text, ethernet), c.ethernet);
    }
}

TEST(IndexLists, ThePinnedReleasesInTheIndexesAsTheyAreOnline) {
    for (const PinnedRelease& r : pinnedReleases()) {
        SCOPED_TRACE(r.text());
        EXPECT_TRUE(indexLists(fakeIndexText(r.indexFile), r));
        // The name is ignored and the version is compared with those of all pinned releases. What
        // remains is an index of the same shape without the release, which has to be refused.
        auto without = [](const std::string&, const std::string& v) {
            for (const PinnedRelease& p : pinnedReleases())
                if (p.version == v) return false;
            return true;
        };
        EXPECT_FALSE(indexLists(fakeIndexText(r.indexFile, without), r));
    }
}
