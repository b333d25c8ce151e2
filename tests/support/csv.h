// Reading the flash record back in tests: RFC 4180 CSV into rows of fields,
// and a row's field by its column's name.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Rows end at CR LF outside quotes; a quoted field keeps its commas, line
// breaks and doubled quotes (as one).
inline std::vector<std::vector<std::string>> parseCsv(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    if (!field.empty() || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// The record's rows after its header, each as column name -> field.
inline std::vector<std::map<std::string, std::string>> recordRows(std::string_view text) {
    std::vector<std::map<std::string, std::string>> out;
    const std::vector<std::vector<std::string>> rows = parseCsv(text);
    for (size_t r = 1; r < rows.size(); ++r) {
        std::map<std::string, std::string> named;
        for (size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) named[rows[0][c]] = rows[r][c];
        out.push_back(named);
    }
    return out;
}
