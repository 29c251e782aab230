/*
 * Checks how a byte stream is cut into framed messages, how JSON-RPC bodies are told valid from
 * invalid, and how byte offsets turn into line and character positions. The stream tests feed a
 * reader with add_bytes, then drain it into a list of strings, so that both the outcomes and their
 * order are compared. Message tests parse and build bodies, in places sending a built frame back
 * through the reader. Position tests run tables of expected numbers over small texts, mostly in
 * both directions. Each test makes its own reader or line index, so none needs another to have
 * run.
 */
#include "lsp/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The length counts the bytes of the body, not its characters: "[]" is announced as 2.
static std::string frame_body(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Every outcome the reader gives for bytes, until it needs more.
static std::vector<std::string> read_all(message_reader& reader) {
    std::vector<std::string> got;
    std::string body;
    std::string error;
    // Only incomplete ends the loop, so a reader that kept giving outcomes without using up bytes
    // would hang the test here.
    for (;;) {
        const read_outcome outcome = next_message(reader, body, error);
        if (outcome == read_outcome::incomplete)
            return got;
        // The prefix tells an empty body from no outcome: a frame of length 0 adds "message:", a
        // frame still waiting adds nothing.
        got.push_back(outcome == read_outcome::message ? "message:" + body : "bad:" + error);
    }
}

// Draining after each byte stops the reader at every possible cut: inside a header name, between
// CR and LF, inside a body. An outcome given too early would be an extra entry in got.
TEST(MessageReader, TakesMessagesArrivingByteByByte) {
    const std::string bytes = frame_body("{\"a\":1}") + frame_body("[]");
    message_reader reader;
    std::vector<std::string> got;
    for (const char c : bytes) {
        // The view covers the loop's own copy of the byte, gone at the next turn, so the reader
        // has to keep the byte and not the view.
        add_bytes(reader, std::string_view(&c, 1));
        for (const std::string& m : read_all(reader))
            got.push_back(m);
    }
    EXPECT_EQ((std::vector<std::string>{"message:{\"a\":1}", "message:[]"}), got);
    // A byte left over here would become the start of the next header block.
    EXPECT_TRUE(bytes_waiting(reader).empty());
}

struct header_case {
    std::string bytes;
    // In the order read; an empty list means the reader is still waiting for bytes.
    std::vector<std::string> outcomes;
};

// A length of 23 digits fits no 64-bit integer and is reported as no number, while 999999999999
// does fit and is reported as too large. After a bad block the reader looks for the next
// Content-Length, so the "{}x" behind two conflicting lengths is skipped without an error of its
// own.
const header_case header_cases[] = {
    // Other headers, any case of the name, blanks around the value.
    {"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\ncontent-length:  2 \r\n\r\n{}",
     {"message:{}"}},
    {"Content-Length: 0\r\n\r\n", {"message:"}},
    // A bad block is dropped whole and the next message is still read.
    {"Content-Type: x\r\n\r\n" + frame_body("{}"), {"bad:no Content-Length header", "message:{}"}},
    {"Content-Length: 1x\r\n\r\n" + frame_body("{}"),
     {"bad:Content-Length is not a number", "message:{}"}},
    {"Content-Length: -1\r\n\r\n" + frame_body("{}"),
     {"bad:Content-Length is not a number", "message:{}"}},
    {"Content-Length: 99999999999999999999999\r\n\r\n", {"bad:Content-Length is not a number"}},
    {"Content-Length: 999999999999\r\n\r\n", {"bad:Content-Length too large"}},
    {"garbage\r\n\r\n" + frame_body("1"), {"bad:header line without a colon", "message:1"}},
    {"Content-Type: x\r\n\r\n{}", {"bad:no Content-Length header"}},
    // A body that has not all arrived waits.
    {"Content-Length: 10\r\n\r\n{}", {}},
    // Two lengths: the same one is one length; two others, no frame at all (nor its body).
    {"Content-Length: 2\r\ncontent-length:2\r\n\r\n{}", {"message:{}"}},
    {"Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}x" + frame_body("{}"),
     {"bad:conflicting Content-Length headers", "message:{}"}},
    {"Content-Length: 3\r\nContent-Length: 2\r\n\r\n" + frame_body("1"),
     {"bad:conflicting Content-Length headers", "message:1"}},
    // A word for all that is dropped between two messages.
    {"Content-Length: 2\r\nbad\r\n\r\n{}Content-Length: 2\r\nbad\r\n\r\n{}" + frame_body("3") +
         "Content-Type: x\r\n\r\n" + frame_body("6"),
     {"bad:header line without a colon", "message:3", "bad:no Content-Length header", "message:6"}},
    {"Content-Length: 1\r\nContent-Length: 1\r\nbad\r\n\r\n" + frame_body("4"),
     {"bad:header line without a colon", "message:4"}},
    {"Content-Length: x\r\n\r\nContent-LengthContent-Length:\r\n\r\n" + frame_body("5"),
     {"bad:Content-Length is not a number", "message:5"}},
};

TEST(MessageReader, ReadsHeadersAndDropsBadBlocks) {
    for (const header_case& c : header_cases) {
        SCOPED_TRACE(c.bytes);
        // A new reader for each row, since some rows end with bytes still waiting that would run
        // into the next one.
        message_reader reader;
        add_bytes(reader, c.bytes);
        EXPECT_EQ(c.outcomes, read_all(reader));
    }
}

TEST(MessageReader, DropsAHeaderThatNeverEnds) {
    message_reader reader;
    // No line end at all, so only the bound on the header's size can end the wait.
    add_bytes(reader, std::string(MAX_HEADER + 100, 'x'));
    EXPECT_EQ((std::vector<std::string>{"bad:header block too long"}), read_all(reader));
    // Content-Length is 14 bytes long, so what may stay behind is at most 13 bytes, too few for a
    // whole name.
    EXPECT_LT(bytes_waiting(reader).size(), 14u);
    // The frame is read with no second error: the bytes kept from the junk belong to the frame
    // already reported.
    add_bytes(reader, frame_body("{}"));
    EXPECT_EQ((std::vector<std::string>{"message:{}"}), read_all(reader));
}

// Junk is one dropped frame however long it is and however it arrives, and costs no more
// than reading it: 10 MB of header names in the server's pieces.
TEST(MessageReader, SaysOnceForJunkThatLooksLikeHeaders) {
    struct junk_case {
        // Repeated until the junk reaches 10 MB, so that the places where it is cut into pieces
        // fall at varying points of the unit.
        std::string unit;
        // The only error expected for the whole input; later faults in the same junk are not
        // reported again.
        std::string first_error;
    };
    const junk_case cases[] = {
        {"Content-Length", "header block too long"},
        {"Content-Length:", "header block too long"},
        {"Content-Length: 1", "header block too long"},
        {"Content-Length: 12\r\n", "header block too long"},
        {"Content-Length: 1\r\nx\r\n\r\n", "header line without a colon"},
        {"\r\n\r\nContent-Length", "no Content-Length header"},
    };
    for (const junk_case& c : cases) {
        SCOPED_TRACE(c.unit);
        std::string junk;
        while (junk.size() < (10u << 20))
            junk += c.unit;
        // A blank line ends the last header block of the junk, so the good frame added afterwards
        // starts a block of its own.
        junk += "x\r\n\r\n";
        message_reader reader;
        std::vector<std::string> got;
        // Pieces of 65536 bytes: 160 full ones and a short last one, which substr cuts off at the
        // end of the junk.
        for (std::size_t at = 0; at < junk.size(); at += 1 << 16) {
            add_bytes(reader, std::string_view(junk).substr(at, 1 << 16));
            for (const std::string& m : read_all(reader))
                got.push_back(m);
            // Checked after draining: at most one unfinished header block and one piece may be
            // held, however much junk has gone by.
            ASSERT_LE(bytes_waiting(reader).size(), MAX_HEADER + (1u << 16));
        }
        add_bytes(reader, frame_body("{}"));
        for (const std::string& m : read_all(reader))
            got.push_back(m);
        EXPECT_EQ((std::vector<std::string>{"bad:" + c.first_error, "message:{}"}), got);
    }
}

TEST(MessageReader, FindsTheNextHeaderAfterGarbage) {
    message_reader reader;
    // The first good header stands on the same line as the junk, so the reader has to find the
    // name inside a line, not just at its start. The second frame announces 5 bytes and brings 2,
    // so it gives no outcome until "cde" arrives.
    add_bytes(reader, "\x01\x02 junk {" + frame_body("{}") + "Content-Length: 5\r\n\r\nab");
    EXPECT_EQ((std::vector<std::string>{"bad:no Content-Length header", "message:{}"}),
              read_all(reader));
    add_bytes(reader, "cde");
    EXPECT_EQ((std::vector<std::string>{"message:abcde"}), read_all(reader));
}

// The body has 49 characters but 50 bytes, as the accented letter takes two. A length of 49 would
// hand back the body without its closing brace.
TEST(Messages, FramedCountsBytesOfTheUtf8Body) {
    const std::string out = framed(notification_message("m", {{"t", "\xc3\xa9"}}));
    message_reader reader;
    add_bytes(reader, out);
    std::string body;
    std::string error;
    ASSERT_EQ(read_outcome::message, next_message(reader, body, error));
    EXPECT_EQ("{\"jsonrpc\":\"2.0\",\"method\":\"m\",\"params\":{\"t\":\"\xc3\xa9\"}}", body);
}

// The members present decide the kind: a method with an id is a request, a method without one a
// notification, and a result or error without a method a response.
TEST(Messages, TellsRequestsNotificationsAndResponses) {
    const incoming_message request =
        parse_message(R"({"jsonrpc":"2.0","id":7,"method":"shutdown"})");
    EXPECT_EQ(message_kind::request, request.kind);
    EXPECT_EQ(7, request.id);
    EXPECT_EQ("shutdown", request.method);
    // Params left out read as null, so a handler can test for them without looking for the member.
    EXPECT_TRUE(request.params.is_null());

    const incoming_message named =
        parse_message(R"({"jsonrpc":"2.0","id":"a","method":"m","params":{"x":[1]}})");
    EXPECT_EQ(message_kind::request, named.kind);
    EXPECT_EQ("a", named.id);
    EXPECT_EQ(1, named.params["x"][0]);

    const incoming_message notification = parse_message(R"({"jsonrpc":"2.0","method":"exit"})");
    EXPECT_EQ(message_kind::notification, notification.kind);
    EXPECT_TRUE(notification.id.is_null());

    // A null id is accepted in a response, though the table of invalid bodies refuses it in a
    // request.
    EXPECT_EQ(message_kind::response,
              parse_message(R"({"jsonrpc":"2.0","id":1,"result":null})").kind);
    EXPECT_EQ(message_kind::response,
              parse_message(R"({"jsonrpc":"2.0","id":null,"error":{"code":1}})").kind);
}

struct invalid_case {
    std::string body;
    int code;
    // The id to answer with: null where the body has none or has one that is neither a string nor
    // an integer.
    nlohmann::json id;
};

// Text that is not JSON, the empty one and stray bytes included, gives PARSE_ERROR; JSON of the
// wrong shape gives INVALID_REQUEST. A usable id is still returned with the second, so that the
// error can be matched to its request.
const invalid_case invalid_cases[] = {
    {"", PARSE_ERROR, nullptr},
    {"{\"jsonrpc\":\"2.0\",", PARSE_ERROR, nullptr},
    {"\xff", PARSE_ERROR, nullptr},
    {"[1,2]", INVALID_REQUEST, nullptr},
    {R"({"jsonrpc":"1.0","id":3,"method":"m"})", INVALID_REQUEST, 3},
    {R"({"id":3,"method":"m"})", INVALID_REQUEST, 3},
    {R"({"jsonrpc":"2.0","id":{},"method":"m"})", INVALID_REQUEST, nullptr},
    {R"({"jsonrpc":"2.0","id":1.5,"method":"m"})", INVALID_REQUEST, nullptr},
    {R"({"jsonrpc":"2.0","id":null,"method":"m"})", INVALID_REQUEST, nullptr},
    {R"({"jsonrpc":"2.0","id":4,"method":5})", INVALID_REQUEST, 4},
    {R"({"jsonrpc":"2.0","id":4})", INVALID_REQUEST, 4},
    {R"({"jsonrpc":"2.0","id":"x","method":"m","params":3})", INVALID_REQUEST, "x"},
    // Nested past the bound, wherever: refused, with the id when it can be read.
    {R"({"jsonrpc":"2.0","id":5,"method":"m","params":)" + std::string(200000, '[') +
         std::string(200000, ']') + "}",
     INVALID_REQUEST, 5},
    {R"({"jsonrpc":"2.0","method":"m","params":{"a":)" + std::string(100000, '[') + "{}" +
         std::string(100000, ']') + "}}",
     INVALID_REQUEST, nullptr},
    {std::string(200000, '[') + std::string(200000, ']'), INVALID_REQUEST, nullptr},
    {R"({"id":"n","jsonrpc":"2.0","method":"m","params":[)" + std::string(MAX_NESTING, '[') +
         std::string(MAX_NESTING, ']') + "]}",
     INVALID_REQUEST, "n"},
};

TEST(Messages, RefusesWhatIsNoJsonRpc) {
    for (const invalid_case& c : invalid_cases) {
        SCOPED_TRACE(c.body);
        const incoming_message m = parse_message(c.body);
        EXPECT_EQ(message_kind::invalid, m.kind);
        EXPECT_EQ(c.code, m.error_code);
        EXPECT_EQ(c.id, m.id);
        // The wording is left free; only its presence is required.
        EXPECT_FALSE(m.error.empty());
    }
}

// The outer object counts as a level, so params may hold MAX_NESTING - 1 arrays. With a bound of
// 4, deep would be "[[[1]]]".
TEST(Messages, KeepsWhatIsNestedWithinTheBound) {
    std::string deep;
    for (int level = 1; level < MAX_NESTING; ++level)
        deep += "[";
    deep += "1" + std::string(MAX_NESTING - 1, ']');
    const incoming_message m =
        parse_message(R"({"jsonrpc":"2.0","id":1,"method":"m","params":)" + deep + "}");
    // Stops here on a refusal, because at() below throws on a value that is not an array.
    ASSERT_EQ(message_kind::request, m.kind) << m.error;
    const nlohmann::json* inner = &m.params;
    // params is already the first array, hence the start at 2: with a bound of 4, two steps reach
    // the third and innermost array.
    for (int level = 2; level < MAX_NESTING; ++level)
        inner = &inner->at(0);
    EXPECT_EQ(1, inner->at(0));
}

TEST(Messages, ErrorsCarryTheIdAndCode) {
    const nlohmann::json e = error_message(9, METHOD_NOT_FOUND, "no method x");
    EXPECT_EQ(9, e["id"]);
    // The number is written out because clients see it on the wire, so a changed constant fails
    // here.
    EXPECT_EQ(-32601, e["error"]["code"]);
    EXPECT_EQ("no method x", e["error"]["message"]);
    EXPECT_TRUE(error_message(nullptr, PARSE_ERROR, "")["id"].is_null());
}

// The byte 0xff never occurs in UTF-8, and the JSON library's default dump throws on it. The frame
// has to carry U+FFFD, the bytes ef bf bd, in its place.
TEST(Messages, FramedReplacesBytesThatAreNoUtf8) {
    const std::string out = framed(response_message(1, "a\xff"));
    EXPECT_NE(std::string::npos, out.find("a\xef\xbf\xbd"));
}

// Positions: a byte is one UTF-16 unit; the line counts every line feed, even one inside a
// literal, and a CR before a line feed is the line's last character.
TEST(Positions, ConvertOffsetsBothWays) {
    const std::string text = "ab\r\n\"x\ny\"\n\xb0\xb1z";
    const text_lines lines = index_lines(text);
    // The rows below all rest on these starts, so a wrong index ends the test at once.
    ASSERT_EQ((std::vector<std::uint32_t>{0, 4, 7, 10}), lines.starts);
    struct point {
        std::uint32_t offset;
        int line;
        int character;
    };
    const point points[] = {{0, 0, 0}, {2, 0, 2}, {3, 0, 3},  {4, 1, 0},  {6, 1, 2},
                            {7, 2, 0}, {9, 2, 2}, {11, 3, 1}, {12, 3, 2}, {13, 3, 3}};
    for (const point& p : points) {
        SCOPED_TRACE(p.offset);
        const text_position at = position_at(lines, p.offset);
        EXPECT_EQ(p.line, at.line);
        EXPECT_EQ(p.character, at.character);
        EXPECT_EQ(p.offset, offset_at(lines, at));
    }
}

TEST(Positions, ClampPastTheEnd) {
    const text_lines lines = index_lines("abc\nde");
    EXPECT_EQ(3u, offset_at(lines, {0, 99}));
    EXPECT_EQ(6u, offset_at(lines, {1, 99}));
    EXPECT_EQ(6u, offset_at(lines, {7, 0}));
    EXPECT_EQ(0u, offset_at(lines, {-1, 5}));
    EXPECT_EQ(4u, offset_at(lines, {1, -3}));
    const text_position end = position_at(lines, 1000);
    EXPECT_EQ(1, end.line);
    EXPECT_EQ(2, end.character);
    const text_lines empty = index_lines("");
    EXPECT_EQ(0u, offset_at(empty, {3, 3}));
}

TEST(Positions, ReadsOnlyPositions) {
    text_position p;
    EXPECT_TRUE(read_position({{"line", 2}, {"character", 5}}, p));
    EXPECT_EQ(2, p.line);
    EXPECT_EQ(5, p.character);
    EXPECT_TRUE(read_position({{"line", 1e3}, {"character", -4}}, p) == false);
    EXPECT_FALSE(read_position({{"line", "2"}, {"character", 5}}, p));
    EXPECT_FALSE(read_position({{"line", 2}}, p));
    EXPECT_FALSE(read_position(nlohmann::json::array(), p));
    EXPECT_FALSE(read_position({{"line", 2}, {"character", -1}}, p));
    EXPECT_FALSE(read_position({{"line", -1}, {"character", 0}}, p));
    // Too large a line is held at the maximum, not refused. Plain narrowing to 32 bits would turn
    // it into 1215752191, a line that looks real.
    EXPECT_TRUE(read_position({{"line", 99999999999LL}, {"character", 4}}, p));
    EXPECT_EQ(INT32_MAX, p.line);
    EXPECT_EQ(4, p.character);
}

// A character outside the Basic Multilingual Plane in the editor's text is one byte here and
// two UTF-16 units there: `x = "😀" + Zed()` puts Zed at 11.
TEST(Positions, CountTwoUnitsForCharactersOutsideThePlane) {
    const std::string text = "x = \"?\" + Zed()\n??a?b\nend";
    const text_lines lines = index_lines(text, {5, 16, 17, 19, 99});
    // 99 lies past the 25 bytes of the text and is dropped.
    EXPECT_EQ((std::vector<std::uint32_t>{5, 16, 17, 19}), lines.wide);
    struct point {
        std::uint32_t offset;
        int line;
        int character;
    };
    const point points[] = {{5, 0, 5},  {6, 0, 7},  {10, 0, 11}, {15, 0, 16},
                            {16, 1, 0}, {17, 1, 2}, {18, 1, 4},  {19, 1, 5},
                            {20, 1, 7}, {21, 1, 8}, {22, 2, 0},  {25, 2, 3}};
    for (const point& p : points) {
        SCOPED_TRACE(p.offset);
        EXPECT_EQ((text_position{p.line, p.character}), position_at(lines, p.offset));
        EXPECT_EQ(p.offset, offset_at(lines, {p.line, p.character}));
    }
    // Between the two units of one character: the character; past the line: its end.
    EXPECT_EQ(5u, offset_at(lines, {0, 6}));
    EXPECT_EQ(16u, offset_at(lines, {1, 1}));
    EXPECT_EQ(17u, offset_at(lines, {1, 3}));
    EXPECT_EQ(19u, offset_at(lines, {1, 6}));
    EXPECT_EQ(21u, offset_at(lines, {1, 50}));
}

// The literal is split before the b because a hex escape takes all hex digits that follow, and b
// is one.
TEST(Positions, FindUtf16PositionsInUtf8Text) {
    // "é" is two bytes and one unit, "€" three bytes and one unit, "😀" four bytes and two.
    const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"
                             "b\n\xf0\x9f\x98\x80\nz";
    struct point {
        text_position at;
        std::size_t offset;
    };
    const point points[] = {{{0, 0}, 0},  {{0, 1}, 1},  {{0, 2}, 3},   {{0, 3}, 6},  {{0, 4}, 6},
                            {{0, 5}, 10}, {{0, 6}, 11}, {{0, 60}, 11}, {{1, 0}, 12}, {{1, 2}, 16},
                            {{2, 1}, 18}, {{9, 0}, 18}, {{-1, 4}, 0},  {{1, -2}, 12}};
    for (const point& p : points) {
        SCOPED_TRACE(std::to_string(p.at.line) + ":" + std::to_string(p.at.character));
        EXPECT_EQ(p.offset, utf8_offset_at(text, p.at));
    }
}

// Text written straight reads back as the same values.
TEST(Messages, JsonWrittenStraightReadsBack) {
    // All of ASCII but NUL, so the quote, the backslash and the control characters that JSON must
    // escape are included, then characters of two and four bytes.
    std::string every;
    for (int c = 1; c < 0x80; ++c)
        every += static_cast<char>(c);
    every += "\xc3\xa9\xf0\x9f\x98\x80";
    std::string out = "[";
    append_json_string(out, every);
    out += ",";
    append_json_string(out, "");
    out += ",";
    const text_lines lines = index_lines("ab\n?d", {3});
    append_range_json(out, lines, 1, 5);
    out += "]";
    const nlohmann::json back = nlohmann::json::parse(out);
    EXPECT_EQ(every, back[0]);
    EXPECT_EQ("", back[1]);
    EXPECT_EQ(range_json(lines, 1, 5), back[2]);
    EXPECT_EQ(3, back[2]["end"]["character"]);
    // Compared as text, so the order of members, the spacing and the announced length must agree
    // too, not just the values.
    const std::string framed_text = framed_response("x", "[1]");
    EXPECT_EQ(framed(response_message("x", nlohmann::json::array({1}))), framed_text);
}
