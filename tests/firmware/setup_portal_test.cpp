// The setup portal: the open access point with its retry, the DNS server,
// the page with its texts, fields, colours and scan options, escaping of
// every outside text, saving with its trimming rules and the restart, and
// the loop in portal mode.
#include "bench.h"

#include <cstring>
#include <functional>
#include <optional>

namespace {

// Compared whole with setupMessage and with the "Reason: " line on the serial console, and
// searched for in the raw page, so it must hold no character that the page escapes.
const std::string kHeldReason = "SETUP pin is held. Reconfigure main vendo WiFi here.";
const std::string kMissingSsid = "SSID is required. Go back and choose or enter the main vendo WiFi SSID.";

#if defined(ESP32)
// Ends in the simulated eFuse MAC: board.cpp starts with 0x0000A4CF12345678, written here as
// twelve hex digits. A test that sets another MAC needs another name.
const std::string kApName = "Korva-Tallybox-A4CF12345678";
#else
// The same with the simulated chip id, whose default 0x00C0FFEE gives the six digits C0FFEE.
const std::string kApName = "Korva-Tallybox-C0FFEE";
#endif

// What a browser makes of an attribute value or text: the entities undone.
std::string htmlUnescape(const std::string& s) {
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    // One pass from left to right, so nothing is undone twice: in "&amp;lt;" the first five
    // characters become '&', then "lt;" is copied as it stands, giving "&lt;" and not '<'. A page
    // that escapes twice therefore still shows up as a wrong text.
    for (size_t i = 0; i < s.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : entities) {
            size_t n = std::strlen(entity);
            if (s.compare(i, n, entity) == 0) {
                out.push_back(c);
                i += n;
                replaced = true;
                break;
            }
        }
        // An '&' that begins none of the listed entities is kept as an ordinary character.
        if (!replaced) out.push_back(s[i++]);
    }
    return out;
}

// One entry of the SSID list. The defaulted comparison lets a test compare the whole list at once,
// including order and repeated names.
struct Option {
    std::string value, text;  // as the browser sees them
    bool selected;
    bool operator==(const Option&) const = default;
};

// GoogleTest finds this by its name and prints options readably when a comparison fails.
void PrintTo(const Option& o, std::ostream* os) {
    *os << "{\"" << o.value << "\", \"" << o.text << "\"" << (o.selected ? ", selected" : "") << "}";
}

// The value of attribute name="..." inside tag, undone as a browser would;
// nullopt when the tag has no such attribute.
std::optional<std::string> attributeOf(const std::string& tag, const std::string& name) {
    // The leading space keeps a longer attribute name that merely ends in this one from matching:
    // looking for value does not find data-value="...".
    std::string key = " " + name + "=\"";
    size_t at = tag.find(key);
    if (at == std::string::npos) return std::nullopt;
    at += key.size();
    // The value ends at the first raw quote, and entities are undone only after the cut. A quote
    // inside a value must thus arrive as &quot;, or the value comes out short and the comparison
    // fails.
    size_t end = tag.find('"', at);
    return htmlUnescape(tag.substr(at, end - at));
}

std::vector<Option> options(const std::string& page) {
    std::vector<Option> out;
    // Each search goes on from the closing tag of the entry before. "</option>" does not itself
    // match "<option", because of the slash, and an entry without a closing tag ends the loop.
    for (size_t at = page.find("<option"); at != std::string::npos; at = page.find("<option", at)) {
        size_t close = page.find('>', at);
        size_t end = page.find("</option>", close);
        std::string tag = page.substr(at, close - at);
        out.push_back({attributeOf(tag, "value").value_or("<none>"), htmlUnescape(page.substr(close + 1, end - close - 1)),
                       tag.find(" selected") != std::string::npos});
        at = end;
    }
    return out;
}

