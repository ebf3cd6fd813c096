#include <gtest/gtest.h>

#include "shared/YouTubeLink.h"

using namespace harmolade;

TEST(YouTubeLink, CleanedArtistDropsTheServiceDecorations) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"The Tidewaters - Topic", "The Tidewaters"},
        {"TidewatersVEVO", "Tidewaters"},
        {"Tidewaters VEVO", "Tidewaters"},
        {"Tidewaters Official", "Tidewaters"},
        {"TidewatersOfficial", "Tidewaters"},
        {"Tidewaters - TopicVEVO", "Tidewaters - Topic"},  // " - Topic" was tested before "VEVO" went
        {"Tidewaters VEVO Official", "Tidewaters VEVO"},   // "VEVO" was tested before " Official" went
        {"Tidewaters vevo", "Tidewaters vevo"},            // letter case counts
        {"VEVO", std::nullopt},
        {" \t\u00a0", std::nullopt},
        {"\u2003Tidewaters\t", "Tidewaters"},
        {"Tidewaters\n", "Tidewaters\n"},  // line breaks are not trimmed
    };
    for (const auto& [author, artist] : cases) {
        SCOPED_TRACE(author.value_or("<none>"));
        EXPECT_EQ(YouTubeLink::cleanedArtist(author), artist);
        EXPECT_EQ(YouTubeLink::cleanedArtistAndTitle("Any Title", author), artist);
    }
}
