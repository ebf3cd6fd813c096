#pragma once
// The marker of a proxy made without an engine object, for substitutes that provide the methods.

namespace harmolade::sync {

struct NoHandle {};

}  // namespace harmolade::sync