// An attribute of the input named name, as the browser sees it.
std::string inputAttribute(const std::string& page, const std::string& name, const std::string& attribute) {
    // Looks for the name first and then back to the start of its tag, so attributes are found on
    // either side of name. The bracketed results for a missing input or attribute make a failed
    // comparison explain itself.
    size_t named = page.find("name=\"" + name + "\"");
    if (named == std::string::npos) return "<no such input>";
    size_t at = page.rfind("<input", named);
    std::string tag = page.substr(at, page.find('>', named) - at);
    return attributeOf(tag, attribute).value_or("<no such attribute>");
}

// Finds each text after the one before; true when all are there in order.
bool inOrder(const std::string& page, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const auto& t : texts) {
        at = page.find(t, at);
        if (at == std::string::npos) return false;
        // Moves past the text just found, so two expected texts can't share characters, and a text
        // listed twice must appear twice.
        at += t.size();
    }
    return true;
}

// Posts the form; the save restarts the unit, which ends the request with
// fake::Restart. Gives the answer and whether (and when) the unit restarted.
struct Saved {
    web::HttpResponse answer;
    bool restarted = false;
    uint32_t restartedAt = 0;
};
// Returns normally for a refused form as well: then no exception comes, the answer is what
// postForm returned, and restarted stays false.
Saved save(const std::vector<std::pair<std::string, std::string>>& fields) {
    Saved s;
    try {
        s.answer = fake::postForm("/save", fields);
    } catch (const fake::Restart&) {
        // ESP.restart() throws, so postForm never returns its answer. It is fetched from the
        // recorded responses instead, where the last one belongs to this request. The clock still
        // shows the moment of the restart, because nothing has booted the unit again yet.
        s.restarted = true;
        s.restartedAt = fake::now();
        auto answers = fake::takeResponses();
        if (!answers.empty()) s.answer = answers.back();
    }
    return s;
}

// The setup button held at boot opens the portal on every build.
class SetupPortal : public UnitTest {
protected:
    // The line is held from outside the unit, so pinMode reads it low even with a pull-up. Tests
    // that call restart() count on the portal opening again by itself.
    void prepare() override { fake::holdPin(unit::compiledPins().setup, LOW); }

    static std::string page(const std::string& uri = "/") {
        auto r = fake::request(HTTP_GET, uri);
        EXPECT_EQ(r.code, 200) << uri;
        EXPECT_EQ(r.contentType, "text/html") << uri;
        return r.body;
    }
};

TEST_F(SetupPortal, OpensAnOpenAccessPointWithDnsForEveryName) {
    EXPECT_TRUE(setupPortalRunning);
    EXPECT_EQ(setupMessage, kHeldReason.c_str());
    const auto& lines = fake::serialLines();
    // Takes the last four lines, so the portal's messages must end the boot output, while whatever
    // the boot printed earlier doesn't matter.
    std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Setup portal started.", "Connect to WiFi: " + kApName,
                                              "Open: http://10.0.0.1", "Reason: " + kHeldReason}));
    EXPECT_EQ(setupAPName(), kApName.c_str());

    const auto& radio = fake::radioState();
    // An assertion, not an expectation: the next line takes the first element and must not run on
    // an empty list.
    ASSERT_EQ(radio.softAPs.size(), 1u);
    const auto& ap = radio.softAPs[0];
    EXPECT_EQ(ap.ssid, kApName);
    EXPECT_TRUE(ap.open);
    EXPECT_EQ(ap.channel, 6);
    EXPECT_EQ(ap.hidden, 0);
    EXPECT_EQ(ap.maxConnections, 4);
    EXPECT_TRUE(ap.started);
    EXPECT_TRUE(radio.apConfigured);
    EXPECT_EQ(radio.apIP, IPAddress(10, 0, 0, 1));
    EXPECT_EQ(radio.apGateway, IPAddress(10, 0, 0, 1));
    EXPECT_EQ(radio.apMask, IPAddress(255, 255, 255, 0));
    EXPECT_EQ(radio.mode, WIFI_AP);
    EXPECT_GE(radio.disconnects, 1);
    EXPECT_TRUE(radio.powerSavingOff);
    // With the button held, the boot goes straight to the portal and tries neither the stored WiFi
    // nor the LAN.
    EXPECT_TRUE(radio.joins.empty());
    EXPECT_TRUE(fake::ethernetState().attempts.empty());

    const auto& dns = fake::dnsState();
    EXPECT_TRUE(dns.started);
    EXPECT_EQ(dns.port, 53);
    // The wildcard answers any host name with the portal's own address. That is how the
    // connectivity checks of phones, made for other hosts, end up at this web server.
    EXPECT_EQ(dns.domain, "*");
    EXPECT_EQ(dns.ip, IPAddress(10, 0, 0, 1));

    EXPECT_EQ(fake::pinLevel(gpioRelayPin), levelFor(true, kRelayActiveLow));
}

