/*
 * Checks that each symbol in the source tree's icon table leads to an image Qt can load, and that
 * names outside the table give an empty url.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "app/shell/Icons.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

TEST(Icons, EverySymbolOfTheTableIsDrawn) {
    const auto table =
        nlohmann::json::parse(test::readFile(std::filesystem::path(HARMOLADE_SOURCE_DIR) / "resources/icons/icons.json"));
    // With an empty table the loop would pass without checking anything.
    ASSERT_FALSE(table.empty());
    for (const auto& [symbol, source] : table.items()) {
        const QUrl url = Icons::url(QString::fromStdString(symbol));
        ASSERT_FALSE(url.isEmpty()) << symbol;
        // Qt SVG reads it, at any size asked for.
        QImage image(QStringLiteral(":") + url.path());
        ASSERT_FALSE(image.isNull()) << symbol;
        EXPECT_EQ(image.size(), QSize(24, 24)) << symbol;
    }
    EXPECT_EQ(Icons::url(QStringLiteral("trash")), QUrl(QStringLiteral("qrc:/Harmolade/icons/trash.svg")));
}

TEST(Icons, UnknownSymbolsHaveNoIcon) {
    // The last two look like paths; they must not reach a resource that way.
    for (const char* symbol : {"", "no.such.symbol", "../theme", "icons/trash"})
        EXPECT_TRUE(Icons::url(QString::fromLatin1(symbol)).isEmpty()) << symbol;
}
