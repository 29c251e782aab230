// Fuzz target: the input is what a client writes to the language server, taken in pieces of
// a size its first byte gives. Every message read is parsed as JSON-RPC and answered, and the
// answer must frame and read back whole; the messages read must be those read from the bytes
// given at once, and all that is dropped between two messages is said once.
#include "lsp/protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

static void fail(const char* what) {
    std::fprintf(stderr, "kobril fuzz: %s\n", what);
    std::abort();
}

// The answer a server would give, read back through a reader of its own.
static void check_answer(const incoming_message& message) {
    nlohmann::json answer;
    if (message.kind == message_kind::invalid)
        answer = error_message(message.id, message.error_code, message.error);
    else if (message.kind == message_kind::request)
        answer = response_message(message.id, message.params);
    else
        return;
    const std::string out = framed(answer);
    message_reader back;
    add_bytes(back, out);
    std::string body;
    std::string error;
    if (next_message(back, body, error) != read_outcome::message || !bytes_waiting(back).empty())
        fail("a framed answer does not read back whole");
    const incoming_message again = parse_message(body);
    if (again.kind != message_kind::response || again.id != message.id)
        fail("a framed answer is not a response to its request");
}

// The messages read from input given in pieces of a size, each checked.
static std::vector<std::string> read_in_pieces(std::string_view input, std::size_t piece) {
    std::vector<std::string> read;
    message_reader reader;
    std::string body;
    std::string error;
    std::size_t taken = 0;
    std::size_t messages = 0;
    std::size_t dropped = 0;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        add_bytes(reader, input.substr(at, piece));
        for (;;) {
            const read_outcome outcome = next_message(reader, body, error);
            if (outcome == read_outcome::incomplete)
                break;
            if (outcome == read_outcome::bad_header && error.empty())
                fail("a bad header without a reason");
            // One word for all that is dropped between two messages, however it arrives.
            if (outcome == read_outcome::bad_header && ++dropped > messages + 1)
                fail("bytes dropped between two messages said more than once");
            if (outcome == read_outcome::message) {
                ++messages;
                taken += body.size();
                check_answer(parse_message(body));
                read.push_back(body);
            }
        }
        // What waits is at most a header block and one body.
        if (bytes_waiting(reader).size() > MAX_HEADER + MAX_BODY + 4 || taken > input.size())
            fail("the reader holds more than it was given");
    }
    return read;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = data[0] == 0 ? size : data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    // However the bytes arrive, the same messages are read.
    if (read_in_pieces(input, piece) !=
        read_in_pieces(input, std::max<std::size_t>(input.size(), 1)))
        fail("the messages read depend on how the bytes arrive");
    return 0;
}