TEST_F(SetupPortal, AccessPointGetsOneRetryOnChannelOne) {
    const std::string retryLine = "Setup AP start failed once, retrying...";
    struct Case {
        // How many access point starts in a row fail, and the outcome expected of each attempt.
        // With 1 the second attempt works; with 2 both fail and there must be no third; with 0
        // there is no retry at all.
        int failures;
        std::vector<bool> started;
    } cases[] = {{1, {false, true}}, {2, {false, false}}, {0, {true}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        // Must be set before restart(), since the portal opens during that boot.
        fake::radio().softAPFailures = c.failures;
        restart();
        const auto& starts = fake::radioState().softAPs;
        ASSERT_EQ(starts.size(), c.started.size());
        for (size_t i = 0; i < starts.size(); i++) {
            EXPECT_EQ(starts[i].started, c.started[i]);
            // The first attempt uses channel 6 and the retry channel 1. Name, openness and client
            // limit must stay the same, so that a phone sees the same network either way.
            EXPECT_EQ(starts[i].channel, i == 0 ? 6 : 1);
            EXPECT_EQ(starts[i].ssid, kApName);
            EXPECT_TRUE(starts[i].open);
            EXPECT_EQ(starts[i].maxConnections, 4);
        }
        if (starts.size() == 2) {
            // Measured from start to start: the retry comes at least 300 ms after the failed
            // attempt.
            EXPECT_GE(starts[1].atMs - starts[0].atMs, 300u);
        }
        EXPECT_EQ(serialCount(retryLine), c.failures > 0 ? 1 : 0);
        // Without an access point the portal still runs, silently.
        EXPECT_TRUE(setupPortalRunning);
        EXPECT_TRUE(serialHasLine("Setup portal started."));
    }
}

TEST_F(SetupPortal, PageHasItsTextsFieldsAndColours) {
    std::string p = page();
    // These are raw page texts, hence the &amp; in the button. Label texts begin at '>' so that
    // the attributes of the label tag don't matter. The reason has to come before the form.
    EXPECT_TRUE(inOrder(p, {"<!DOCTYPE html>", "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">",
                            "<title>Korva Tally Box Setup</title>", "<h1>Korva Tally Box Setup</h1>",
                            "Choose the main vendo WiFi. Leave Admin Pairing blank when New Device Detection is enabled.",
                            kHeldReason, "<form method=\"POST\" action=\"/save\">", ">Main Vendo WiFi SSID</label>",
                            "<select id=\"ssid\" name=\"ssid\">", ">Manual SSID (optional)</label>",
                            "name=\"manual_ssid\"", ">WiFi Password</label>", "name=\"pass\"",
                            ">Admin Pairing (optional fallback)</label>", "name=\"pairing\"",
                            ">Save Setup &amp; Restart</button>", "</form>"}))
        << p;
    EXPECT_EQ(inputAttribute(p, "manual_ssid", "type"), "text");
    EXPECT_EQ(inputAttribute(p, "manual_ssid", "placeholder"), "Use this if SSID is hidden/not listed");
    EXPECT_EQ(inputAttribute(p, "pass", "type"), "password");
    EXPECT_EQ(inputAttribute(p, "pass", "placeholder"), "Blank if open WiFi");
    EXPECT_EQ(inputAttribute(p, "pairing", "type"), "text");
    EXPECT_EQ(inputAttribute(p, "pairing", "placeholder"), "Only if auto-detect fails or is disabled");
    EXPECT_TRUE(p.find("class=\"warn\"") != std::string::npos);
    // Looks for each style somewhere in the page, in no particular order. A value that occurs
    // twice in this list is satisfied by a single occurrence.
    for (const char* style : {"font-family:Arial", "color:#eef", "background:#07111f", "max-width:520px",
                              "background:#101b2d", "border:1px solid #28405f", "border-radius:18px", "box-shadow:",
                              "font-weight:bold", "width:100%", "background:#081323", "border:1px solid #344c6d",
                              "border-radius:12px", "background:#1f8cff", "color:#9fb1c8", "font-size:13px",
                              "color:#ffd479"})
        EXPECT_NE(p.find(style), std::string::npos) << style;
}

TEST_F(SetupPortal, StoredSecretsNeverReachThePage) {
    presetSlot(layout::kSsid, "Vendo-Main");
    presetSlot(layout::kPass, "the-wifi-password");
    presetSlot(layout::kPairing, "the-pairing-key");
    restart();
    std::string p = page();
    // The stored SSID may be shown and is filled in, so a user who changes only the password need
    // not type it again.
    EXPECT_EQ(inputAttribute(p, "manual_ssid", "value"), "Vendo-Main");
    // An empty string means that the input has a value attribute with nothing in it. Without the
    // attribute the helper would return "<no such attribute>" and this would fail.
    EXPECT_EQ(inputAttribute(p, "pass", "value"), "");
    EXPECT_EQ(inputAttribute(p, "pairing", "value"), "");
    // Searches the whole page too, since a secret could also turn up outside the value of its own
    // field.
    EXPECT_EQ(p.find("the-wifi-password"), std::string::npos);
    EXPECT_EQ(p.find("the-pairing-key"), std::string::npos);
}

TEST_F(SetupPortal, PagesShowTheScanOfThePortalStart) {
    // The stored SSID decides which entries are marked as selected below.
    presetSlot(layout::kSsid, "Vendo-Main");
    fake::addWifiNetwork("Vendo-Main", "x").rssi = -48;
    fake::addWifiNetwork("Hidden", "x").hidden = true;
    fake::addWifiNetwork("Shop", "x").rssi = -70;
    fake::addWifiNetwork("Vendo-Main", "x").rssi = -81;  // a second access point of the same network
    restart();
    EXPECT_EQ(fake::radioState().scans, 1) << "one scan as the portal starts";
    EXPECT_FALSE(fake::radioState().lastScanAsync);
    // The scan asks for hidden networks as well, yet the page leaves them out of the list, as the
    // expected options show.
    EXPECT_TRUE(fake::radioState().lastScanShowHidden);
    EXPECT_GE(fake::radioState().scanDeletes, 1);

    uint32_t before = fake::now();
    std::string p = page();
    // The start scan was a blocking one, so a scan made for this page would move the clock. The
    // unchanged scan count below confirms that the kept result was used.
    EXPECT_EQ(fake::now(), before) << "the page waits for no scan";
    // Both access points of one network stay listed, each with its own signal, and both are
    // marked. A browser then takes the last marked one, which posts the same SSID.
    EXPECT_EQ(options(p), (std::vector<Option>{{"", "Select WiFi SSID", false},
                                               {"Vendo-Main", "Vendo-Main (-48 dBm)", true},
                                               {"Shop", "Shop (-70 dBm)", false},
                                               {"Vendo-Main", "Vendo-Main (-81 dBm)", true}}));
    EXPECT_EQ(fake::radioState().scans, 1);

    // 30 s on, a page scans again and shows what it found.
    const std::vector<Option> nothing = {{"", "No WiFi found - use manual SSID below", false}};
    struct Case {
        const char* what;
        std::function<void()> world;
        std::vector<Option> shown;
    } cases[] = {
        {"scan fails", [] { fake::radio().scanFails = true; }, nothing},
        {"nothing in range",
         [] {
             fake::radio().scanFails = false;
             fake::radio().networks.clear();
         },
         nothing},
        {"only a hidden network", [] { fake::addWifiNetwork("Hidden", "x").hidden = true; },
         {{"", "Select WiFi SSID", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.world();
        // At least 30 s have then passed since the last scan, so this one page request must scan
        // exactly once more.
        fake::advanceMillis(30000);
        int scans = fake::radioState().scans;
        EXPECT_EQ(options(page()), c.shown);
        EXPECT_EQ(fake::radioState().scans, scans + 1);
    }
}

// Phones check for a captive portal, again and again, at their own paths:
// they get a redirect to the page at once, never a scan. The page itself
// scans at most every 30 s however often it is asked for.
TEST_F(SetupPortal, CaptiveChecksAreRedirectedAndScansStayRare) {
    // One path carries a query string, which must not keep it from being recognised as a check.
    const char* const checks[] = {"/generate_204", "/gen_204", "/hotspot-detect.html?x=1", "/library/test/success.html",
                                  "/connecttest.txt", "/ncsi.txt", "/redirect", "/canonical.html", "/success.txt"};
    std::vector<uint32_t> scanTimes;
    int scans = fake::radioState().scans;
    const uint32_t start = fake::now();
    // With rescans about 30, 60 and 90 s after the one at the portal start, 95 s hold three of
    // them and end well before a fourth. The unsigned difference stays right even if the clock
    // wraps.
    while (fake::now() - start < 95000) {
        for (const char* path : checks) {
            SCOPED_TRACE(path);
            uint32_t before = fake::now();
            auto r = fake::request(HTTP_GET, path);
            EXPECT_EQ(r.code, 302);
            EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"Location", "http://10.0.0.1/"}}));
            EXPECT_EQ(fake::now(), before) << "no scan for a check";
        }
        page();
        // The page is requested in each round, roughly once a second, but a time is noted only
        // when the scan count has moved.
        if (fake::radioState().scans != scans) {
            scans = fake::radioState().scans;
            scanTimes.push_back(fake::now());
        }
        ASSERT_EQ(unit::runFor(1000), unit::Run::Elapsed);
    }
    ASSERT_EQ(scanTimes.size(), 3u) << "one scan per 30 s, after the one at the start";
    for (size_t i = 1; i < scanTimes.size(); i++) EXPECT_GE(scanTimes[i] - scanTimes[i - 1], 30000u);
}

