// The setup portal's save handler (handleSetupSave), fed any form fields
// through the unit's web server while the portal runs. A POST without a
// network name (after trimming, the typed one first) gets the 400 text and
// changes nothing. Any other POST stores the name and the pairing key
// trimmed, the password as typed, the server normalised and no API key,
// answers the confirmation page with the name escaped, and restarts the unit
// no sooner than 1200 ms later; the next boot reads back what was stored
// (each text cut at 95 bytes and at a NUL, as the store keeps texts). Another
// method shows the setup page and stores nothing.
#include "firmware_unit.h"

#include <cctype>
#include <vector>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

const fuzzfw::Settings kSettings = [] {
    fuzzfw::Settings s;
    s.pairing = "old-pairing-key";
    return s;
}();

// The core's String::trim: C white space at both ends.
std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) b++;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) e--;
    return s.substr(b, e - b);
}

std::string field(const Fields& fields, const std::string& name) {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return "";
}

std::string normalisedServer(std::string s) {
    s = trimmed(s);
    if (s.empty()) s = "http://10.0.0.1:8080";
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// A text as the settings store gives it back.
std::string asStored(const std::string& s) {
    std::string cut = s.substr(0, layout::kSlotTextMax);
    return cut.substr(0, cut.find('\0'));
}

std::string unescapeHtml(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        bool found = false;
        for (auto [entity, c] : {std::pair{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}}) {
            std::string_view e(entity);
            if (s.compare(i, e.size(), e) == 0) {
                out += c;
                i += e.size() - 1;
                found = true;
                break;
            }
        }
        if (!found) out += s[i];
    }
    return out;
}

}  // namespace

// Input: a mode byte (bit 0: the rest is a url-encoded body for the server
// to decode, else name and value pairs separated by NULs; bits 1-2 all set:
// GET instead of POST), then the fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(asText(data, size));
    uint8_t mode = in.byte();
    fake::HttpRequest request;
    request.method = (mode & 6) == 6 ? HTTP_GET : HTTP_POST;
    request.uri = "/save";
    Fields fields;
    if (mode & 1) {
        request.contentType = "application/x-www-form-urlencoded";
        request.body = std::string(in.rest());
        fields = web::decodeForm(request.body);
    } else {
        while (!in.rest().empty()) {
            std::string name(in.field());
            fields.emplace_back(name, std::string(in.field()));
        }
        request.args = fields;
    }

    fuzzfw::powerOn(fuzzfw::settingsImage(kSettings));
    startSetupPortal("SETUP pin is held. Reconfigure main vendo WiFi here.");
    const fuzzfw::Image flashBefore = fake::flash();

    fake::queueRequest(request);
    bool restarted = false;
    try {
        setupServer.handleClient();
    } catch (const fake::Restart&) {
        restarted = true;
    }
    std::vector<fake::HttpResponse> answers = fake::takeResponses();
    FUZZ_CHECK(answers.size() == 1);
    const fake::HttpResponse& r = answers[0];
    FUZZ_CHECK(r.sends == 1);

    std::string ssid = trimmed(field(fields, "manual_ssid"));
    if (ssid.empty()) ssid = trimmed(field(fields, "ssid"));

    if (request.method != HTTP_POST) {
        FUZZ_CHECK(!restarted && r.code == 200 && r.contentType == "text/html");
        FUZZ_CHECK(r.body.find("<form method=\"POST\" action=\"/save\">") != std::string::npos);
        FUZZ_CHECK(fake::flash() == flashBefore);
        return 0;
    }
    if (ssid.empty()) {
        FUZZ_CHECK(!restarted && r.code == 400 && r.contentType == "text/plain");
        FUZZ_CHECK(r.body == "SSID is required. Go back and choose or enter the main vendo WiFi SSID.");
        FUZZ_CHECK(fake::flash() == flashBefore);
        FUZZ_CHECK(setupPortalRunning);
        return 0;
    }

    FUZZ_CHECK(restarted && r.code == 200 && r.contentType == "text/html");
    FUZZ_CHECK(fake::now() - r.atMs >= 1200);
    const std::string open = "connect to <b>", close = "</b>.</p>";
    size_t from = r.body.find(open);
    FUZZ_CHECK(from != std::string::npos);
    from += open.size();
    size_t to = r.body.find(close, from);
    FUZZ_CHECK(to != std::string::npos);
    std::string shown = r.body.substr(from, to - from);
    FUZZ_CHECK(shown.find_first_of("<>\"") == std::string::npos);
    FUZZ_CHECK(unescapeHtml(shown) == ssid);

    const fuzzfw::Image& f = fake::flash();
    FUZZ_CHECK(layout::slotText(f, layout::kSsid) == asStored(ssid));
    FUZZ_CHECK(layout::slotText(f, layout::kPass) == asStored(field(fields, "pass")));
    FUZZ_CHECK(layout::slotText(f, layout::kServer) == asStored(normalisedServer(field(fields, "server"))));
    FUZZ_CHECK(layout::slotText(f, layout::kPairing) == asStored(trimmed(field(fields, "pairing"))));
    FUZZ_CHECK(layout::slotText(f, layout::kApiKey).empty());
    FUZZ_CHECK(layout::slotText(f, layout::kDeviceKey) == kSettings.deviceKey);

    // The next boot.
    fuzzfw::Image saved = f;
    fuzzfw::powerOn(saved);
    FUZZ_CHECK(wifiSSID.bytes() == asStored(ssid));
    FUZZ_CHECK(wifiPass.bytes() == asStored(field(fields, "pass")));
    FUZZ_CHECK(korvaServer.bytes() == normalisedServer(asStored(normalisedServer(field(fields, "server")))));
    FUZZ_CHECK(adminPairingKey.bytes() == asStored(trimmed(field(fields, "pairing"))));
    FUZZ_CHECK(apiKey.length() == 0);
    FUZZ_CHECK(deviceKey.bytes() == kSettings.deviceKey);
    return 0;
}
