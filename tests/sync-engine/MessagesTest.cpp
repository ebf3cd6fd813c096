/*
 * Pins down the JSON form of requests and responses in both directions. Writing is held to exact
 * text: compact, type first, fixed field order, absent optionals as null. Reading is lenient about
 * order, whitespace and unknown keys but strict about the fields a kind has, and a refusal gives
 * the fault with its line and column. Most tests run a table of bodies through decodeMessage, and
 * each failure prints the body concerned.
 */
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "sync-engine/wire/Messages.h"

using namespace harmolade::engine;

namespace {

// Leaving out the hash gives nullopt, which is also what a body with "hash":null or without the
// key must read as.
Request song(std::string id, std::uint64_t offset, std::optional<std::string> hash = std::nullopt) {
    return Request{Request::Song{std::move(id), offset, std::move(hash)}};
}

// Builds a body of the given depth under an unknown key. The object itself is the first level, so
// there is one array fewer than levels: nested(3) holds "[[]]".
std::string nested(int levels) {
    std::string text = R"({"type":"catalog","deep":)";
    for (int i = 1; i < levels; ++i) text += "[";
    for (int i = 1; i < levels; ++i) text += "]";
    return text + "}";
}

}  // namespace

TEST(Messages, RequestsAreWrittenCompactlyWithTypeFirst) {
    EXPECT_EQ(encodeMessage(Request{Request::Catalog{}}), R"({"type":"catalog"})");
    EXPECT_EQ(encodeMessage(song("a", 7)), R"({"type":"song","id":"a","offset":7,"hash":null})");
    // The largest unsigned 64-bit value. A double cannot hold it exactly, so these digits show
    // that offsets stay integers on the way out.
    EXPECT_EQ(encodeMessage(song("a", 18446744073709551615u, "h")),
              R"({"type":"song","id":"a","offset":18446744073709551615,"hash":"h"})");
    EXPECT_EQ(encodeMessage(Response{Response::Song{10, "h", 4}}), R"({"type":"song","size":10,"hash":"h","offset":4})");
    EXPECT_EQ(encodeMessage(Response{Response::Missing{}}), R"({"type":"missing"})");
    EXPECT_EQ(encodeMessage(Response{Response::Catalog{}}), R"({"type":"catalog","entries":[]})");
}

TEST(Messages, OnlyQuotesBackslashesAndControlCharactersAreEscaped) {
    // The zero byte is appended as a char, because a string built from a literal would stop at it.
    const std::string id = std::string("\"\\\b\t\n\f\r\x1f") + '\0' + "/\x7f" + "\xc3\xa9";
    EXPECT_EQ(encodeMessage(song(id, 0)),
              std::string(R"({"type":"song","id":"\"\\\b\t\n\f\r\u001f\u0000/)") + "\x7f\xc3\xa9" +
                  R"(","offset":0,"hash":null})");
    // Invalid UTF-8 from the application cannot stop a frame halfway: it is written as U+FFFD.
    EXPECT_EQ(encodeMessage(song("a\xff" "b", 0)),
              "{\"type\":\"song\",\"id\":\"a\xef\xbf\xbd" "b\",\"offset\":0,\"hash\":null}");
}

TEST(Messages, SongEntriesWriteAbsentOptionalsAsNull) {
    // The type comes last, so the entries are met before the kind of message is known. The entry
    // also has its keys out of order, lacks artist and tab_hash, and carries an unknown key.
    const auto read = decodeMessage<Response>(
        R"({"entries":[{"audio_hash":"ah","title":"T","song_id":"s","extra":{"x":[1]}}],"type":"catalog"})");
    ASSERT_TRUE(read.ok()) << read.error();
    const auto& entries = std::get<Response::Catalog>(read->kind).entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (SongEntry{"s", "T", std::nullopt, "ah", std::nullopt}));
    // Written again, the message takes the fixed order, gains the two nulls and loses the unknown
    // key, so reading and writing back does not preserve the original text.
    EXPECT_EQ(encodeMessage(*read),
              R"({"type":"catalog","entries":[{"song_id":"s","title":"T","artist":null,"audio_hash":"ah","tab_hash":null}]})");

    const Response full{Response::Catalog{{SongEntry{"s1", "One", "Band", "a1", "t1"}, SongEntry{"s2", "Two", {}, "a2", {}}}}};
    EXPECT_EQ(decodeMessage<Response>(encodeMessage(full)).value(), full);
}

