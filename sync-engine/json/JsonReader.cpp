#include "sync-engine/json/JsonReader.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "sync-engine/ValidUtf8.h"

namespace harmolade::engine::json {

namespace {

// Faults quote at most this much of a value from the text, so a hostile value cannot swell a log line.
constexpr std::size_t quotedLimit = 100;

// At most `limit` bytes of valid UTF-8 text, cut on a character boundary, "…" marking a cut.
std::string cutShort(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    text.resize(end);
    return text + "\xe2\x80\xa6";
}

// " at line L column C" for a place given as the number of bytes read before it.
std::string placeText(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(offset - lineStart);
}

// The message of a syntax error of nlohmann's lexer or parser, without its own position prefix
// (which counts differently from ours).
std::string syntaxMessage(const std::string& what) {
    const auto start = what.find("parse error");
    if (start != std::string::npos) {
        const auto colon = what.find(": ", start);
        if (colon != std::string::npos) return what.substr(colon + 2);
    }
    return what;
}

// Whether `token` is a JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view token) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
        return i > start;
    };
    if (i < token.size() && token[i] == '-') ++i;
    if (i < token.size() && token[i] == '0') ++i;
    else if (!digits()) return false;
    if (i < token.size() && token[i] == '.' && (++i, !digits())) return false;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == token.size();
}

// nlohmann's reader stops at a number beyond a double's range ("1e999", thousands of digits) with a
// text of its own. Such numbers are swapped, in a copy, for a small number of the same length, so that
// reading goes on and the value's target refuses (or skips) the number as written, which `originals`
// keeps by the offset where each one ends. Nothing is copied when the text holds none.
std::optional<std::string> withoutOverflowingNumbers(std::string_view text, std::map<std::size_t, std::string>& originals) {
    std::optional<std::string> copy;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && std::string_view("0123456789+-.eE").find(text[end]) != std::string_view::npos) ++end;
        const std::string_view token = text.substr(i, end - i);
        if (token.size() >= 3 && isJsonNumber(token) && std::isinf(std::strtod(std::string(token).c_str(), nullptr))) {
            if (!copy) copy.emplace(text);
            copy->replace(i, token.size(), "0." + std::string(token.size() - 2, '0'));
            originals.emplace(end, std::string(token));
        }
        i = end;
    }
    return copy;
}

// An input iterator over the text that keeps `cursor` at the first byte the parser has not taken
// yet, so every event knows where it happened.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* position, const char** cursor) : position_(position), cursor_(cursor) {}
    reference operator*() const { return *position_; }
    CountingIterator& operator++() {
        *cursor_ = ++position_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return position_ == other.position_; }

private:
    const char* position_;
    const char** cursor_;
};

// nlohmann's SAX interface, feeding the targets and checking depth.
class Reader {
public:
    Reader(std::string_view text, ValueTarget& root) : text_(text), cursor_(text.data()), root_(root) {
        if ((patched_ = withoutOverflowingNumbers(text, originals_))) {
            text_ = *patched_;
            cursor_ = text_.data();
        }
    }

    Expected<void> run() {
        // nlohmann's reader skips a leading UTF-8 byte-order mark, which JSON text may not carry.
        if (text_.starts_with("\xef\xbb\xbf")) return unexpected("unexpected byte-order mark" + placeText(text_, 0));
        CountingIterator first(text_.data(), &cursor_);
        CountingIterator last(text_.data() + text_.size(), &cursor_);
        const bool finished = nlohmann::json::sax_parse(first, last, this, nlohmann::json::input_format_t::json,
                                                        /*strict=*/false);
        if (fault_) return unexpected(fault_->message + placeText(text_, faultOffset_));
        if (!finished) return unexpected(std::string("the JSON reader stopped") + placeText(text_, consumed()));
        for (std::size_t i = valueEnd_; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return unexpected("trailing characters" + placeText(text_, i + 1));
        }
        return {};
    }

    bool null() {
        return scalar(consumed(), [](ValueTarget& target) { target.null(); });
    }
    bool boolean(bool value) {
        return scalar(consumed(), [value](ValueTarget& target) { target.boolean(value); });
    }
    bool number_integer(std::int64_t value) {
        return scalar(numberEnd(), [value](ValueTarget& target) {
            if (value < 0) target.negativeInteger(value);
            else target.unsignedInteger(static_cast<std::uint64_t>(value));  // "-0"
        });
    }
    bool number_unsigned(std::uint64_t value) {
        return scalar(numberEnd(), [value](ValueTarget& target) { target.unsignedInteger(value); });
    }
    bool number_float(double, const std::string& written) {
        const auto original = originals_.find(numberEnd());
        const std::string& shown = original == originals_.end() ? written : original->second;
        return scalar(numberEnd(), [&shown](ValueTarget& target) { target.floating(shown); });
    }
    bool string(std::string& value) {
        return scalar(consumed(), [&value](ValueTarget& target) { target.string(value); });
    }
    bool binary(nlohmann::json::binary_t&) { return true; }  // JSON text has none

