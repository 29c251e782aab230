// Framing, JSON-RPC messages and positions.
#include "lsp/protocol.h"

#include <algorithm>
#include <charconv>
#include <cstring>

void add_bytes(message_reader& reader, std::string_view bytes) {
    // What was taken is moved out once it is at least as long as what is left.
    if (reader.start != 0 && reader.start * 2 >= reader.buffer.size()) {
        reader.buffer.erase(0, reader.start);
        reader.start = 0;
        // The room a large message took goes back once it is read.
        if (reader.buffer.capacity() > (1u << 20) &&
            reader.buffer.size() * 4 < reader.buffer.capacity())
            reader.buffer.shrink_to_fit();
    }
    reader.buffer.append(bytes);
}

std::string_view bytes_waiting(const message_reader& reader) {
    return std::string_view(reader.buffer).substr(reader.start);
}

static void take(message_reader& reader, std::size_t count) {
    reader.start += count;
    reader.no_end_before = reader.no_end_before > count ? reader.no_end_before - count : 0;
}

static bool same_name(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many bytes of b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
               return lower(x) == lower(y);
           });
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

static std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr std::string_view LENGTH_NAME = "Content-Length";

// Where a frame that cannot be read ends, for the next search: the line it failed on (every
// frame starting before it holds that line too), or past its whole block.
struct bad_frame {
    std::string error;
    std::size_t resume; // the first offset where the next frame may start
};

// The body length a header block states; false with why set when it states none, or two.
static bool content_length(std::string_view block, std::size_t& length, bad_frame& why) {
    bool found = false;
    for (std::size_t at = 0; at < block.size();) {
        std::size_t end = block.find("\r\n", at);
        if (end == std::string_view::npos)
            end = block.size();
        const std::string_view line = block.substr(at, end - at);
        const std::size_t line_start = at;
        at = end + 2;
        why.resume = line_start + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            why.error = "header line without a colon";
            return false;
        }
        if (!same_name(trimmed(line.substr(0, colon)), LENGTH_NAME))
            continue;
        const std::string_view value = trimmed(line.substr(colon + 1));
        std::size_t n = 0;
        const auto [rest, code] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (code != std::errc() || rest != value.data() + value.size() || value.empty()) {
            why.error = "Content-Length is not a number";
            return false;
        }
        if (n > MAX_BODY) {
            why.error = "Content-Length too large";
            return false;
        }
        if (found && n != length) {
            // Which one is true cannot be known: the block goes, and its body with the search.
            why.error = "conflicting Content-Length headers";
            why.resume = block.size() + 4;
            return false;
        }
        length = n;
        found = true;
    }
    if (!found) {
        why.error = "no Content-Length header";
        why.resume = 1;
    }
    return found;
}

enum class header_line : unsigned char { yes, no, unknown };

// Whether the "Content-Length" at `at` begins a line "Content-Length: N" (not known while its
// end has not arrived). Only the bytes of its own line are looked at: blanks and digits,
// which no other such line overlaps, so a search over junk stays linear.
static header_line reads_as_header(std::string_view bytes, std::size_t at) {
    const std::size_t limit = std::min(bytes.size(), at + MAX_HEADER);
    std::size_t i = at + LENGTH_NAME.size();
    const auto skip_blanks = [&] {
        while (i < limit && is_blank(bytes[i]))
            ++i;
    };
    const auto out_of_bytes = [&] {
        return limit == bytes.size() ? header_line::unknown : header_line::no;
    };
    skip_blanks();
    if (i >= limit)
        return out_of_bytes();
    if (bytes[i++] != ':')
        return header_line::no;
    skip_blanks();
    const std::size_t digits = i;
    while (i < limit && bytes[i] >= '0' && bytes[i] <= '9')
        ++i;
    skip_blanks();
    if (i + 1 >= limit) {
        if (i < limit && (bytes[i] != '\r' || i == digits))
            return header_line::no;
        return out_of_bytes();
    }
    return i > digits && bytes[i] == '\r' && bytes[i + 1] == '\n' ? header_line::yes
                                                                  : header_line::no;
}

// The next offset from `from` where a frame may begin: a line that reads, or may yet read, as
// a Content-Length header; npos when there is none.
static std::size_t next_frame_start(std::string_view bytes, std::size_t from, header_line& line) {
    for (std::size_t at = bytes.find(LENGTH_NAME, from); at != std::string_view::npos;
         at = bytes.find(LENGTH_NAME, at + 1)) {
        line = reads_as_header(bytes, at);
        if (line != header_line::no)
            return at;
    }
    return std::string_view::npos;
}

// The end of the header block that the waiting bytes begin, sought only in bytes not yet
// searched.
static std::size_t header_end(message_reader& reader) {
    const std::string_view bytes = bytes_waiting(reader);
    const std::size_t end = bytes.find("\r\n\r\n", reader.no_end_before);
    reader.no_end_before =
        end != std::string_view::npos ? end : bytes.size() - std::min<std::size_t>(bytes.size(), 3);
    return end;
}