TEST(Messages, ReadsRequestsLeniently) {
    const struct {
        std::string body;
        Request expected;
    } cases[] = {
        {R"({"offset":7,"id":"a","type":"song"})", song("a", 7)},
        {R"({"type":"song","id":"a","offset":7,"hash":null})", song("a", 7)},
        {R"({"type":"song","id":"a","offset":7,"hash":"h","x":{"type":1}})", song("a", 7, "h")},
        {R"({"type":"catalog","extra":[1,2]})", Request{Request::Catalog{}}},
        {R"({"type":"catalog","id":5,"offset":-1})", Request{Request::Catalog{}}},  // not its fields
        {R"({"type":"catalog","x":1,"x":2})", Request{Request::Catalog{}}},        // unknown keys may repeat
        {"{\"type\":\"catalog\"}\n", Request{Request::Catalog{}}},
        {" \t\r\n{\"type\":\"catalog\"} \t\r\n", Request{Request::Catalog{}}},
        {R"({"type":"song","id":"\ud83c\udfb8 \u00e9","offset":18446744073709551615})",
         song("\xf0\x9f\x8e\xb8 \xc3\xa9", 18446744073709551615u)},
        {R"({"type":"song","id":"","offset":-0})", song("", 0)},
        // Numbers beyond a double's range under keys the kind lacks, and in text that only looks like one.
        {R"({"type":"song","id":"1e999","offset":0,"extra":1e999,"more":[-1E+400]})", song("1e999", 0)},
        {nested(128), Request{Request::Catalog{}}},
    };
    for (const auto& c : cases) {
        const auto read = decodeMessage<Request>(c.body);
        // A fatal check, because the next line dereferences the result; it ends the test at the
        // first body that is refused.
        ASSERT_TRUE(read.ok()) << c.body << ": " << read.error();
        EXPECT_EQ(*read, c.expected) << c.body;
    }
}

TEST(Messages, RefusedRequestsNameTheFaultTheKeyAndThePlace) {
    // Columns count bytes from 1 and start anew after a newline. A wrong scalar is placed at its
    // last byte: the value 1.5 follows 33 bytes, so the column is 36. A wrong array or object is
    // placed at its opening bracket, a duplicate at the end of the second key, a missing field at
    // the closing brace. An integer that does not fit 64 bits, such as 18446744073709551616, is
    // reported as floating point, and a number of 5000 digits is cut to 100 and an ellipsis. In
    // nested(129), 25 bytes and the 128th bracket make column 153.
    const struct {
        std::string body;
        std::string fault;
    } cases[] = {
        {R"({"type":"Catalog"})", R"(unknown variant "Catalog", expected one of "catalog", "song" at line 1 column 17)"},
        {R"({"type":"song","id":"a"})", R"(missing field "offset" at line 1 column 24)"},
        {R"({"type":"song","id":"a","id":"b","offset":0})", R"(duplicate field "id" at line 1 column 28)"},
        {R"({"id":"a"})", R"(missing field "type" at line 1 column 10)"},
        {R"({"type":"song","type":"song"})", R"(duplicate field "type" at line 1 column 21)"},
        {R"({"type":5})", R"(invalid type for "type": integer 5, expected one of "catalog", "song" at line 1 column 9)"},
        {R"({"type":"song","id":"a","offset":-1})",
         R"(invalid value for "offset": integer -1, expected an unsigned 64-bit integer at line 1 column 35)"},
        {R"({"type":"song","id":"a","offset":1.5})",
         R"(invalid type for "offset": floating point 1.5, expected an unsigned 64-bit integer at line 1 column 36)"},
        {R"({"type":"song","id":"a","offset":"7"})",
         R"(invalid type for "offset": string "7", expected an unsigned 64-bit integer at line 1 column 36)"},
        {R"({"type":"song","id":"a","offset":1e3})",
         R"(invalid type for "offset": floating point 1e3, expected an unsigned 64-bit integer at line 1 column 36)"},
        {R"({"type":"song","id":"a","offset":18446744073709551616})",
         R"(invalid type for "offset": floating point 18446744073709551616, expected an unsigned 64-bit integer at line 1 column 53)"},
        {R"({"type":"song","id":"a","offset":1e999})",
         R"(invalid type for "offset": floating point 1e999, expected an unsigned 64-bit integer at line 1 column 38)"},
        {R"({"type":"song","id":"a","offset":-1e999})",
         R"(invalid type for "offset": floating point -1e999, expected an unsigned 64-bit integer at line 1 column 39)"},
        {R"({"type":"song","id":"a","offset":)" + std::string(5000, '9') + "}",
         R"(invalid type for "offset": floating point )" + std::string(100, '9') +
             "\xe2\x80\xa6, expected an unsigned 64-bit integer at line 1 column 5033"},
        {"\xef\xbb\xbf{\"type\":\"catalog\"}", "unexpected byte-order mark at line 1 column 0"},
        {R"({"type":"song","id":7,"offset":0})", R"(invalid type for "id": integer 7, expected a string at line 1 column 21)"},
        {R"({"type":"song","id":"a","offset":0,"hash":false})",
         R"(invalid type for "hash": boolean false, expected a string or null at line 1 column 47)"},
        {"{\"type\":\"song\",\n  \"id\":\"a\",\n  \"offset\":1.5\n}",
         R"(invalid type for "offset": floating point 1.5, expected an unsigned 64-bit integer at line 3 column 14)"},
        {R"("catalog")", R"(invalid type: string "catalog", expected internally tagged enum Request at line 1 column 9)"},
        {"null", "invalid type: null, expected internally tagged enum Request at line 1 column 4"},
        {R"(["song","a",7,null])", "invalid type: an array, expected internally tagged enum Request at line 1 column 1"},
        {"{\"type\":\"catalog\"}\n{\"type\":\"catalog\"}", "trailing characters at line 2 column 1"},
        {R"({"type":"catalog"}x)", "trailing characters at line 1 column 19"},
        {nested(129), "recursion limit exceeded at line 1 column 153"},
    };
    for (const auto& c : cases) {
        const auto read = decodeMessage<Request>(c.body);
        ASSERT_FALSE(read.ok()) << c.body;
        // The whole text is compared, so changing the wording of a fault means changing this table
        // as well.
        EXPECT_EQ(read.error(), c.fault) << c.body;
    }
}