    bool start_object(std::size_t) {
        return guarded(consumed(), [this] {
            ValueTarget* target = open();
            frames_.push_back({target ? &target->object() : nullptr, nullptr});
        });
    }
    bool key(std::string& name) {
        return guarded(consumed(), [this, &name] {
            ObjectTarget* object = frames_.back().object;
            member_ = object ? object->member(name) : nullptr;
        });
    }
    bool end_object() {
        return guarded(consumed(), [this] {
            ObjectTarget* object = frames_.back().object;
            frames_.pop_back();
            if (object) object->end();
        });
    }
    bool start_array(std::size_t) {
        return guarded(consumed(), [this] {
            ValueTarget* target = open();
            frames_.push_back({nullptr, target ? &target->array() : nullptr});
        });
    }
    bool end_array() {
        return guarded(consumed(), [this] {
            ArrayTarget* array = frames_.back().array;
            frames_.pop_back();
            if (array) array->end();
        });
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        fault_ = Fault{cutShort(validUtf8(syntaxMessage(error.what())), 2 * quotedLimit)};
        faultOffset_ = consumed();
        return false;
    }

private:
    // An open object or array; both null for one that is being skipped.
    struct Frame {
        ObjectTarget* object;
        ArrayTarget* array;
    };

    std::size_t consumed() const { return static_cast<std::size_t>(cursor_ - text_.data()); }

    // The parser reads one byte past a number to see that it ended (unless the text ended there).
    std::size_t numberEnd() const {
        const std::size_t end = consumed();
        if (end > 0 && (text_[end - 1] < '0' || text_[end - 1] > '9')) return end - 1;
        return end;
    }

    // The target of the value that starts now, or nullptr when the value is skipped.
    ValueTarget* next() {
        if (frames_.empty()) return &root_;
        const Frame& top = frames_.back();
        if (top.object) return std::exchange(member_, nullptr);
        if (top.array) return &top.array->element();
        return nullptr;
    }

    ValueTarget* open() {
        if (frames_.size() >= maxDepth) throw Fault{"recursion limit exceeded"};
        return next();
    }

    template <class Feed>
    bool scalar(std::size_t end, Feed feed) {
        return guarded(end, [this, &feed] {
            if (ValueTarget* target = next()) feed(*target);
        });
    }

    template <class Step>
    bool guarded(std::size_t end, Step step) {
        valueEnd_ = end;
        try {
            step();
            return true;
        } catch (Fault& fault) {
            fault_ = std::move(fault);
            faultOffset_ = end;
            return false;
        }
    }

    std::string_view text_;
    std::optional<std::string> patched_;                // the text without overflowing numbers, when it had some
    std::map<std::size_t, std::string> originals_;     // those numbers as written, by their end offset
    const char* cursor_;
    ValueTarget& root_;
    std::vector<Frame> frames_;
    ValueTarget* member_ = nullptr;
    std::size_t valueEnd_ = 0;
    std::optional<Fault> fault_;
    std::size_t faultOffset_ = 0;
};

}  // namespace

void ValueTarget::null() { invalidType("null"); }
void ValueTarget::boolean(bool value) { invalidType(value ? "boolean true" : "boolean false"); }
void ValueTarget::negativeInteger(std::int64_t value) { invalidType(describeInteger(value)); }
void ValueTarget::unsignedInteger(std::uint64_t value) { invalidType(describeUnsigned(value)); }
void ValueTarget::floating(std::string_view written) {
    invalidType("floating point " + cutShort(std::string(written), quotedLimit));
}
void ValueTarget::string(std::string& value) { invalidType(describeString(value)); }
ObjectTarget& ValueTarget::object() { invalidType("an object"); }
ArrayTarget& ValueTarget::array() { invalidType("an array"); }

void ValueTarget::invalidType(std::string_view found) const {
    const std::string where = key().empty() ? "" : " for " + quoted(key());
    throw Fault{"invalid type" + where + ": " + std::string(found) + ", expected " + expected()};
}

void ValueTarget::invalidValue(std::string_view found, std::string_view expectation) const {
    const std::string where = key().empty() ? "" : " for " + quoted(key());
    throw Fault{"invalid value" + where + ": " + std::string(found) + ", expected " + std::string(expectation)};
}

std::string describeString(std::string_view value) { return "string " + quoted(value); }
std::string describeInteger(std::int64_t value) { return "integer " + std::to_string(value); }
std::string describeUnsigned(std::uint64_t value) { return "integer " + std::to_string(value); }

std::string quoted(std::string_view text) {
    const std::string shown = cutShort(validUtf8(text), quotedLimit);
    return nlohmann::json(shown).dump();
}

Expected<void> read(std::string_view text, ValueTarget& root) { return Reader(text, root).run(); }

}  // namespace harmolade::engine::json
