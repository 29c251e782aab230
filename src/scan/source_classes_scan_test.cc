// The source classes against the scanner itself: over random scripts, every word the scanner
// takes for a call lies in code and every word in code followed by "(" is a call or reserved;
// every literal, keyword and name the scanner reports lies in a span of its class.
#include "common/source_classes.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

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

TEST(SourceClassesAgainstScanner, RandomScripts) {
    std::mt19937 random(29);
    for (int round = 0; round < 4000; ++round) {
        const std::string text = random_script(random);
        for (proc_naming naming : {proc_naming::report, proc_naming::full}) {
            const std::string disagreement = source_classes_disagreement(text, naming);
            if (!disagreement.empty()) {
                ADD_FAILURE() << disagreement << " in " << ::testing::PrintToString(text);
                return;
            }
        }
    }
}

} // namespace