TEST(Messages, SyntaxErrorsKeepTheReadersTextAndOurPlace) {
    const struct {
        std::string body;
        std::string text;
        std::string place;
    } cases[] = {
        {"", "unexpected end of input", " at line 1 column 0"},
        {"{\"type\":\"catalog\"", "unexpected end of input", " at line 1 column 17"},
        {"{\"type\":\"catalog\",}", "unexpected '}'", " at line 1 column 19"},
        {"{\n\"type\":tru}", "invalid literal", " at line 2 column 11"},
        {"{\"type\":\"a\xff\"}", "invalid string: ill-formed UTF-8 byte", " at line 1 column 11"},
        {R"({"type":"song","id":"\ud83c","offset":0})", "surrogate", ""},
        {"{\"type\":\"a\x01\"}", "control character", ""},
    };
    for (const auto& c : cases) {
        const auto read = decodeMessage<Request>(c.body);
        ASSERT_FALSE(read.ok()) << c.body;
        EXPECT_NE(read.error().find(c.text), std::string::npos) << read.error();
        EXPECT_TRUE(read.error().ends_with(c.place)) << read.error();
        // The byte 0xff cannot occur in valid UTF-8, so finding it would mean that the fault text
        // quotes the broken input raw.
        EXPECT_EQ(read.error().find("\xff"), std::string::npos) << "fault texts are valid UTF-8";
    }
}

TEST(Messages, ReadsAnswers) {
    // A case with an expected response must be read; one with nullopt must be refused with exactly
    // the given fault. A song's hash is required here, so null is refused, whereas a request
    // accepts it. Fields of another kind are ignored even with a wrong type, like "entries" in a
    // song. Faults inside an entry are placed there: the missing title is reported at column 61,
    // the entry's own closing brace, before the list and the message end.
    const struct {
        std::string body;
        std::optional<Response> expected;
        std::string fault;
    } cases[] = {
        {R"({"type":"song","size":10,"hash":"h","offset":4})", Response{Response::Song{10, "h", 4}}, ""},
        {R"({"offset":0,"hash":"h","size":0,"type":"song","entries":"not a list"})", Response{Response::Song{0, "h", 0}}, ""},
        {R"({"type":"missing","size":"x"})", Response{Response::Missing{}}, ""},
        {R"({"type":"catalog","entries":[]})", Response{Response::Catalog{}}, ""},
        {R"({"type":"song","size":10,"hash":null,"offset":0})", std::nullopt,
         R"(invalid type for "hash": null, expected a string at line 1 column 36)"},
        {R"({"type":"song","size":10,"offset":0})", std::nullopt, R"(missing field "hash" at line 1 column 36)"},
        {R"({"type":"catalog"})", std::nullopt, R"(missing field "entries" at line 1 column 18)"},
        {R"({"type":"catalog","entries":{}})", std::nullopt,
         R"(invalid type for "entries": an object, expected a list of song entries at line 1 column 29)"},
        {R"({"type":"catalog","entries":[{"song_id":"s","audio_hash":"a"}]})", std::nullopt,
         R"(missing field "title" at line 1 column 61)"},
        {R"({"type":"catalog","entries":[["s","T",null,"a",null]]})", std::nullopt,
         R"(invalid type: an array, expected a song entry at line 1 column 30)"},
        {R"({"type":"catalog","entries":[{"song_id":"s","title":"T","audio_hash":"a","artist":1}]})", std::nullopt,
         R"(invalid type for "artist": integer 1, expected a string or null at line 1 column 83)"},
        {R"({"type":"done"})", std::nullopt,
         R"(unknown variant "done", expected one of "catalog", "song", "missing" at line 1 column 14)"},
    };
    for (const auto& c : cases) {
        const auto read = decodeMessage<Response>(c.body);
        // The fault column is not looked at when a response is expected.
        if (c.expected) {
            ASSERT_TRUE(read.ok()) << c.body << ": " << read.error();
            EXPECT_EQ(*read, *c.expected) << c.body;
        } else {
            ASSERT_FALSE(read.ok()) << c.body;
            EXPECT_EQ(read.error(), c.fault) << c.body;
        }
    }
}
