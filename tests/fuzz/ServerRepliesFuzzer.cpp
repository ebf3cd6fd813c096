// Fuzz target: the answers of the system's server, and of the metadata search, that the application
// reads. The first byte chooses the reader ('0' to '8'); the rest is the answer's body. Each reader must refuse with json::JsonDecodeError or read
// a value; a value that has a writer must read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/account/AccountStore.h"
#include "app/account/ServerVideoCharts.h"
#include "app/account/SuggestedTabs.h"
#include "app/shell/Catalog.h"
#include "app/shell/SongMetadata.h"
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

// The metadata search reply: the best match for a title (and artist), applied to a song.
void readMetadata(std::string_view text) {
    const QByteArray body(text.data(), static_cast<qsizetype>(text.size()));
    const auto match = SongMetadata::bestMatch(body, QStringLiteral("Paper Lanterns"), QStringLiteral("The Tidewaters"));
    const auto anyArtist = SongMetadata::bestMatch(body, QStringLiteral("Paper Lanterns"), std::nullopt);
    Song song;
    song.title = "Paper Lanterns";
    SongMetadata::apply(match ? match : anyArtist, song);
    // Whatever the reply held, the song stays one that can be written.
    if (!encodeSong(song)) std::abort();
}

void read(std::uint8_t choice, std::string_view text) {
    if (choice == 8) return readMetadata(text);
    const json::Json body = json::parse(text);
    switch (choice) {
    case 0: readBack(body, recommendedTabFromJson); break;
    case 1: readBack(body, suggestionFromJson); break;
    case 2: readBack(body, suggestedTabEntryFromJson); break;
    case 3: (void)editSharingReplyFromJson(body); break;
    case 4: {
        const auto chart = chartFromReply(body);
        if (chart) (void)encodeSongAnalysis(*chart);
        break;
    }
    case 5: (void)decodeAccount(text); break;
    case 6: {
        const auto signedIn = signedInFromJson(body);
        if (!(accountFromJson(json::Json::parse(toJson(signedIn.account).dump())) == signedIn.account)) std::abort();
        break;
    }
    default: {
        const auto me = meFromJson(body);
        if (!(accountFromJson(json::Json::parse(toJson(me.account).dump())) == me.account)) std::abort();
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    try {
        read(static_cast<std::uint8_t>(data[0] - '0') % 9, fuzz::textOf(data + 1, size - 1));
    } catch (const json::JsonDecodeError&) {
    }
    return 0;
}
