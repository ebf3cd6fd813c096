/*
 * Writes a JSON value as indented text with sorted keys. The value first goes through the checked
 * encoder, whose error ends the call. Then one recursive function appends to a single string,
 * going a level deeper for each member or element and leaving numbers, booleans and null to the
 * library's own `dump`.
 */
#include "shared/songfile/PrettyJson.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace harmolade::songfile {

namespace {

void appendString(std::string& out, const std::string& s) {
    out += '"';
    // Unsigned, so the bytes of multi-byte UTF-8 characters (0x80 and up) do not compare below
    // 0x20 and are copied as they are.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// The caller has already written the indent or key before the value, so only the lines inside it
// are indented here: at depth 1, members by four spaces and the closing bracket by two.
void append(std::string& out, const json::OrderedJson& value, int depth) {
    const std::string indent(static_cast<std::size_t>(2 * (depth + 1)), ' ');
    const std::string closing(static_cast<std::size_t>(2 * depth), ' ');
    if (value.is_object()) {
        if (value.empty()) {
            out += "{}";
            return;
        }
        std::vector<std::string> keys;
        for (const auto& [key, member] : value.items()) keys.push_back(key);
        // Strings compare byte by byte as unsigned values, so "Z" comes before "a" and non-ASCII
        // letters come after both.
        std::sort(keys.begin(), keys.end());
        out += "{\n";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            out += indent;
            appendString(out, keys[i]);
            out += " : ";
            append(out, value.at(keys[i]), depth + 1);
            out += i + 1 < keys.size() ? ",\n" : "\n";
        }
        out += closing + "}";
    } else if (value.is_array()) {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < value.size(); ++i) {
            out += indent;
            append(out, value[i], depth + 1);
            out += i + 1 < value.size() ? ",\n" : "\n";
        }
        out += closing + "]";
    } else if (value.is_string()) {
        appendString(out, value.get<std::string>());
    } else {
        out += value.dump();
    }
}

}  // namespace

Result<std::string> prettySortedJson(const json::OrderedJson& value) {
    // The checked writer refuses what JSON cannot hold; its text is not used.
    if (auto checked = json::encodeJson(value); !checked) return checked.error();
    std::string out;
    append(out, value, 0);
    return out;
}

}  // namespace harmolade::songfile
