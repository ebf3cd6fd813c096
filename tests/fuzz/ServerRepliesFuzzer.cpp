// Fuzz target: the answers of the system's server that the application reads. The first byte chooses
// the reader; the rest is the answer's body. Each reader must refuse with json::JsonDecodeError or read
// a value; a value that has a writer must read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/account/AccountStore.h"
#include "app/account/ServerVideoCharts.h"
#include "app/account/SuggestedTabs.h"
#include "app/shell/Catalog.h"
#include "app/sync/EditSharing.h"
#include "tests/fuzz/RoundTrip.h"

namespace {

using namespace harmolade;

// Reads with `fromJson`, then checks that toJson and `fromJson` give the same value back.
template <class FromJson>
void readBack(const json::Json& body, FromJson fromJson) {
    const auto read = fromJson(body);
    const auto again = fromJson(json::Json::parse(toJson(read).dump()));
    if (!(again == read)) std::abort();
}

void read(std::uint8_t choice, std::string_view text) {
    const json::Json body = json::parse(text);
    switch (choice % 6) {
    case 0: readBack(body, recommendedTabFromJson); break;
    case 1: readBack(body, suggestionFromJson); break;
    case 2: readBack(body, suggestedTabEntryFromJson); break;
    case 3: (void)editSharingReplyFromJson(body); break;
    case 4: {
        const auto chart = chartFromReply(body);
        if (chart) (void)encodeSongAnalysis(*chart);
        break;
    }
    default: (void)decodeAccount(text); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    try {
        read(data[0], fuzz::textOf(data + 1, size - 1));
    } catch (const json::JsonDecodeError&) {
    }
    return 0;
}
