/*
 * Fills declared fields from a JSON object: object() clears the seen marks, member() sets them as
 * keys arrive, and end() reports the first required field still unmarked.
 */
#include "sync-engine/json/JsonTargets.h"

namespace harmolade::engine::json {

void RecordTarget::field(std::string name, ValueTarget& target, bool required) {
    // Only the pointer is kept, so the target must outlive the record's reads.
    fields_.push_back({std::move(name), &target, required, false});
}

ObjectTarget& RecordTarget::object() {
    for (Field& f : fields_) f.seen = false;
    begin();
    return *this;
}

ValueTarget* RecordTarget::member(std::string_view name) {
    for (Field& f : fields_) {
        if (f.name != name) continue;
        if (f.seen) throw Fault{"duplicate field " + json::quoted(name)};
        f.seen = true;
        return f.target;
    }
    return nullptr;
}

void RecordTarget::end() {
    for (const Field& f : fields_)
        if (f.required && !f.seen) throw Fault{"missing field " + json::quoted(f.name)};
    finish();
}

}  // namespace harmolade::engine::json
