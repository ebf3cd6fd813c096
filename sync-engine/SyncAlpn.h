#pragma once

namespace harmolade::engine {

// The one application protocol (ALPN) a node offers, serves and asks with.
inline constexpr char SYNC_ALPN[] = "harmolade/sync/1";

}  // namespace harmolade::engine
