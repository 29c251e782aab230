// Framing, JSON-RPC messages and positions.
#include "lsp/protocol.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// Cuts the incoming byte stream into messages, checks them as JSON-RPC, builds the outgoing ones
// and converts between byte offsets and editor positions. Bytes collect in the reader's buffer;
// next_message takes at most one body out per call, and parse_message sorts that body into a kind,
// with code and text filled in when it is invalid. Outgoing messages are built as JSON and get
// their header in framed. Both directions of position conversion rely on the line starts that
// index_lines gathers.
void add_bytes(message_reader& reader, std::string_view bytes) { reader.buffer.append(bytes); }

static bool same_name(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many bytes of b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
               return lower(x) == lower(y);
           });
}

static std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The body length the header block states; false with error set when it states none.
static bool content_length(std::string_view block, std::size_t& length, std::string& error) {
    bool found = false;
    while (!block.empty()) {
        const std::size_t end = block.find("\r\n");
        // On the last line end is npos: substr takes the rest, and the block is then emptied,
        // which ends the loop.
        const std::string_view line = block.substr(0, end);
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            error = "header line without a colon";
            return false;
        }
        if (!same_name(trimmed(line.substr(0, colon)), "Content-Length"))
            continue;
        const std::string_view value = trimmed(line.substr(colon + 1));
        std::size_t n = 0;
        const auto [rest, code] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The number must fill the whole value: "12x" stops at the "x" and is refused. So are an
        // empty value, a sign, since n is unsigned, and a number too large for n.
        if (code != std::errc() || rest != value.data() + value.size() || value.empty()) {
            error = "Content-Length is not a number";
            return false;
        }
        // next_message waits until the whole body is buffered, so this limit bounds how much one
        // header can make it wait for.
        if (n > MAX_BODY) {
            error = "Content-Length too large";
            return false;
        }
        // A repeated header overwrites the earlier length; the last one counts.
        length = n;
        found = true;
    }
    if (!found)
        error = "no Content-Length header";
    return found;
}

// After a bad header: on to the next "Content-Length" after the bad block's first byte, or,
// when there is none, past the block (or all but a tail that may begin a header).
static void drop_to_next_header(std::string& buffer, std::size_t block_end) {
    constexpr std::string_view name = "Content-Length";
    // Searching from 0 would find a bad block that begins with the name, erase nothing and fail on
    // it again at the next call. When neither a name nor a block end is known, the last 13 bytes
    // stay, as the 14-byte name may be split between two reads.
    const std::size_t next = buffer.find(name, 1);
    if (next != std::string::npos)
        buffer.erase(0, next);
    else if (block_end != std::string::npos)
        buffer.erase(0, block_end + 4);
    else
        buffer.erase(0, buffer.size() - std::min(buffer.size(), name.size() - 1));
}

// One read may bring several messages, so call this until it returns incomplete. That outcome
// leaves the buffer untouched, and the next call starts over with the added bytes; body is set
// only for message, error only for bad_header.
read_outcome next_message(message_reader& reader, std::string& body, std::string& error) {
    std::string& buffer = reader.buffer;
    const std::size_t end = buffer.find("\r\n\r\n");
    // An unfinished header block is waited for only up to MAX_HEADER bytes, so input that never
    // ends its header cannot pile up.
    if (end == std::string::npos && buffer.size() <= MAX_HEADER)
        return read_outcome::incomplete;
    std::size_t length = 0;
    if (end == std::string::npos || end > MAX_HEADER) {
        error = "header block too long";
        drop_to_next_header(buffer, std::string::npos);
        return read_outcome::bad_header;
    }
    if (!content_length(std::string_view(buffer).substr(0, end), length, error)) {
        drop_to_next_header(buffer, end);
        return read_outcome::bad_header;
    }
    // The find above matched four bytes, so end + 4 is at most the buffer's size and the
    // subtraction cannot wrap. For "Content-Length: 2", end is 17, the body starts at 21 and 23
    // bytes are needed.
    if (buffer.size() - (end + 4) < length)
        return read_outcome::incomplete;
    body.assign(buffer, end + 4, length);
    // What follows the body is the start of the next message and stays at the front of the buffer.
    buffer.erase(0, end + 4 + length);
    return read_outcome::message;
}

// The id defaults to null for failures where no usable id was read; the other checks pass it on,
// so that the sender can match the error to its request.
static incoming_message invalid(int code, std::string text, nlohmann::json id = nullptr) {
    incoming_message message;
    message.kind = message_kind::invalid;
    message.error_code = code;
    message.error = std::move(text);
    message.id = std::move(id);
    return message;
}

