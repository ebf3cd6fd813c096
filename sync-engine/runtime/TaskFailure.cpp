/*
 * Numbers tasks and words their failures. An exception is first reduced to its message, if it has
 * one, which is then quoted and escaped before it joins the task's number.
 */
#include "sync-engine/runtime/TaskFailure.h"

#include <atomic>
#include <cstdio>

#include "sync-engine/ValidUtf8.h"

namespace harmolade::engine {

namespace {

std::atomic<std::uint64_t> taskCounter{0};

}  // namespace

// fetch_add returns the value before the addition, so the first caller gets 0 + 1 = 1. Relaxed
// order is enough, since the counter publishes no other data.
std::uint64_t nextTaskId() { return taskCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

std::string quotedFailureText(std::string_view text) {
    const std::string valid = validUtf8(text);
    std::string out = "\"";
    out.reserve(valid.size() + 2);
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto byte = static_cast<unsigned char>(valid[i]);
        switch (byte) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\0': out += "\\0"; continue;
        default: break;
        }
        // 0x100 is above every byte value, so it cannot be mistaken for a control character.
        unsigned control = 0x100;  // none
        if (byte < 0x20 || byte == 0x7f) control = byte;
        // The C1 controls U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (byte == 0xc2 && i + 1 < valid.size()) {
            const auto next = static_cast<unsigned char>(valid[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                control = next;
                ++i;
            }
        }
        if (control == 0x100) {
            out += static_cast<char>(byte);
        } else {
            char escaped[12];
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", control);
            out += escaped;
        }
    }
    out += '"';
    return out;
}

std::string taskFailureText(std::uint64_t taskId, const std::optional<std::string>& failureText) {
    std::string text = "task " + std::to_string(taskId) + " panicked";
    if (failureText) text += " with message " + quotedFailureText(*failureText);
    return text;
}

std::optional<std::string> exceptionText(const std::exception_ptr& failure) {
    try {
        // Rethrowing lets the handlers below sort the exception by type; `failure` must not be
        // null.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        // A null C string falls through to the end and counts as having no text.
        if (text) return std::string(text);
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace harmolade::engine
