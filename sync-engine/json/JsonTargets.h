#pragma once
// The targets that the engine's records are read with: texts, optional texts, unsigned 64-bit
// integers, records with required and optional fields, and lists.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sync-engine/json/JsonReader.h"

namespace harmolade::engine::json {

// A value that stands under a key of a record, which faults name.
class KeyedTarget : public ValueTarget {
public:
    explicit KeyedTarget(std::string key) : key_(std::move(key)) {}

protected:
    std::string_view key() const override { return key_; }

private:
    std::string key_;
};

class StringTarget : public KeyedTarget {
public:
    StringTarget(std::string key, std::string& out) : KeyedTarget(std::move(key)), out_(out) {}
    void string(std::string& value) override { out_ = std::move(value); }

protected:
    std::string expected() const override { return "a string"; }

private:
    std::string& out_;
};

// A string, or null for none.
class OptionalStringTarget : public KeyedTarget {
public:
    OptionalStringTarget(std::string key, std::optional<std::string>& out) : KeyedTarget(std::move(key)), out_(out) {}
    void null() override { out_.reset(); }
    void string(std::string& value) override { out_ = std::move(value); }

protected:
    std::string expected() const override { return "a string or null"; }

private:
    std::optional<std::string>& out_;
};

// A whole number from 0 to 2^64 - 1, written without fraction or exponent.
class U64Target : public KeyedTarget {
public:
    U64Target(std::string key, std::uint64_t& out) : KeyedTarget(std::move(key)), out_(out) {}
    void unsignedInteger(std::uint64_t value) override { out_ = value; }
    void negativeInteger(std::int64_t value) override { invalidValue(describeInteger(value), expected()); }

protected:
    std::string expected() const override { return "an unsigned 64-bit integer"; }

private:
    std::uint64_t& out_;
};

// An object whose declared fields are read into their targets; keys it does not declare are skipped,
// whatever their values. A declared key given twice is a "duplicate field" fault, a required one
// left out a "missing field" fault. A record read several times (a list's elements) starts afresh
// each time: `begin` is where a subclass resets its value, `finish` where it hands a complete one on.
class RecordTarget : public ValueTarget, public ObjectTarget {
public:
    // `key`: the key the record stands under, or empty; `what`: how faults name it ("a song entry").
    RecordTarget(std::string key, std::string what) : key_(std::move(key)), what_(std::move(what)) {}

    void field(std::string name, ValueTarget& target, bool required);

    ObjectTarget& object() override;
    ValueTarget* member(std::string_view key) override;
    void end() override;

protected:
    virtual void begin() {}
    virtual void finish() {}
    std::string expected() const override { return what_; }
    std::string_view key() const override { return key_; }

private:
    struct Field {
        std::string name;
        ValueTarget* target;
        bool required;
        bool seen;
    };

    std::string key_;
    std::string what_;
    std::vector<Field> fields_;
};

// An array whose elements all go to one element target (which appends each value it completes).
class ListTarget : public KeyedTarget, public ArrayTarget {
public:
    ListTarget(std::string key, std::string what, ValueTarget& element)
        : KeyedTarget(std::move(key)), what_(std::move(what)), element_(element) {}

    ArrayTarget& array() override { return *this; }
    ValueTarget& element() override { return element_; }

protected:
    std::string expected() const override { return what_; }

private:
    std::string what_;
    ValueTarget& element_;
};

}  // namespace harmolade::engine::json
