/*
 * Serialises ordered JSON onto one line, as dump's indent of -1 adds no whitespace.
 */
#include "sync-engine/json/JsonWriter.h"

namespace harmolade::engine::json {

std::string compactText(const OrderedJson& value) {
    return value.dump(-1, ' ', /*ensure_ascii=*/false, OrderedJson::error_handler_t::replace);
}

}  // namespace harmolade::engine::json
