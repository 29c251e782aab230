// The language server protocol's wire: Content-Length framing, JSON-RPC 2.0 messages, and the
// conversion between a script's byte offsets and the protocol's positions.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes received and not yet taken as messages.
struct message_reader {
    std::string buffer;    // those before start are taken already
    std::size_t start = 0; // kept in place until it is cheap to move the rest
    // The buffer does not begin a frame: bytes of one that was dropped are skipped, without a
    // word, up to the next line that reads as a Content-Length header.
    bool dropping = false;
    // No "\r\n\r\n" starts at an offset from start below this: the header's end is sought once.
    std::size_t no_end_before = 0;
};

enum class read_outcome : unsigned char {
    message,    // body holds one whole message
    incomplete, // more bytes are needed
    bad_header, // bytes that make no message are being dropped; error says why, once for all
                // of them up to the next message
};

// A body larger than this is refused: no client sends one, and its length alone would be
// memory a stray header could claim.
inline constexpr std::size_t MAX_BODY = 256u << 20;
// A header block that has not ended within this many bytes is no header.
inline constexpr std::size_t MAX_HEADER = 8192;

void add_bytes(message_reader& reader, std::string_view bytes);
// The bytes received and not yet taken.
std::string_view bytes_waiting(const message_reader& reader);
// Takes the next whole message from the bytes received.
read_outcome next_message(message_reader& reader, std::string& body, std::string& error);

// JSON-RPC's error codes, and the protocol's own.
enum : int {
    PARSE_ERROR = -32700,
    INVALID_REQUEST = -32600,
    METHOD_NOT_FOUND = -32601,
    INVALID_PARAMS = -32602,
    INTERNAL_ERROR = -32603,
    SERVER_NOT_INITIALIZED = -32002,
    INVALID_AFTER_SHUTDOWN = -32600,
};

enum class message_kind : unsigned char {
    request,      // method and id
    notification, // method, no id
    response,     // id and result or error: the server sends no requests, so it is dropped
    invalid,      // error says why; id is the request's if it could be read, else null
};

struct incoming_message {
    message_kind kind = message_kind::invalid;
    nlohmann::json id;     // number or string; null when there is none
    std::string method;    // of a request or notification
    nlohmann::json params; // null when absent
    int error_code = 0;    // of an invalid message
    std::string error;     // of an invalid message
};

// A message nested deeper than this is refused: the server's own handling of a value may
// recurse, and no request the protocol defines comes near.
inline constexpr int MAX_NESTING = 64;

// Reads one body as JSON-RPC 2.0.
incoming_message parse_message(std::string_view body);

nlohmann::json response_message(const nlohmann::json& id, nlohmann::json result);
nlohmann::json error_message(const nlohmann::json& id, int code, std::string_view text);
nlohmann::json notification_message(std::string_view method, nlohmann::json params);
// The message with its header, ready to write.
std::string framed(const nlohmann::json& message);
// The response to a request whose result is JSON text already, framed.
std::string framed_response(const nlohmann::json& id, std::string_view result);

// Where each line of a text starts, for turning offsets into positions and back.
struct text_lines {
    std::vector<std::uint32_t> starts; // the first is 0; one more after each line feed
    std::uint32_t size = 0;            // of the text
    // The offsets, sorted, of the bytes that stand for a character outside the Basic
    // Multilingual Plane in the editor's text: two UTF-16 units each, every other byte one.
    std::vector<std::uint32_t> wide;
};

struct text_position {
    int line = 0;      // from 0: line feeds before it
    int character = 0; // from 0, within the line
    bool operator==(const text_position&) const = default;
};

// wide: as text_lines holds it; only those before the text's end are kept.
text_lines index_lines(std::string_view text, const std::vector<std::uint32_t>& wide = {});
text_position position_at(const text_lines& lines, std::uint32_t offset);
// The offset of a position; a line past the end gives the end, a character past its line's
// end the line's end.
std::uint32_t offset_at(const text_lines& lines, text_position position);
nlohmann::json position_json(text_position position);
// A range of offsets, as the protocol gives one.
nlohmann::json range_json(const text_lines& lines, std::uint32_t start, std::uint32_t end);
// JSON text written straight, for answers too large to build as values first: a string (of
// UTF-8), a position, a range.
void append_json_string(std::string& out, std::string_view text);
void append_position_json(std::string& out, text_position position);
void append_range_json(std::string& out, const text_lines& lines, std::uint32_t start,
                       std::uint32_t end);
// A position read from the protocol; false when it is not one.
bool read_position(const nlohmann::json& value, text_position& position);
// The byte offset in UTF-8 text of a position counted in UTF-16 units, clamped as offset_at
// clamps; a position inside a character is its start.
std::size_t utf8_offset_at(std::string_view text, text_position position);
