/*
 * Writes small JSON objects by hand so that their layout is fixed to the byte. Each member becomes
 * a finished line when it is added, and finish() only joins those lines, so it can be called
 * repeatedly. Keys and string values both go through jsonQuote, which treats bad bytes as
 * toValidUtf8 does: one replacement character for each.
 */
#include "launcher/json_form.h"

#include "common/utf8.h"

namespace {

void appendUnicodeEscape(std::string& out, uint32_t cp) {
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    // Takes the highest four bits first: 0x2028 gives 2, 0, 2, 8. Only 16 bits are written, so cp
    // must not exceed 0xFFFF, which holds for the values jsonQuote passes.
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 0xF];
}

}  // namespace

std::string jsonQuote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t len = utf8SequenceLength(text, i, cp);
        if (len == 0) {
            appendUnicodeEscape(out, 0xFFFD);
            // Moves on by a single byte, so a valid character right behind the bad one is still
            // read. Adding len, which is 0 here, would loop forever.
            i += 1;
            continue;
        }
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '<':
            case '>':
            case '&':
            case 0x2028:
            case 0x2029: appendUnicodeEscape(out, cp); break;
            default:
                // JSON forbids raw control codes; those without a short form above are escaped by
                // number, so 0x01 ends in 0001.
                if (cp < 0x20) {
                    appendUnicodeEscape(out, cp);
                } else {
                    out.append(text.substr(i, len));
                }
        }
        i += len;
    }
    out += '"';
    return out;
}

std::string toValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t len = utf8SequenceLength(text, i, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += 1;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

void JsonObjectWriter::addRaw(std::string_view key, const std::string& literal) {
    // The literal goes in unquoted and must already be valid JSON. Repeated keys are not detected.
    members_.push_back("  " + jsonQuote(key) + ": " + literal);
}

void JsonObjectWriter::addString(std::string_view key, std::string_view value) { addRaw(key, jsonQuote(value)); }

void JsonObjectWriter::addInteger(std::string_view key, int64_t value) { addRaw(key, std::to_string(value)); }

std::string JsonObjectWriter::finish() const {
    std::string out = "{\n";
    for (size_t i = 0; i < members_.size(); ++i) {
        out += members_[i];
        // The last member gets no comma; with no members the result is just the two braces on
        // separate lines.
        out += (i + 1 < members_.size()) ? ",\n" : "\n";
    }
    out += "}";
    return out;
}
