/*
 * Turns the command line into UnitOptions, and supplies the build name and the help text that go
 * with them. parseOptions walks the arguments once, left to right, and returns at the first error;
 * values are stored as they are met, so the options beside an error may be half filled. When an
 * option with a value is repeated the later one replaces the earlier, except for --ssid, which
 * adds to a list. wholeNumber and slotText hold the limits on numbers and on texts that must fit a
 * settings slot.
 */
#include "options.h"

#include <cstdlib>

namespace vunit {

namespace {

// A settings slot of the unit holds 95 bytes; a longer text would be cut.
constexpr size_t kSlotText = 95;

// Accepts digits with at most a minus in front: no plus sign, blanks or trailing text. The cap of
// 7 characters keeps strtol far from overflow. When only the range check fails, out has been
// written all the same, so callers use it only after true.
bool wholeNumber(const std::string& text, long min, long max, long& out) {
    if (text.empty() || text.size() > 7) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t j = i; j < text.size(); j++)
        if (text[j] < '0' || text[j] > '9') return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return out >= min && out <= max;
}

// An empty Error means the text fits. The size is counted in bytes, so a name in UTF-8 may reach
// the limit with fewer than 95 characters.
Error slotText(const std::string& option, const std::string& what, const std::string& text) {
    if (text.size() > kSlotText)
        return Error(option + ": the " + what + " is longer than the unit stores (" + std::to_string(kSlotText) +
                     " bytes)");
    return Error();
}

} // namespace

Result<UnitOptions> parseOptions(const std::vector<std::string>& args) {
    Result<UnitOptions> r;
    UnitOptions& o = r.value;
    for (size_t i = 0; i < args.size(); i++) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // For options without a value: "--lan=1" is an error rather than being read as on.
        auto flag = [&]() {
            if (inlineValue) r.err = Error(name + " takes no value");
            return !inlineValue;
        };
        // Takes the value after '=' if there was one, else the next argument, and moves i on so
        // that the loop does not read that argument as an option. The next argument is taken as it
        // stands, even if it begins with dashes. "--state=" gives an empty value, which is not the
        // same as a missing one.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                r.err = Error(name + " needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };

        std::string v;
        if (name == "--help" || name == "-h") {
            if (!flag()) return r;
            // Reading goes on after --help, so a bad option further along is still reported as an
            // error.
            o.help = true;
        } else if (name == "--lan") {
            if (!flag()) return r;
            o.lan = true;
        } else if (name == "--network") {
            if (!flag()) return r;
            o.network = true;
        } else if (name == "--state") {
            if (!value(v)) return r;
            if (v.empty()) {
                r.err = Error("--state: the file name is empty");
                return r;
            }
            o.statePath = v;
        } else if (name == "--board") {
            if (!value(v)) return r;
            if (v != "esp8266" && v != "esp32") {
                r.err = Error("--board: \"" + v + "\" is not esp8266 or esp32");
                return r;
            }
            o.board = v;
        } else if (name == "--wifi") {
            if (!value(v)) return r;
            // The first colon ends the name, so a password may contain colons: "Shop:a:b" is the
            // network "Shop" with the password "a:b". Without a colon the password is stored as an
            // empty text, which keeps wifiPass set whenever wifiSsid is.
            size_t colon = v.find(':');
            std::string ssid = v.substr(0, colon);
            std::string pass = colon == std::string::npos ? std::string() : v.substr(colon + 1);
            if (ssid.empty()) {
                r.err = Error("--wifi: the network name is empty");
                return r;
            }
            if ((r.err = slotText(name, "network name", ssid))) return r;
            if ((r.err = slotText(name, "password", pass))) return r;
            o.wifiSsid = ssid;
            o.wifiPass = pass;
        } else if (name == "--server") {
            if (!value(v)) return r;
            if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
                r.err = Error("--server: \"" + v + "\" does not begin with http://");
                return r;
            }
            if ((r.err = slotText(name, "URL", v))) return r;
            o.server = v;
        } else if (name == "--pairing") {
            if (!value(v)) return r;
            if ((r.err = slotText(name, "pairing key", v))) return r;
            o.pairing = v;
        } else if (name == "--ssid") {
            if (!value(v)) return r;
            ScanNetwork n;
            n.name = v;
            // NAME:RSSI when what follows the last colon is a signal level.
            size_t colon = v.rfind(':');
            long rssi = 0;
            // "Shop:2:-70" becomes "Shop:2" at -70. In "Shop:2" the 2 is above the highest level,
            // 0, so the colon belongs to the name and the default level stays.
            if (colon != std::string::npos && wholeNumber(v.substr(colon + 1), -120, 0, rssi)) {
                n.name = v.substr(0, colon);
                n.rssi = static_cast<int>(rssi);
            }
            if (n.name.empty() || n.name.size() > 32) {
                r.err = Error("--ssid: a network name has 1 to 32 bytes");
                return r;
            }
            o.networks.push_back(n);
        } else if (name == "--port") {
            if (!value(v)) return r;
            long port = 0;
            if (!wholeNumber(v, 0, 65535, port)) {
                r.err = Error("--port: \"" + v + "\" is not a port number (0 to 65535)");
                return r;
            }
            o.port = static_cast<int>(port);
        } else if (name == "--listen") {
            if (!value(v)) return r;
            if (v.empty()) {
                r.err = Error("--listen: the address is empty");
                return r;
            }
            o.listen = v;
        } else {
            r.err = Error("unknown option \"" + args[i] + "\" (--help lists them)");
            return r;
        }
    }
    return r;
}

// runUnit compares this text with the name of the running build, so a change of spelling here has
// to be made there too.
std::string buildName(const UnitOptions& options) { return options.board + (options.lan ? "-lan" : ""); }

// The defaults are written out by hand; they have to follow the initial values in UnitOptions.
std::string usageText() {
    return "Usage: tallybox-unit [options]\n"
           "A Korva Tally Box without a board: the firmware sketch running on this PC,\n"
           "with its web server on a real port and keys on standard input.\n"
           "\n"
           "  --board esp8266|esp32  board variant (default esp8266)\n"
           "  --lan                  the W5500 LAN build (the PC's network stands for the cable)\n"
           "  --state FILE           the unit's settings store (default tallybox-unit-state.json)\n"
           "  --wifi SSID[:PASS]     store the main vendo WiFi, as the setup portal would\n"
           "  --server URL           store the main unit's address (default http://10.0.0.1:8080)\n"
           "  --pairing KEY          store the admin pairing key\n"
           "  --ssid NAME[:RSSI]     a network the unit's WiFi scan finds (repeatable)\n"
           "  --port N               the unit's web server port (default 8080; 0 picks a free one)\n"
           "  --listen ADDR          the address the web server listens on (default 127.0.0.1)\n"
           "  --network              let the unit connect beyond this PC (default: loopback only)\n"
           "\n"
           "Keys, each followed by Enter: c one coin pulse, c N a burst of N, b one bill\n"
           "pulse, b N, s hold the setup button at the next restart, r restart, q quit.\n";
}

} // namespace vunit
