/*
 * Parses an address with uriparser, insists on a scheme, normalises the parsed form in place and
 * writes it out as the text a RelayUrl keeps. The steps share one parsed structure, so their order
 * counts: the length is measured after normalising, which can change it.
 */
#include "sync-engine/RelayUrl.h"

#include <uriparser/Uri.h>

namespace harmolade::engine {

namespace {

// Frees the parser's allocations on every return path of parse. Copying is deleted because two
// copies would free the same members twice.
class ParsedUri {
public:
    ParsedUri() = default;
    ~ParsedUri() { uriFreeUriMembersA(&uri_); }
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;
    UriUriA* get() { return &uri_; }

private:
    UriUriA uri_{};
};

}  // namespace

Expected<RelayUrl> RelayUrl::parse(std::string_view text) {
    ParsedUri uri;
    const char* errorAt = nullptr;
    const char* first = text.data();
    if (uriParseSingleUriExA(uri.get(), first, first + text.size(), &errorAt) != URI_SUCCESS) {
        if (errorAt) return unexpected("invalid character at byte " + std::to_string(errorAt - first));
        return unexpected(std::string("not a URL"));
    }
    if (uri.get()->scheme.first == nullptr) return unexpected(std::string("a relative URL without a scheme"));
    if (uriNormalizeSyntaxA(uri.get()) != URI_SUCCESS) return unexpected(std::string("a URL that can't be normalised"));
    int required = 0;
    if (uriToStringCharsRequiredA(uri.get(), &required) != URI_SUCCESS)
        return unexpected(std::string("a URL that can't be written"));
    std::string normalised(static_cast<std::size_t>(required) + 1, '\0');
    int written = 0;
    if (uriToStringA(normalised.data(), uri.get(), required + 1, &written) != URI_SUCCESS)
        return unexpected(std::string("a URL that can't be written"));
    normalised.resize(static_cast<std::size_t>(written > 0 ? written - 1 : 0));
    return RelayUrl(std::move(normalised));
}

}  // namespace harmolade::engine
