#pragma once
// Tasks and blocking jobs are numbered from one process-wide counter, and a task that ends with an
// uncaught exception instead of a result is reported by a text naming its number.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace harmolade::engine {

// 1, 2, 3…: never shared by two tasks or jobs of the process.
std::uint64_t nextTaskId();

// "task <id> panicked with message \"<text>\"" with the text escaped (quotes, backslashes and control
// characters), or "task <id> panicked" for a failure without a text.
std::string taskFailureText(std::uint64_t taskId, const std::optional<std::string>& failureText);

// The text an exception carries: what() of a std::exception, a thrown string or C string as it is,
// nothing for anything else.
std::optional<std::string> exceptionText(const std::exception_ptr& failure);

// The failure's text as it stands inside the task-failure text: between double quotes, with `"` and
// `\` escaped, tab, line feed, carriage return and NUL as \t \n \r \0, other control characters as
// \u{hex}, and invalid UTF-8 as U+FFFD.
std::string quotedFailureText(std::string_view text);

}  // namespace harmolade::engine
