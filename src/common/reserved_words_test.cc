// The reserved-word table and its search.
#include "common/reserved_words.h"

#include "common/name_field.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The script language's words, in the order the table must hold them.
const char* const language_words =
    "ABS ACCEPT ACOS ADD ALL AND ARRAY ARRAYSIZE ASC ASIN ATAN ATAN2 ATFIRST ATLAST ATTRIBUTE "
    "BACKSPACE BANDINFO BEEP BLANKDATE BLANKNUM BLINK BOT CANCELEDIT CAVERAGE CCOUNT CHARWAITING "
    "CHECK CHECKMARKSTATUS CHECKPLUS CHR CLEAR CLEARALL CLEARIMAGE CMAX CMIN CNPV COEDIT "
    "COEDITKEY COL COLNO COPY COPYFROMARRAY COPYTOARRAY COS CREATE CREATELIB CSTD CSUM "
    "CTRLBACKSPACE CTRLBREAK CTRLEND CTRLHOME CTRLLEFT CTRLPGDN CTRLPGUP CTRLRIGHT CURSOR "
    "CURSORCHAR CURSORLINE CVAR DATEVAL DAY DEBUG DEFAULT DEL DELETE DELETELINE DIRECTORY "
    "DIREXISTS DITTO DO_IT! DOS DOSBIG DOW DOWN DOWNIMAGE DRIVESPACE DRIVESTATUS ECHO EDIT "
    "EDITKEY ELSE EMPTY END ENDIF ENDSCAN ENDSWITCH ENDWHILE ENTER EOL EOS EOT ERRORCODE "
    "ERRORMESSAGE ERRORPROC ERRORUSER ESC EXAMPLE EXECPROC EXECUTE EXIT EXP FAMILYRIGHTS FAST "
    "FIELD FIELDINFO FIELDNO FIELDRIGHTS FIELDSTR FIELDTYPE FIELDVIEW FILE FILESIZE FILL "
    "FIRSTSHOW FOR FORMAT FORMKEY FV GETCHAR HELP HELPMODE HOME IF IMAGENO IMAGERIGHTS IMAGETYPE "
    "INDEX INFOLIB INS INSTANTPLAY INSTANTREPORT INT INTENSE ISASSIGNED ISBLANK ISCHECKED "
    "ISDIRNAME ISEMPTY ISENCRYPTED ISFIELDVIEW ISFILE ISFORMVIEW ISINSERTMODE ISRUNTIME ISSHARED "
    "ISTABLE ISVALID KEYLOOKUP KEYPRESS LEFT LEN LIKE LN LOCATE LOCK LOCKKEY LOCKRECORD "
    "LOCKSTATUS LOG LOOKUP LOOP LOWER MATCH MAX MEMLEFT MENU MENUCHOICE MESSAGE MIN MOD MONITOR "
    "MONTH MOVETO MOY NETTYPE NFIELDS NIMAGES NKEYFIELDS NORMAL NPAGES NRECORDS NROWS NUMVAL OFF "
    "ON OPEN OR OTHERWISE PAGENO PAGEWIDTH PALMENU PASSWORD PATTERN PGDN PGUP PI PICKFORM "
    "PICTURE PMT POW PRINT PRINTER PRINTERSTATUS PRIVATE PRIVDIR PRIVTABLE PROCS PROMPT PROTECT "
    "PV QUERY QUIT QUITLOOP RAND READONLY RECNO RECORD REFRESH REFRESHKEY RELEASE RENAME REPORT "
    "REQUIRED REQUIREDCHECK RESET RETRYPERIOD RETURN RETVAL REVERSE REVERSETAB RIGHT ROTATE "
    "ROUND ROW ROWNO RUN SAVEVARS SCAN SDIR SEARCH SELECT SETDIR SETKEY SETMAXSIZE SETPRINTER "
    "SETPRIVDIR SETRETRYPERIOD SETSWAP SETUSERNAME SHOWARRAY SHOWFILES SHOWMENU SHOWTABLES SIN "
    "SKIP SLEEP SLOW SORT SORTORDER SPACES SQRT STRVAL STYLE SUBSTR SUBTRACT SWITCH SYNCCURSOR "
    "SYSMODE TAB TABLE TABLERIGHTS TAN TEXT THEN TIME TO TODAY TYPE TYPEIN UNLOCK UNLOCKRECORD "
    "UNPASSWORD UNTIL UP UPDATE UPIMAGE UPPER USERNAME VARS VERSION VERTRULER VIEW WAIT WHILE "
    "WINDOW WRITELIB YEAR ZOOM ZOOMNEXT";

TEST(ReservedWords, TableIsSortedUnderNameCompareWithExactly300Words) {
    const std::size_t count = sizeof reserved_words / sizeof reserved_words[0];
    ASSERT_EQ(300u, count);
    EXPECT_EQ(300, RESERVED_WORD_COUNT);
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // An initializer one word short would leave an empty entry at the end.
        EXPECT_FALSE(reserved_words[i].empty());
        if (i > 0) {
            EXPECT_LT(name_compare(reserved_words[i - 1], reserved_words[i]), 0)
                << reserved_words[i - 1] << " before " << reserved_words[i];
        }
    }
}