read_outcome next_message(message_reader& reader, std::string& body, std::string& error) {
    for (;;) {
        if (reader.dropping) {
            // The rest of a dropped frame goes without a word; what may begin a header stays.
            const std::string_view bytes = bytes_waiting(reader);
            header_line line = header_line::no;
            const std::size_t next = next_frame_start(bytes, 0, line);
            if (next == std::string_view::npos) {
                take(reader, bytes.size() - std::min(bytes.size(), LENGTH_NAME.size() - 1));
                return read_outcome::incomplete;
            }
            take(reader, next);
            if (line == header_line::unknown)
                return read_outcome::incomplete;
        }
        const std::size_t end = header_end(reader);
        const std::string_view bytes = bytes_waiting(reader);
        bad_frame why;
        if (end == std::string_view::npos || end > MAX_HEADER) {
            // A block that ends within MAX_HEADER may still come.
            if (end == std::string_view::npos && bytes.size() < MAX_HEADER + 4)
                return read_outcome::incomplete;
            why.error = "header block too long";
            why.resume = (end == std::string_view::npos ? bytes.size() - 3 : end) - MAX_HEADER;
        } else {
            std::size_t length = 0;
            if (content_length(bytes.substr(0, end), length, why)) {
                if (bytes.size() - (end + 4) < length) {
                    // Room for the whole body at once, once half of it has come: a buffer
                    // grown by doubling would hold up to twice a large message, and a length
                    // stated alone claims nothing.
                    if (bytes.size() - (end + 4) >= length / 2)
                        reader.buffer.reserve(reader.start + end + 4 + length);
                    return read_outcome::incomplete;
                }
                body.assign(bytes.substr(end + 4, length));
                take(reader, end + 4 + length);
                reader.dropping = false;
                return read_outcome::message;
            }
        }
        take(reader, std::min(why.resume, bytes.size()));
        // One word for all that is dropped between two messages, however much it holds
        // that looks like a header.
        if (!reader.dropping) {
            reader.dropping = true;
            error = std::move(why.error);
            return read_outcome::bad_header;
        }
    }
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

// How deep the containers of a JSON text nest, strings skipped: one pass over the bytes, so that
// the parse after it needs no callback (whose bookkeeping grows with every member of a large
// array). Not a validation: the parse says whether the text is JSON.
static int nesting_of(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Reads a message too deep to hold for its top-level id alone, keeping no value.
struct id_finder final : nlohmann::json_sax<nlohmann::json> {
    int depth = 0;
    bool at_id = false; // the last key read at the top level was "id"
    nlohmann::json id;
    bool value(nlohmann::json found) {
        if (at_id && depth == 1)
            id = std::move(found);
        at_id = false;
        return true;
    }
    bool null() override { return value(nullptr); }
    bool boolean(bool b) override { return value(b); }
    bool number_integer(number_integer_t n) override { return value(n); }
    bool number_unsigned(number_unsigned_t n) override { return value(n); }
    bool number_float(number_float_t, const string_t&) override { return value(nullptr); }
    bool string(string_t& s) override { return value(s); }
    bool binary(binary_t&) override { return value(nullptr); }
    bool start_object(std::size_t) override {
        value(nullptr);
        ++depth;
        return true;
    }
    bool key(string_t& k) override {
        at_id = depth == 1 && k == "id";
        return true;
    }
    bool end_object() override {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override { return start_object(0); }
    bool end_array() override { return end_object(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

incoming_message parse_message(std::string_view body) {
    if (nesting_of(body) > MAX_NESTING) {
        // Read on for the id of the answer; no value is built, so nothing is deeper than the
        // bound.
        id_finder finder;
        if (!nlohmann::json::sax_parse(body, &finder))
            return invalid(PARSE_ERROR, "the message is not JSON");
        const bool usable = finder.id.is_number_integer() || finder.id.is_string();
        return invalid(INVALID_REQUEST,
                       "the message is nested more than " + std::to_string(MAX_NESTING) +
                           " levels deep",
                       usable ? finder.id : nlohmann::json());
    }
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
    if (version == value.end() || *version != "2.0")
        return invalid(INVALID_REQUEST, "jsonrpc is not \"2.0\"", id);
    const auto method = value.find("method");
    if (method == value.end()) {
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

std::string framed_response(const nlohmann::json& id, std::string_view result) {
    std::string body = R"({"id":)" + id.dump() + R"(,"jsonrpc":"2.0","result":)";
    body += result;
    body += '}';
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

void append_json_string(std::string& out, std::string_view text) {
    constexpr char digits[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

void append_position_json(std::string& out, text_position position) {
    out += R"({"line":)";
    out += std::to_string(position.line);
    out += R"(,"character":)";
    out += std::to_string(position.character);
    out += '}';
}

void append_range_json(std::string& out, const text_lines& lines, std::uint32_t start,
                       std::uint32_t end) {
    out += R"({"start":)";
    append_position_json(out, position_at(lines, start));
    out += R"(,"end":)";
    append_position_json(out, position_at(lines, std::max(start, end)));
    out += '}';
}

text_lines index_lines(std::string_view text, const std::vector<std::uint32_t>& wide) {
    text_lines lines;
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
    const auto past = std::lower_bound(wide.begin(), wide.end(), lines.size);
    lines.wide.assign(wide.begin(), past);
    return lines;
}

// A script's bytes are code page 437, every one a character of the Basic Multilingual Plane,
// so a byte is one UTF-16 code unit, but for the bytes that stand for a character outside it
// in an editor's text, which are two. The line is the physical one (line feeds counted), not
// the language's line number, which passes over line feeds inside literals.
text_position position_at(const text_lines& lines, std::uint32_t offset) {
    offset = std::min(offset, lines.size);
    const auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
    const auto line = static_cast<std::size_t>(after - lines.starts.begin()) - 1;
    const std::uint32_t start = lines.starts[line];
    const auto wide_before = [&](std::uint32_t at) {
        return std::lower_bound(lines.wide.begin(), lines.wide.end(), at) - lines.wide.begin();
    };
    const auto extra = lines.wide.empty() ? 0 : wide_before(offset) - wide_before(start);
    return {static_cast<int>(line), static_cast<int>(offset - start + extra)};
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
    auto units = static_cast<std::uint64_t>(position.character);
    // The last wide character of the line that starts at or before the position: the k-th
    // of the line at offset w starts at unit (w - start) + k.
    const auto first = std::lower_bound(lines.wide.begin(), lines.wide.end(), start);
    const auto last = std::lower_bound(first, lines.wide.end(), end);
    std::uint64_t from = start;
    std::size_t k = 0;
    std::size_t low = 0;
    std::size_t high = static_cast<std::size_t>(last - first);
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (first[static_cast<std::ptrdiff_t>(mid)] - start + mid <= units)
            low = mid + 1;
        else
            high = mid;
    }
    if (low > 0) {
        k = low - 1;
        const std::uint32_t wide_at = first[static_cast<std::ptrdiff_t>(k)];
        const std::uint64_t wide_unit = wide_at - start + k;
        // Inside the pair of units: the character's start.
        if (units < wide_unit + 2)
            return wide_at;
        from = wide_at + 1;
        units -= wide_unit + 2;
    }
    const std::uint64_t wanted = from + units;
    return wanted > end ? end : static_cast<std::uint32_t>(wanted);
}

// Made member by member: a braced list makes a pair array of each member first, which costs
// as much again where an answer holds tens of thousands of ranges.
nlohmann::json position_json(text_position position) {
    nlohmann::json value(nlohmann::json::value_t::object);
    value.emplace("line", position.line);
    value.emplace("character", position.character);
    return value;
}

nlohmann::json range_json(const text_lines& lines, std::uint32_t start, std::uint32_t end) {
    nlohmann::json value(nlohmann::json::value_t::object);
    value.emplace("start", position_json(position_at(lines, start)));
    value.emplace("end", position_json(position_at(lines, std::max(start, end))));
    return value;
}

bool read_position(const nlohmann::json& value, text_position& position) {
    if (!value.is_object())
        return false;
    const auto line = value.find("line");
    const auto character = value.find("character");
    if (line == value.end() || character == value.end() || !line->is_number_integer() ||
        !character->is_number_integer())
        return false;
    // Counted from 0: a negative number is no position. One past every line is its end.
    if (line->get<std::int64_t>() < 0 || character->get<std::int64_t>() < 0)
        return false;
    const auto clamp = [](std::int64_t n) {
        return static_cast<int>(std::min<std::int64_t>(n, INT32_MAX));
    };
    position = {clamp(line->get<std::int64_t>()), clamp(character->get<std::int64_t>())};
    return true;
}

std::size_t utf8_offset_at(std::string_view text, text_position position) {
    if (position.line < 0)
        return 0;
    std::size_t at = 0;
    for (int line = 0; line < position.line; ++line) {
        const std::size_t feed = text.find('\n', at);
        if (feed == std::string_view::npos)
            return text.size();
        at = feed + 1;
    }
    for (std::int64_t units = std::max(position.character, 0); at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead == '\n')
            break;
        // A sequence's length from its lead byte; four bytes are two units.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const int width = length == 4 ? 2 : 1;
        if (units < width)
            break;
        units -= width;
        at = std::min(text.size(), at + length);
    }
    return at;
}
