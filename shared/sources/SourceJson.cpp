/*
 * Reads server replies without throwing on malformed JSON or on a value of the wrong type. The
 * typed readers look a key up through member() and then check the type, so a missing key and a
 * mistyped value look the same to the caller. Returned pointers refer into the JSON passed in and
 * last only as long as it does.
 */
#include "shared/sources/SourceJson.h"

#include <algorithm>

namespace harmolade::sourcing {

std::optional<json::Json> parsedJson(const QByteArray& body) {
    try {
        return json::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    } catch (const json::JsonDecodeError&) {
        return std::nullopt;
    }
}

const json::Json* member(const json::Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> textMember(const json::Json& object, const char* key) {
    const json::Json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

const json::Json* objectMember(const json::Json& object, const char* key) {
    const json::Json* value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

std::optional<double> numberMember(const json::Json& object, const char* key) {
    const json::Json* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<bool> boolMember(const json::Json& object, const char* key) {
    const json::Json* value = member(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> wholeNumberMember(const json::Json& object, const char* key) {
    const json::Json* value = member(object, key);
    // Tested first so that a value which is not a number never reaches the conversion; a number
    // the conversion refuses also ends as nothing.
    if (!value || !value->is_number()) return std::nullopt;
    try {
        return json::toInteger(*value, key);
    } catch (const json::JsonDecodeError&) {
        return std::nullopt;
    }
}

std::optional<QString> identifierMember(const json::Json& object, const char* key) {
    const json::Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (value->is_string()) return QString::fromStdString(value->get<std::string>());
    // Unsigned comes first because is_number_integer() is true for unsigned values too:
    // 18446744073709551615 read as a signed 64-bit number would become -1.
    if (value->is_number_unsigned()) return QString::number(value->get<std::uint64_t>());
    if (value->is_number_integer()) return QString::number(value->get<std::int64_t>());
    return std::nullopt;
}

std::vector<json::Json> objectsIn(const json::Json* value) {
    if (!value || !value->is_array()) return {};
    // One entry that is not an object empties the whole result; entries are not skipped one by
    // one.
    if (!std::all_of(value->begin(), value->end(), [](const json::Json& entry) { return entry.is_object(); }))
        return {};
    // The entries are copied, so the result may outlive the reply it came from.
    return std::vector<json::Json>(value->begin(), value->end());
}

}  // namespace harmolade::sourcing
