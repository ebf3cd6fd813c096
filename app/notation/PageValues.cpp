/*
 * Readers that give a value of exactly the wanted kind or none. They accept a null pointer, so the
 * result of member can be passed straight in, and a missing key and a wrong kind end the same way.
 */
#include "app/notation/PageValues.h"

namespace harmolade::page {

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    // The pointer leads into the object itself and holds only while that object lives unchanged.
    return it == object.end() ? nullptr : &*it;
}

std::optional<int> integer(const Json* value) {
    if (!value || !value->is_number()) return std::nullopt;
    try {
        // toInt reports a number it cannot take by throwing, which becomes none here.
        return json::toInt(*value, "");
    } catch (const json::JsonDecodeError&) {
        return std::nullopt;
    }
}

std::optional<double> number(const Json* value) {
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<bool> boolean(const Json* value) {
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<QString> text(const Json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

namespace {

// Every element read by `read`, or none when the value is no list or one element is of another kind.
template <class T>
std::optional<std::vector<T>> listOf(const Json* value, std::optional<T> (*read)(const Json*)) {
    // An empty list is a valid answer and gives an empty vector, not none.
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<T> result;
    result.reserve(value->size());
    for (const Json& element : *value) {
        const auto item = read(&element);
        if (!item) return std::nullopt;
        result.push_back(*item);
    }
    return result;
}

}  // namespace

std::optional<std::vector<int>> integers(const Json* value) { return listOf<int>(value, &integer); }

std::optional<std::vector<double>> numbers(const Json* value) { return listOf<double>(value, &number); }

std::optional<QByteArray> strictBase64(QByteArrayView text) {
    // Padded Base64 comes in groups of four. At most two closing = signs count as padding, so
    // "QQ==" passes, while "Q===" fails in the loop below on its remaining =. Empty text gives
    // empty bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    qsizetype padding = 0;
    while (padding < text.size() && padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '+' || c == '/';
        if (!inAlphabet) return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

}  // namespace harmolade::page