TEST_F(SetupPortal, EveryOtherPathAndMethodShowsThePage) {
    struct Case {
        HTTPMethod method;
        // GET /save must show the form, as only a POST saves. The pin endpoint's path gets the
        // page too, because that endpoint was not started in this boot.
        const char* uri;
    } cases[] = {{HTTP_GET, "/"}, {HTTP_POST, "/"}, {HTTP_GET, "/save"}, {HTTP_GET, "/index.html?x=1"},
                 {HTTP_POST, "/api/gpio/apply"}};
    for (const auto& c : cases) {
        auto r = fake::request(c.method, c.uri);
        EXPECT_EQ(r.code, 200) << c.uri;
        EXPECT_NE(r.body.find("<h1>Korva Tally Box Setup</h1>"), std::string::npos) << c.uri;
    }
    EXPECT_FALSE(runtimeAPIStarted) << "a portal opened at boot comes without the pin endpoint";
}

TEST_F(SetupPortal, SaveStoresTrimsAndRestartsAfter1200Ms) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> fields;
        // What the flash must hold afterwards, in contrast to the raw form fields above.
        std::string ssid, pass, server, pairing;
    } cases[] = {
        {"typed name wins over the list", {{"ssid", "Shop"}, {"manual_ssid", " Vendo A "}, {"pass", "pw"}, {"pairing", ""}},
         "Vendo A", "pw", layout::kDefaultServer, ""},
        {"list when the typed name is blank", {{"ssid", " Shop "}, {"manual_ssid", "   "}, {"pass", " p w "}, {"pairing", " pk-1 "}},
         "Shop", " p w ", layout::kDefaultServer, "pk-1"},
        {"open network", {{"ssid", "Open"}, {"manual_ssid", ""}, {"pass", ""}, {"pairing", ""}}, "Open", "",
         layout::kDefaultServer, ""},
        {"a hand-made server field", {{"manual_ssid", "Net"}, {"server", " http://10.0.0.7:81/ "}}, "Net", "",
         "http://10.0.0.7:81", ""},
        {"no fields but the name", {{"manual_ssid", "Net"}}, "Net", "", layout::kDefaultServer, ""},
        {"the longest name and password WiFi allows", {{"manual_ssid", std::string(32, 'n')}, {"pass", std::string(64, 'p')}},
         std::string(32, 'n'), std::string(64, 'p'), layout::kDefaultServer, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A server address other than the default, so that the cases without a server field prove
        // that saving puts the default back rather than keeping the old address.
        presetSlot(layout::kServer, "http://10.9.9.9:1234");
        presetSlot(layout::kDeviceKey, "dk-from-main-unit");
        presetSlot(layout::kApiKey, kApiKey);
        // Boots again so that the unit works from the slots just preset, not from what it read
        // earlier.
        restart();
        ASSERT_TRUE(setupPortalRunning);

        std::vector<std::array<uint8_t, fake::kFlashSize>> images;
        // The simulated EEPROM calls this after a commit that changed something. It is set after
        // the boot, so writes made while booting are not counted.
        fake::onFlashWrite([&] { images.push_back(fake::flash()); });
        Saved s = save(c.fields);
        // The hook refers to the local images vector, so it must be gone before this round ends.
        fake::onFlashWrite(nullptr);
        ASSERT_TRUE(s.restarted);
        EXPECT_EQ(images.size(), 1u) << "one flash write: a power cut leaves the old settings or the new ones";
        EXPECT_EQ(s.answer.code, 200);
        EXPECT_EQ(s.answer.contentType, "text/html");
        EXPECT_TRUE(inOrder(s.answer.body, {"<h1>Saved</h1>", "Tally Box will restart and connect to <b>" + c.ssid + "</b>.",
                                            "Then check Admin &gt; Tally Box."}))
            << s.answer.body;
        EXPECT_NE(s.answer.body.find("padding:22px"), std::string::npos);
        // Time from the answer to the restart, which leaves the browser a moment to receive the
        // page.
        EXPECT_EQ(s.restartedAt - s.answer.atMs, 1200u);

        EXPECT_EQ(flashSlot(layout::kSsid), c.ssid);
        EXPECT_EQ(flashSlot(layout::kPass), c.pass);
        EXPECT_EQ(flashSlot(layout::kServer), c.server);
        EXPECT_EQ(flashSlot(layout::kPairing), c.pairing);
        // Saving clears the stored API key but leaves the device key alone.
        EXPECT_EQ(flashSlot(layout::kApiKey), "");
        EXPECT_EQ(flashSlot(layout::kDeviceKey), "dk-from-main-unit");
    }
}

