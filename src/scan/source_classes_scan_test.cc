// The source classes against the scanner itself: over random scripts, every word the scanner
// takes for a call lies in code and every word in code followed by "(" is a call or reserved;
// every literal, keyword and name the scanner reports lies in a span of its class.
#include "common/reserved_words.h"
#include "common/script_words.h"
#include "common/source_classes.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace std::literals;

namespace {

const std::string_view pieces[] = {
    "PROC",      "proc", "ENDPROC",  "PLAY",   "ReadLib",  "AUTOLIB", "=",    "+",
    "IMMEDIATE", "TEXT", "ENDTEXT",  "query",  "ENDQUERY", "CLOSED",  "\"",   "\"lib.sc\"",
    "\"\"",      ";",    "; x foo(", "foo(",   "Bar (",    "abs(",    "If(",  "x1.$_!(",
    "1abc(",     "(",    ")",        "\n",     " ",        "\t",      "\r\n", "\r",
    "\xb3\xc4",  "\0"sv, "textx(",   "TEXTa(", "endtext(", "b.sc",    "dir",  "IMMEDIATE(",
};

std::string random_script(std::mt19937& random) {
    std::string text;
    const int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
        text += pieces[random() % std::size(pieces)];
        if (random() % 3 != 0)
            text += " \n"[random() % 2];
    }
    return text;
}

// The class of the span that holds offset, or none.
const source_span* span_at(const std::vector<source_span>& spans, std::uint32_t offset) {
    auto it =
        std::upper_bound(spans.begin(), spans.end(), offset,
                         [](std::uint32_t at, const source_span& s) { return at < s.offset; });
    if (it == spans.begin())
        return nullptr;
    --it;
    return offset < it->offset + it->length ? &*it : nullptr;
}

void check_script(const std::string& text, proc_naming naming) {
    const std::vector<source_span> spans = classify_source(text, naming == proc_naming::full);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        ASSERT_GT(spans[i].length, 0u);
        ASSERT_LE(spans[i].offset + spans[i].length, text.size());
        if (i > 0) {
            ASSERT_LE(spans[i - 1].offset + spans[i - 1].length, spans[i].offset);
        }
    }
    const scan_events events = scan_text(text, naming);
    std::set<std::uint32_t> calls;
    for (const scan_event& event : events.events) {
        const source_span* span = span_at(spans, event.offset);
        switch (event.kind) {
        case scan_event_kind::call:
            calls.insert(event.offset);
            break;
        case scan_event_kind::reference:
            ASSERT_NE(span, nullptr);
            EXPECT_EQ(span->cls, source_class::literal);
            EXPECT_EQ(span->offset + 1, event.offset);
            break;
        case scan_event_kind::definition:
            ASSERT_NE(span, nullptr);
            EXPECT_EQ(span->offset, event.offset);
            EXPECT_TRUE(span->cls == source_class::proc_name || span->cls == source_class::keyword);
            break;
        case scan_event_kind::mention:
            // A listed word is plain code.
            EXPECT_EQ(span, nullptr);
            break;
        case scan_event_kind::end_of_procedure:
        case scan_event_kind::problem:
            ASSERT_NE(span, nullptr);
            EXPECT_EQ(span->cls, source_class::keyword);
            EXPECT_EQ(span->offset, event.offset);
            break;
        }
    }
    // The words in code, as the scanner would take them, and which of them make calls.
    std::set<std::uint32_t> code_calls;
    std::size_t at = 0;
    for (std::size_t i = 0; i <= spans.size(); ++i) {
        const std::size_t stop = i < spans.size() ? spans[i].offset : text.size();
        while (at < stop) {
            if (!has_class(text[at], LETTER)) {
                ++at;
                continue;
            }
            const std::size_t word = at;
            while (++at < stop && has_class(text[at], WORD)) {
            }
            std::size_t next = at;
            while (next < text.size() && has_class(text[next], BLANK))
                ++next;
            if (next < text.size() && text[next] == '(')
                code_calls.insert(static_cast<std::uint32_t>(word));
        }
        if (i < spans.size()) {
            const source_span& span = spans[i];
            if (span.cls == source_class::reserved) {
                EXPECT_TRUE(
                    is_reserved_word(std::string_view(text).substr(span.offset, span.length)));
            }
            at = span.offset + span.length;
        }
    }
    EXPECT_EQ(calls, code_calls);
}

TEST(SourceClassesAgainstScanner, RandomScripts) {
    std::mt19937 random(29);
    for (int round = 0; round < 4000; ++round) {
        const std::string text = random_script(random);
        for (proc_naming naming : {proc_naming::report, proc_naming::full}) {
            check_script(text, naming);
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "script: " << ::testing::PrintToString(text);
                return;
            }
        }
    }
}

} // namespace
