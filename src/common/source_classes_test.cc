// The source classes of small scripts, written out as "class:text" for each span.
#include "common/source_classes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace std::literals;

namespace {

// Only what lies in a span appears, so "x = 1" gives an empty string, and a span's bytes are kept
// as they are, line breaks included. One comparison thus checks class, extent and order.
std::string describe(std::string_view text, bool full_names = false) {
    std::string out;
    for (const source_span& span : classify_source(text, full_names)) {
        // The blank goes before each entry but the first. Two blanks before keyword:ENDTEXT in a
        // wanted string are the body's own last blank and this one.
        if (!out.empty())
            out += ' ';
        out += source_class_name(span.cls);
        out += ':';
        out += text.substr(span.offset, span.length);
    }
    return out;
}

// A row can hold a NUL because these are views: the sv literal keeps all six bytes of its script,
// where a plain literal would end after the a.
struct source_case {
    std::string_view text;
    std::string_view want;
};

// full_names is false here, so in PROC CLOSED TEXT x the name is CLOSED and TEXT opens a body.
// Where a quote follows proc, that quote is used up as the token after it, so the literal starts
// at the second quote.
TEST(SourceClasses, TellTheScannersTokensApart) {
    const source_case cases[] = {
        {"", ""},
        {"x = 1", ""},
        {"PLAY \"menu\" ; go\nfoo()", "keyword:PLAY literal:\"menu\" comment:; go"},
        {"; a \"quote\" in a comment\r\nPLAY", "comment:; a \"quote\" in a comment\r keyword:PLAY"},
        {"\"a ; not a comment\" ;x", "literal:\"a ; not a comment\" comment:;x"},
        {"\"unterminated\nPROC x", "literal:\"unterminated\nPROC x"},
        {"abs(1) ABS IF ifx", "reserved:abs reserved:ABS reserved:IF"},
        {"readlib autolib = endproc immediate endquery",
         "keyword:readlib keyword:autolib keyword:endproc keyword:immediate keyword:endquery"},
        // Words run through digits and $ . ! _; a word begins only at a letter.
        {"playx play.x 1play $play", "keyword:play keyword:play"},
        {"TEXT \"x\" ; y PLAY\nENDTEXT z",
         "keyword:TEXT text-body: \"x\" ; y PLAY\n keyword:ENDTEXT"},
        {"QUERY a ENDTEXT\nEndQuery", "keyword:QUERY query-body: a ENDTEXT\n keyword:EndQuery"},
        // Quotes mean nothing in a body: the first ENDQUERY word ends it.
        {"query \"endquery\" x", "keyword:query query-body: \" keyword:endquery literal:\" x"},
        {"TEXT never closed", "keyword:TEXT text-body: never closed"},
        {"TEXT xENDTEXT ENDTEXTx ENDTEXT",
         "keyword:TEXT text-body: xENDTEXT ENDTEXTx  keyword:ENDTEXT"},
        {"TEXTENDTEXT", ""},
        // The token after PROC is its name, whatever it is.
        {"PROC Init() ENDPROC", "keyword:PROC proc-name:Init keyword:ENDPROC"},
        {"PROC TEXT PLAY", "keyword:PROC proc-name:TEXT keyword:PLAY"},
        {"proc\n\"x\" y\"", "keyword:proc literal:\" y\""},
        {"PROC ;x\nPLAY", "keyword:PROC keyword:PLAY"},
        {"PROC", "keyword:PROC"},
        {"PROC CLOSED TEXT x", "keyword:PROC proc-name:CLOSED keyword:TEXT text-body: x"},
        {"\xb3\x01PLAY\xff", "keyword:PLAY"},
        {"a\0;b\nc"sv, "comment:;b"},
    };
    for (const source_case& c : cases)
        EXPECT_EQ(describe(c.text), c.want) << c.text;
}

// With full_names true, CLOSED after PROC is a keyword if a word follows, even on the next line.
// TEXT is then the name and opens no body, so x gets no span. Before a quote or the end of the
// text, CLOSED stays the name.
TEST(SourceClasses, FullNamesTakeTheWordAfterClosed) {
    const source_case cases[] = {
        {"PROC CLOSED TEXT x", "keyword:PROC keyword:CLOSED proc-name:TEXT"},
        {"PROC closed\n  Foo()", "keyword:PROC keyword:closed proc-name:Foo"},
        {"PROC CLOSED \"x\"", "keyword:PROC proc-name:CLOSED literal:\"x\""},
        {"PROC CLOSED", "keyword:PROC proc-name:CLOSED"},
    };
    for (const source_case& c : cases)
        EXPECT_EQ(describe(c.text, true), c.want) << c.text;
}

} // namespace
