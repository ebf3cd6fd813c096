#pragma once
// Strict, positioned reading of the JSON that peers and callers hand the engine.
//
// The text is read as a stream of events (nlohmann's SAX parser) straight into typed targets, so
// that duplicate keys and nesting depth are seen (a parsed tree would keep the last duplicate
// silently) and nothing is held that the reader then ignores. Faults are texts that name what went
// wrong and the key, followed by " at line L column C" (lines from 1, columns in bytes).

#include <cstdint>
#include <string>
#include <string_view>

#include "sync-engine/Expected.h"

namespace harmolade::engine::json {

// Thrown by targets; the reader adds where in the text it happened.
struct Fault {
    std::string message;
};

// Values nested deeper than this are refused.
inline constexpr std::size_t maxDepth = 128;

class ObjectTarget;
class ArrayTarget;

// Receives one JSON value. Every kind of value that a target does not take is an "invalid type"
// fault naming what it expected.
class ValueTarget {
public:
    virtual ~ValueTarget() = default;

    virtual void null();
    virtual void boolean(bool value);
    virtual void negativeInteger(std::int64_t value);  // whole numbers below 0 (and "-0")
    virtual void unsignedInteger(std::uint64_t value);
    virtual void floating(std::string_view written);   // fractions, exponents, out-of-range numbers
    virtual void string(std::string& value);           // UTF-8, escapes resolved; may be moved from
    // The start of an object or an array: the target that takes its members or elements.
    virtual ObjectTarget& object();
    virtual ArrayTarget& array();

protected:
    // What this value must be, as faults say it ("a string", "internally tagged enum Request").
    virtual std::string expected() const = 0;
    // The key this value stands under, for faults; empty for an element or the whole text.
    virtual std::string_view key() const { return {}; }

    [[noreturn]] void invalidType(std::string_view found) const;
    [[noreturn]] void invalidValue(std::string_view found, std::string_view expectation) const;
};

class ObjectTarget {
public:
    virtual ~ObjectTarget() = default;
    // The target for the value under `key`, or nullptr to skip that value whatever it is.
    virtual ValueTarget* member(std::string_view key) = 0;
    virtual void end() = 0;
};

class ArrayTarget {
public:
    virtual ~ArrayTarget() = default;
    virtual ValueTarget& element() = 0;
    virtual void end() {}
};

// How faults show values that came from the text: `string "7"`, `integer -1`, `an object`.
std::string describeString(std::string_view value);
std::string describeInteger(std::int64_t value);
std::string describeUnsigned(std::uint64_t value);
// A key or a name inside a fault, in double quotes and escaped as JSON, long ones cut short.
std::string quoted(std::string_view text);

// Reads `text` as exactly one JSON value into `root`. White space may surround the value; anything
// else after it is a "trailing characters" fault.
Expected<void> read(std::string_view text, ValueTarget& root);

}  // namespace harmolade::engine::json