TEST_F(SetupPortal, SaveWithoutAnSsidChangesNothing) {
    for (const auto& fields : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {{"ssid", ""}, {"manual_ssid", ""}, {"pass", "pw"}, {"pairing", "pk"}},
             {{"ssid", "  "}, {"manual_ssid", " \t "}},
             {}}) {
        // Compares the complete flash image, so a change in a slot this test doesn't name is
        // caught too.
        auto flashBefore = fake::flash();
        Saved s = save(fields);
        EXPECT_FALSE(s.restarted);
        EXPECT_EQ(s.answer.code, 400);
        EXPECT_EQ(s.answer.contentType, "text/plain");
        EXPECT_EQ(s.answer.body, kMissingSsid);
        EXPECT_EQ(fake::flash(), flashBefore);
        EXPECT_TRUE(setupPortalRunning);
    }
}

// A name or password WiFi does not allow would be stored and never join:
// refused with a page that says why, nothing stored.
TEST_F(SetupPortal, SaveRefusesANameOrPasswordWiFiDoesNotAllow) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string why;
    } cases[] = {
        {{{"manual_ssid", std::string(33, 'n')}, {"pass", "pw"}},
         "SSID is longer than 32 bytes, which no WiFi network has. Go back and check the main vendo WiFi SSID."},
        {{{"ssid", std::string(33, 'n')}},
         "SSID is longer than 32 bytes, which no WiFi network has. Go back and check the main vendo WiFi SSID."},
        {{{"manual_ssid", "Net"}, {"pass", std::string(65, 'p')}},
         "WiFi password is longer than 64 characters, which WiFi does not allow. Go back and check the password."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto flashBefore = fake::flash();
        Saved s = save(c.fields);
        EXPECT_FALSE(s.restarted);
        EXPECT_EQ(s.answer.code, 400);
        EXPECT_EQ(s.answer.contentType, "text/plain");
        EXPECT_EQ(s.answer.body, c.why);
        EXPECT_EQ(fake::flash(), flashBefore);
        EXPECT_TRUE(setupPortalRunning);
    }
}

