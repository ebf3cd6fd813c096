/*
 * Pins down how JSON values are read into C++ types and written back as text. Reading starts from
 * parsed objects, whose members go through the typed conversions, and a value that does not fit
 * must end in JsonDecodeError. Writing goes through encodeJson, which reports failure in its
 * result instead of throwing.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/JsonCoding.h"

using namespace harmolade::json;

TEST(JsonCoding, ConversionsAreExactAboutTypes) {
    const Json o = Json::parse(R"({"i":3,"f":3.0,"h":3.5,"b":true,"s":"x","n":null,"big":1e300})");
    EXPECT_EQ(toInt(o["i"], "i"), 3);
    // A float with a whole value counts as an integer, so 3.0 gives 3 while 3.5 below is refused
    // instead of rounded.
    EXPECT_EQ(toInt(o["f"], "f"), 3);
    EXPECT_THROW(toInt(o["h"], "h"), JsonDecodeError);
    EXPECT_THROW(toInt(o["big"], "big"), JsonDecodeError);
    // 1e300 is a valid double but lies beyond the largest float, about 3.4e38.
    EXPECT_THROW(toFloat(o["big"], "big"), JsonDecodeError);
    EXPECT_THROW(toBool(o["i"], "i"), JsonDecodeError);
    EXPECT_THROW(toDouble(o["s"], "s"), JsonDecodeError);
    EXPECT_THROW(toText(o["b"], "b"), JsonDecodeError);
    // An explicit null counts as absent: required refuses it like a missing key, and optional
    // gives nullptr.
    EXPECT_THROW(required(o, "n"), JsonDecodeError);
    EXPECT_THROW(required(o, "missing"), JsonDecodeError);
    EXPECT_EQ(optional(o, "n"), nullptr);
    EXPECT_THROW(optional(Json::array(), "x"), JsonDecodeError);
}

// A 32-bit field takes exactly the 32-bit integers: past either end it is refused, never wrapped.
TEST(JsonCoding, ThirtyTwoBitIntegersStopAtTheirEnds) {
    const Json o = Json::parse(R"({"max":2147483647,"min":-2147483648,"over":2147483648,"under":-2147483649,)"
                               R"("wrap":4294967296,"wrapFraction":4294967296.0,"wrapNegative":-4294967296})");
    EXPECT_EQ(toInt(o["max"], "max"), 2147483647);
    EXPECT_EQ(toInt(o["min"], "min"), -2147483648);
    // Cut to 32 bits, 4294967296 would read as a plausible 0 and 2147483648 as -2147483648.
    for (const char* key : {"over", "under", "wrap", "wrapFraction", "wrapNegative"}) {
        EXPECT_THROW(toInt(o[key], key), JsonDecodeError) << key;
        EXPECT_NO_THROW(toInteger(o[key], key)) << key << " is a 64-bit integer";
    }
}

TEST(JsonCoding, WriterRefusesNonFiniteNumbersAndBadUtf8) {
    // The infinity sits in an array inside an object, so checking top-level values would miss it.
    OrderedJson nested = {{"a", {1.0, std::numeric_limits<double>::infinity()}}};
    EXPECT_FALSE(encodeJson(nested).ok());
    OrderedJson nan = {{"x", std::nan("")}};
    EXPECT_FALSE(encodeJson(nan).ok());
    OrderedJson badText = {{"x", std::string("\xff\xfe")}};
    EXPECT_FALSE(encodeJson(badText).ok());
    // Inserted with b before a; the text must keep that order.
    OrderedJson fine = {{"b", 1}, {"a", 0.5}};
    ASSERT_TRUE(encodeJson(fine).ok());
    EXPECT_EQ(*encodeJson(fine), R"({"b":1,"a":0.5})");
}

TEST(JsonCoding, ParseFailsCleanlyOnHostileText) {
    for (const char* text : {"", "{", "{\"a\":}", "[1,2", "\xff", "{\"a\":1e999}", "nul"})
        EXPECT_THROW(parse(text), JsonDecodeError) << text;
    std::string deep(100000, '[');
    EXPECT_THROW(parse(deep), JsonDecodeError);
}

TEST(JsonCoding, FloatsAreWrittenInTheirShortestForm) {
    // A plain cast of 1.1F gives about 1.10000002, which would be written with all those digits.
    EXPECT_EQ(widenedFloat(1.1F), 1.1);
    EXPECT_EQ(widenedFloat(0.75F), 0.75);
}