TEST(ReservedWords, TableHoldsTheLanguagesWordsInUppercase) {
    std::istringstream words(language_words);
    std::vector<std::string> want;
    for (std::string word; words >> word;)
        want.push_back(word);
    ASSERT_EQ(300u, want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(want[i], reserved_words[i]) << "entry " << i;
}

TEST(ReservedWords, EveryEntryIsFoundInAnyCase) {
    for (std::string_view entry : reserved_words) {
        std::string lower(entry);
        lowercase_name(lower);
        std::string capital = lower;
        capitalize_name(capital);
        EXPECT_TRUE(is_reserved_word(entry)) << entry;
        EXPECT_TRUE(is_reserved_word(lower)) << lower;
        EXPECT_TRUE(is_reserved_word(capital)) << capital;
        std::string alternating = lower;
        for (std::size_t i = 1; i < alternating.size(); i += 2)
            alternating[i] = entry[i];
        EXPECT_TRUE(is_reserved_word(alternating)) << alternating;
    }
}

struct lookup_case {
    std::string_view word;
    bool reserved;
};

const lookup_case lookup_cases[] = {
    {"upper", true},
    {"Upper", true},
    {"UPPER", true},
    {"uPpEr", true},
    {"UPPERS", false},
    {"UPPE", false},
    // The first and last entries, and words on either side of the table.
    {"ABS", true},
    {"abs", true},
    {"ZOOMNEXT", true},
    {"zoomnext", true},
    {"ZZTOP", false},
    {"ZOOMNEXTS", false},
    {"\xff", false},
    {"AB", false},
    {"A", false},
    {"AAA", false},
    {"", false},
    {"_x", false},
    {"9", false},
    {"*USER*", false},
    // "_" sorts before the letters, so DO_IT! lies between DITTO and DOS.
    {"DO_IT!", true},
    {"do_it!", true},
    {"DO_IT", false},
    {"DITTO", true},
    {"DOS", true},
    // Statement keywords are not in the table; QUERY and TEXT are.
    {"PLAY", false},
    {"AUTOLIB", false},
    {"READLIB", false},
    {"PROC", false},
    {"ENDPROC", false},
    {"ENDQUERY", false},
    {"ENDTEXT", false},
    {"IMMEDIATE", false},
    {"QUERY", true},
    {"TEXT", true},
    {"PROCS", true},
    {"MyProc", false},
};

TEST(ReservedWords, LooksUpWordsWhateverTheirCase) {
    for (const lookup_case& c : lookup_cases)
        EXPECT_EQ(c.reserved, is_reserved_word(c.word))
            << testing::PrintToString(std::string(c.word));
}

// Words one step away from an entry. Some would match under a careless folding of case: one that
// sets bit 5 of every byte (0x12 becomes '2', 0x7F meets '_'), one that drops the top bit, one
// that pads a short word with zero bytes.
const std::string_view near_misses[] = {
    "",
    "UPPE",
    "zoomnex",
    "UPPERS",
    "XABS",
    "ATAN22",
    "UPPXR",
    "uPPEq",
    "ZOOMNEXU",
    "ABS ",
    " ABS",
    std::string_view("ABS\0", 4),
    std::string_view("\0ABS", 4),
    std::string_view("AB\0S", 4),
    std::string_view("ZOOMNEXT\0\0\0\0\0\0\0\0", 16),
    std::string_view("CHECKMARKSTATUS\0", 16),
    "CHECKMARKSTATUSX",
    "CHECKMARKSTATU",
    "ATAN\x12",
    "DO\x7fIT!",
    "DO_IT\x01",
    "\xc1\xc2\xd3", // ABS with the top bit set
    "\xc1\x42\x53", // the same in its first byte only
    "@BS",
    "ABS[",
    "`bs",
    "abs{",
    "\xff\xfe",
    "\xc3\xa9t\xc3\xa9", // UTF-8 text
};

TEST(ReservedWords, NearMissesAreNotReserved) {
    for (std::string_view word : near_misses)
        EXPECT_FALSE(is_reserved_word(word)) << testing::PrintToString(std::string(word));
    EXPECT_FALSE(is_reserved_word(std::string(1000, 'a')));
    EXPECT_FALSE(is_reserved_word("ABS" + std::string(997, ' ')));
}

bool in_table(std::string_view word) {
    for (std::string_view entry : reserved_words) {
        if (name_compare(word, entry) == 0)
            return true;
    }
    return false;
}

// Entries in random case with random edits, and random byte strings, from bytes that sit on
// either side of the letters or fold wrongly under a careless folding.
TEST(ReservedWords, LookupAgreesWithASearchOfEveryEntry) {
    const std::string alphabet = std::string("aAzZmM_!2@[`{\x7f\x12\xc1\xff ", 18) + '\0';
    std::mt19937 random(20240601);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    int found = 0;
    int missed = 0;
    for (int i = 0; i < 6000; ++i) {
        std::string word;
        if (i % 4 == 3) {
            const std::size_t length = pick(20);
            for (std::size_t j = 0; j < length; ++j)
                word += alphabet[pick(alphabet.size())];
        } else {
            word = reserved_words[pick(RESERVED_WORD_COUNT)];
            for (char& c : word) {
                if (pick(2) == 0)
                    c = lower_ascii(c);
            }
            const std::size_t at = pick(word.size() + 1);
            const char c = alphabet[pick(alphabet.size())];
            switch (pick(4)) {
            case 0: // left as it is
                break;
            case 1:
                word.insert(at, 1, c);
                break;
            case 2:
                if (at < word.size())
                    word.erase(at, 1);
                break;
            case 3:
                if (at < word.size())
                    word[at] = c;
                break;
            }
        }
        const bool want = in_table(word);
        (want ? found : missed) += 1;
        ASSERT_EQ(want, is_reserved_word(word)) << testing::PrintToString(word);
    }
    // Both answers must be well represented for the agreement to mean anything.
    EXPECT_GT(found, 600);
    EXPECT_GT(missed, 600);
}

} // namespace