TEST_F(SetupPortal, ASecondStartChangesNothing) {
    size_t lines = fake::serialLines().size();
    // The new reason must be ignored as well: the message, the access point count and the serial
    // output all stay as the first start left them.
    startSetupPortal("something else");
    EXPECT_EQ(setupMessage, kHeldReason.c_str());
    EXPECT_EQ(fake::radioState().softAPs.size(), 1u);
    EXPECT_EQ(fake::serialLines().size(), lines);
}

TEST_F(SetupPortal, LoopServesOnlyThePortal) {
    // A known scan length, needed for the lower bound on the passes below.
    fake::radio().scanMs = 100;
    fake::setMillis(10000);
    for (int i = 0; i < 5; i++) {
        fake::advanceMillis(100);
        pulse(gpioCoinPin);
    }
    // Queued rather than called directly, so the answer shows that the loop itself serves web
    // requests in portal mode.
    fake::queueRequest({HTTP_GET, "/", "", "", {}});
    int dns = fake::dnsState().processed;
    size_t lines = fake::serialLines().size();
    ASSERT_EQ(unit::runFor(1000), unit::Run::Elapsed);

    EXPECT_EQ(fake::takeResponses().size(), 1u);
    // 2 ms a pass, plus the one scan of the page request.
    int passes = fake::dnsState().processed - dns;
    // With a scan of 100 ms, 900 ms are left for passes of 2 ms, so 450 less a margin of 5 gives
    // 445. Without a scan there would be 500, and the upper bound allows one more.
    EXPECT_GE(passes, (1000 - static_cast<int>(fake::radio().scanMs)) / 2 - 5);
    EXPECT_LE(passes, 501);
    EXPECT_EQ(pulseQueue, 5) << "pulses wait for the restart";
    EXPECT_TRUE(fake::connectAttempts().empty());
    EXPECT_EQ(fake::serialLines().size(), lines);
    EXPECT_EQ(fake::pinLevel(gpioRelayPin), levelFor(true, kRelayActiveLow));
}