incoming_message parse_message(std::string_view body) {
    // The false turns exceptions off: bad input gives a discarded value, tested next.
    nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded())
        return invalid(PARSE_ERROR, "the message is not JSON");
    if (!value.is_object())
        return invalid(INVALID_REQUEST, "the message is not an object");
    const auto version = value.find("jsonrpc");
    nlohmann::json id = nullptr;
    const auto id_at = value.find("id");
    const bool has_id = id_at != value.end();
    if (has_id) {
        // Null only in the answer to a message whose id could not be read.
        if (!id_at->is_number_integer() && !id_at->is_string() && !id_at->is_null())
            return invalid(INVALID_REQUEST, "id is neither a number nor a string");
        id = *id_at;
    }
    // Tested only after the id is read, so that this error can carry it.
    if (version == value.end() || *version != "2.0")
        return invalid(INVALID_REQUEST, "jsonrpc is not \"2.0\"", id);
    const auto method = value.find("method");
    if (method == value.end()) {
        // No method, but an id with a result or an error, is the other side's answer to a request.
        // Only its id is kept.
        if (has_id && (value.contains("result") || value.contains("error"))) {
            incoming_message message;
            message.kind = message_kind::response;
            message.id = std::move(id);
            return message;
        }
        return invalid(INVALID_REQUEST, "no method", id);
    }
    if (!method->is_string())
        return invalid(INVALID_REQUEST, "method is not a string", id);
    // A null id passed the type check above because a response may have one; a request may not.
    if (has_id && id.is_null())
        return invalid(INVALID_REQUEST, "a request's id is null");
    incoming_message message;
    message.kind = has_id ? message_kind::request : message_kind::notification;
    message.id = std::move(id);
    message.method = method->get<std::string>();
    if (const auto params = value.find("params"); params != value.end()) {
        // Some clients send null for no parameters.
        if (params->is_null())
            return message;
        // The id has been moved into message by now, so the error must take it from there.
        if (!params->is_object() && !params->is_array())
            return invalid(INVALID_REQUEST, "params is neither an object nor an array", message.id);
        message.params = std::move(*params);
    }
    return message;
}

nlohmann::json response_message(const nlohmann::json& id, nlohmann::json result) {
    // Each inner list is a pair starting with a string, which makes the library build an object
    // and not an array.
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

nlohmann::json error_message(const nlohmann::json& id, int code, std::string_view text) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}};
}

nlohmann::json notification_message(std::string_view method, nlohmann::json params) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

std::string framed(const nlohmann::json& message) {
    // Every text the server writes is UTF-8 already; replace keeps a slip from throwing.
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The header counts bytes, not characters, so the length is taken from the finished UTF-8
    // body.
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

// The starts ascend and begin with 0, even for an empty text, and position_at depends on both.
// "ab\ncd" gives starts 0 and 3 with size 5; a final line feed adds an empty last line.
text_lines index_lines(std::string_view text) {
    text_lines lines;
    // Offsets are kept in 32 bits, so text beyond UINT32_MAX bytes is not indexed.
    lines.size = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
    lines.starts.push_back(0);
    const char* const begin = text.data();
    const char* const end = begin + lines.size;
    for (const char* at = begin; at < end;) {
        const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (feed == nullptr)
            break;
        at = static_cast<const char*>(feed) + 1;
        lines.starts.push_back(static_cast<std::uint32_t>(at - begin));
    }
    return lines;
}

// A script's bytes are code page 437, every one a character of the Basic Multilingual Plane,
// so one byte is one UTF-16 code unit: the protocol's character is the byte offset in the line.
// The line is the physical one (line feeds counted), not the language's line number, which
// passes over line feeds inside literals.
text_position position_at(const text_lines& lines, std::uint32_t offset) {
    offset = std::min(offset, lines.size);
    const auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
    const auto line = static_cast<std::size_t>(after - lines.starts.begin()) - 1;
    return {static_cast<int>(line), static_cast<int>(offset - lines.starts[line])};
}

std::uint32_t offset_at(const text_lines& lines, text_position position) {
    if (position.line < 0)
        return 0;
    const auto line = static_cast<std::size_t>(position.line);
    if (line >= lines.starts.size())
        return lines.size;
    const std::uint32_t start = lines.starts[line];
    // The line's end is its line feed, or the end of the text.
    const std::uint32_t end =
        line + 1 < lines.starts.size() ? lines.starts[line + 1] - 1 : lines.size;
    if (position.character < 0)
        return start;
    // Added in 64 bits: a large character plus start could wrap in 32 and land before the line.
    const auto wanted =
        static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(position.character);
    return wanted > end ? end : static_cast<std::uint32_t>(wanted);
}

nlohmann::json position_json(text_position position) {
    return {{"line", position.line}, {"character", position.character}};
}

// An end before start gives an empty range at start, not a reversed one.
nlohmann::json range_json(const text_lines& lines, std::uint32_t start, std::uint32_t end) {
    return {{"start", position_json(position_at(lines, start))},
            {"end", position_json(position_at(lines, std::max(start, end)))}};
}

// On false, position keeps its old value.
bool read_position(const nlohmann::json& value, text_position& position) {
    if (!value.is_object())
        return false;
    const auto line = value.find("line");
    const auto character = value.find("character");
    if (line == value.end() || character == value.end() || !line->is_number_integer() ||
        !character->is_number_integer())
        return false;
    // Clamped while still 64 bits wide, since narrowing first could change the value: -1 becomes 0
    // and 3000000000 becomes 2147483647.
    const auto clamp = [](std::int64_t n) {
        return static_cast<int>(std::clamp<std::int64_t>(n, 0, INT32_MAX));
    };
    position = {clamp(line->get<std::int64_t>()), clamp(character->get<std::int64_t>())};
    return true;
}
