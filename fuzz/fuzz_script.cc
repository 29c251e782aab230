// Fuzz target: the input is the first script, main.sc, read among the fixture scripts, then
// linked and reported. Its scan is also held to the same scan with other line ends, and to
// the source classes of the same text.
#include "harness.h"

#include "testing.h"

#include "common/dos_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The events as one text each, carriage returns taken out of their texts.
std::string events_without_cr(const scan_events& events) {
    std::string all;
    for (const scan_event& event : events.events) {
        all += static_cast<char>('0' + static_cast<int>(event.kind));
        all += static_cast<char>('0' + static_cast<int>(event.reference));
        all += static_cast<char>('0' + static_cast<int>(event.statement));
        all += std::to_string(event.line);
        all += ' ';
        for (const char c : event_text(events, event)) {
            if (c != '\r')
                all += c;
        }
        all += '\n';
    }
    return all + "lines " + std::to_string(events.lines);
}

// A CR is a blank outside a literal, before a line feed or not: the script's bytes scanned as
// they are (cut at a Ctrl-Z) report what its DOS text reports, but for the CRs in literals.
void check_line_ends(std::string_view input) {
    std::string raw(input);
    if (const void* ctrl_z = std::memchr(raw.data(), 0x1A, raw.size()))
        raw.resize(static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - raw.data()));
    std::string dos = raw;
    make_dos_text(dos);
    for (const proc_naming naming : {proc_naming::report, proc_naming::full}) {
        if (events_without_cr(scan_text(raw, naming)) != events_without_cr(scan_text(dos, naming)))
            fail("line ends changed the events");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    check_line_ends(script);
    // The source pages show as code what the scanner reads as code.
    for (const proc_naming naming : {proc_naming::report, proc_naming::full}) {
        if (!source_classes_disagreement(script, naming).empty())
            fail("the source classes part from the scanner");
    }
    fuzz_input input;
    input.main_script = &script;
    input.width = width_for(size);
    run_and_check_both_namings(input);
    return 0;
}