// ---------------------------------------------------------------------------
// Outside texts: a network name with every character that matters to HTML
// ---------------------------------------------------------------------------

const std::string kOddName = "Caf\xc3\xa9 & <Bar> \"Q\" 'A'";

// Boots a normally provisioned unit whose stored SSID is the odd name, so a test can open the
// portal by hand on a unit already in service. "Plain" is there as a second entry that must not be
// marked.
class PortalAfterBoot : public OnlineUnitTest {
protected:
    void prepare() override {
        fake::addWifiNetwork(kOddName, "pass-1234");
        fake::addWifiNetwork("Plain", "pass-1234");
        if (kLanBuild) fake::plugLan();
        provision(kOddName, "pass-1234");
    }
};

TEST_F(PortalAfterBoot, EveryOutsideTextIsEscaped) {
    ASSERT_TRUE(apiKey.length() >= 12);
    startSetupPortal("Reason <script>alert(\"x\")</script> & 'y'");
    std::string p = fake::request(HTTP_GET, "/").body;
    // The single quotes stay as they are. That does no harm in attribute values enclosed in double
    // quotes, where the double quote is the one that must be escaped.
    EXPECT_NE(p.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; 'y'"), std::string::npos);
    EXPECT_EQ(p.find("<script>"), std::string::npos);
    EXPECT_EQ(p.find("<Bar>"), std::string::npos);
    EXPECT_NE(p.find("Caf\xc3\xa9 &amp; &lt;Bar&gt; &quot;Q&quot; 'A'"), std::string::npos);

    auto opts = options(p);
    ASSERT_EQ(opts.size(), 3u);
    // Undoing the entities must give back exactly the scanned name, and the entry must be marked,
    // which shows that the stored name is compared in its unescaped form.
    EXPECT_EQ(opts[1], (Option{kOddName, kOddName + " (-60 dBm)", true}));
    EXPECT_EQ(opts[2], (Option{"Plain", "Plain (-60 dBm)", false}));
    EXPECT_EQ(inputAttribute(p, "manual_ssid", "value"), kOddName);
}

TEST_F(PortalAfterBoot, OddNameRoundTripsThroughListAndManualField) {
    for (bool fromList : {true, false}) {
        SCOPED_TRACE(fromList ? "chosen from the list" : "typed");
        // Starts each round from a normal boot without the portal; the second round boots with the
        // settings the first one saved.
        restart();
        startSetupPortal("");
        std::string p = fake::request(HTTP_GET, "/").body;
        // Takes the value as a browser would post it, entities undone. Entry 0 of the list is the
        // prompt, so the odd name is entry 1.
        std::string chosen = fromList ? options(p)[1].value : inputAttribute(p, "manual_ssid", "value");
        // The other field is posted empty. A typed name would win over the list, so the list is
        // really tested only while manual_ssid is blank.
        Saved s = save({{"ssid", fromList ? chosen : ""}, {"manual_ssid", fromList ? "" : chosen}, {"pass", "pass-1234"}});
        ASSERT_TRUE(s.restarted);
        EXPECT_EQ(flashSlot(layout::kSsid), kOddName);
        EXPECT_NE(s.answer.body.find("<b>Caf\xc3\xa9 &amp; &lt;Bar&gt; &quot;Q&quot; 'A'</b>"), std::string::npos);

        // And the unit joins that network after the restart.
        fake::unplugLan();
        restart();
        EXPECT_EQ(wifiSSID.bytes(), kOddName);
        EXPECT_TRUE(fake::stationConnected());
        fake::plugLan();
    }
}

TEST_F(PortalAfterBoot, PortalOpenedLaterKeepsThePinEndpoint) {
    // The endpoint was started by the normal boot. Opening the portal afterwards must not replace
    // it with the portal page, unlike in a portal opened at boot.
    ASSERT_TRUE(runtimeAPIStarted);
    startSetupPortal("Auto-detect failed or New Device Detection is disabled. Enter Admin Pairing Key here, then save setup.");
    auto r = apply("\"relay\":\"GPIO" + std::to_string(kSparePin) + "\"");
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.body, kAppliedBody);
    EXPECT_NE(fake::request(HTTP_GET, "/").body.find("Enter Admin Pairing Key here"), std::string::npos);
}

} // namespace
