// The script language's own commands, functions and key names: never procedure calls.
#include "scan/reserved_words.h"

#include "common/name_field.h"

#include <array>
#include <bit>
#include <cstdint>

// Sorted under name_compare, so "_" comes before the letters (DO_IT! before DOS).
constexpr std::string_view reserved_words[RESERVED_WORD_COUNT] = {
    "ABS",
    "ACCEPT",
    "ACOS",
    "ADD",
    "ALL",
    "AND",
    "ARRAY",
    "ARRAYSIZE",
    "ASC",
    "ASIN",
    "ATAN",
    "ATAN2",
    "ATFIRST",
    "ATLAST",
    "ATTRIBUTE",
    "BACKSPACE",
    "BANDINFO",
    "BEEP",
    "BLANKDATE",
    "BLANKNUM",
    "BLINK",
    "BOT",
    "CANCELEDIT",
    "CAVERAGE",
    "CCOUNT",
    "CHARWAITING",
    "CHECK",
    "CHECKMARKSTATUS",
    "CHECKPLUS",
    "CHR",
    "CLEAR",
    "CLEARALL",
    "CLEARIMAGE",
    "CMAX",
    "CMIN",
    "CNPV",
    "COEDIT",
    "COEDITKEY",
    "COL",
    "COLNO",
    "COPY",
    "COPYFROMARRAY",
    "COPYTOARRAY",
    "COS",
    "CREATE",
    "CREATELIB",
    "CSTD",
    "CSUM",
    "CTRLBACKSPACE",
    "CTRLBREAK",
    "CTRLEND",
    "CTRLHOME",
    "CTRLLEFT",
    "CTRLPGDN",
    "CTRLPGUP",
    "CTRLRIGHT",
    "CURSOR",
    "CURSORCHAR",
    "CURSORLINE",
    "CVAR",
    "DATEVAL",
    "DAY",
    "DEBUG",
    "DEFAULT",
    "DEL",
    "DELETE",
    "DELETELINE",
    "DIRECTORY",
    "DIREXISTS",
    "DITTO",
    "DO_IT!",
    "DOS",
    "DOSBIG",
    "DOW",
    "DOWN",
    "DOWNIMAGE",
    "DRIVESPACE",
    "DRIVESTATUS",
    "ECHO",
    "EDIT",
    "EDITKEY",
    "ELSE",
    "EMPTY",
    "END",
    "ENDIF",
    "ENDSCAN",
    "ENDSWITCH",
    "ENDWHILE",
    "ENTER",
    "EOL",
    "EOS",
    "EOT",
    "ERRORCODE",
    "ERRORMESSAGE",
    "ERRORPROC",
    "ERRORUSER",
    "ESC",
    "EXAMPLE",
    "EXECPROC",
    "EXECUTE",
    "EXIT",
    "EXP",
    "FAMILYRIGHTS",
    "FAST",
    "FIELD",
    "FIELDINFO",
    "FIELDNO",
    "FIELDRIGHTS",
    "FIELDSTR",
    "FIELDTYPE",
    "FIELDVIEW",
    "FILE",
    "FILESIZE",
    "FILL",
    "FIRSTSHOW",
    "FOR",
    "FORMAT",
    "FORMKEY",
    "FV",
    "GETCHAR",
    "HELP",
    "HELPMODE",
    "HOME",
    "IF",
    "IMAGENO",
    "IMAGERIGHTS",
    "IMAGETYPE",
    "INDEX",
    "INFOLIB",
    "INS",
    "INSTANTPLAY",
    "INSTANTREPORT",
    "INT",
    "INTENSE",
    "ISASSIGNED",
    "ISBLANK",
    "ISCHECKED",
    "ISDIRNAME",
    "ISEMPTY",
    "ISENCRYPTED",
    "ISFIELDVIEW",
    "ISFILE",
    "ISFORMVIEW",
    "ISINSERTMODE",
    "ISRUNTIME",
    "ISSHARED",
    "ISTABLE",
    "ISVALID",
    "KEYLOOKUP",
    "KEYPRESS",
    "LEFT",
    "LEN",
    "LIKE",
    "LN",
    "LOCATE",
    "LOCK",
    "LOCKKEY",
    "LOCKRECORD",
    "LOCKSTATUS",
    "LOG",
    "LOOKUP",
    "LOOP",
    "LOWER",
    "MATCH",
    "MAX",
    "MEMLEFT",
    "MENU",
    "MENUCHOICE",
    "MESSAGE",
    "MIN",
    "MOD",
    "MONITOR",
    "MONTH",
    "MOVETO",
    "MOY",
    "NETTYPE",
    "NFIELDS",
    "NIMAGES",
    "NKEYFIELDS",
    "NORMAL",
    "NPAGES",
    "NRECORDS",
    "NROWS",
    "NUMVAL",
    "OFF",
    "ON",
    "OPEN",
    "OR",
    "OTHERWISE",
    "PAGENO",
    "PAGEWIDTH",
    "PALMENU",
    "PASSWORD",
    "PATTERN",
    "PGDN",
    "PGUP",
    "PI",
    "PICKFORM",
    "PICTURE",
    "PMT",
    "POW",
    "PRINT",
    "PRINTER",
    "PRINTERSTATUS",
    "PRIVATE",
    "PRIVDIR",
    "PRIVTABLE",
    "PROCS",
    "PROMPT",
    "PROTECT",
    "PV",
    "QUERY",
    "QUIT",
    "QUITLOOP",
    "RAND",
    "READONLY",
    "RECNO",
    "RECORD",
    "REFRESH",
    "REFRESHKEY",
    "RELEASE",
    "RENAME",
    "REPORT",
    "REQUIRED",
    "REQUIREDCHECK",
    "RESET",
    "RETRYPERIOD",
    "RETURN",
    "RETVAL",
    "REVERSE",
    "REVERSETAB",
    "RIGHT",
    "ROTATE",
    "ROUND",
    "ROW",
    "ROWNO",
    "RUN",
    "SAVEVARS",
    "SCAN",
    "SDIR",
    "SEARCH",
    "SELECT",
    "SETDIR",
    "SETKEY",
    "SETMAXSIZE",
    "SETPRINTER",
    "SETPRIVDIR",
    "SETRETRYPERIOD",
    "SETSWAP",
    "SETUSERNAME",
    "SHOWARRAY",
    "SHOWFILES",
    "SHOWMENU",
    "SHOWTABLES",
    "SIN",
    "SKIP",
    "SLEEP",
    "SLOW",
    "SORT",
    "SORTORDER",
    "SPACES",
    "SQRT",
    "STRVAL",
    "STYLE",
    "SUBSTR",
    "SUBTRACT",
    "SWITCH",
    "SYNCCURSOR",
    "SYSMODE",
    "TAB",
    "TABLE",
    "TABLERIGHTS",
    "TAN",
    "TEXT",
    "THEN",
    "TIME",
    "TO",
    "TODAY",
    "TYPE",
    "TYPEIN",
    "UNLOCK",
    "UNLOCKRECORD",
    "UNPASSWORD",
    "UNTIL",
    "UP",
    "UPDATE",
    "UPIMAGE",
    "UPPER",
    "USERNAME",
    "VARS",
    "VERSION",
    "VERTRULER",
    "VIEW",
    "WAIT",
    "WHILE",
    "WINDOW",
    "WRITELIB",
    "YEAR",
    "ZOOM",
    "ZOOMNEXT",
};

// Worked out at compile time from the table itself, so adding a longer word raises the limit by
// itself. The longest entry now is CHECKMARKSTATUS, which makes it 15. The lookup uses it to turn
// longer words away before any hashing.
static constexpr std::size_t LONGEST_RESERVED_WORD = [] {
    std::size_t longest = 0;
    for (std::string_view entry : reserved_words)
        longest = entry.size() > longest ? entry.size() : longest;
    return longest;
}();

// A word of up to 16 bytes, folded as name_compare folds (A-Z only) and padded with zeros, read
// as two numbers: it is hashed and compared in a few steps whatever its letters. The padding
// hides a trailing zero byte, so the length is compared too.
struct folded_word {
    // Bytes 0 to 7 of the folded word, zero where the word is shorter.
    std::uint64_t low = 0;
    // Bytes 8 to 15; zero for a word of eight bytes or fewer.
    std::uint64_t high = 0;
    std::size_t size = 0;
    // Compares low, high and size, so equality is exact and a shared hash alone is no match.
    bool operator==(const folded_word&) const = default;
};
// Both halves together hold 16 bytes. A longer entry stops the build here; the bound also keeps
// the second load in is_reserved_word to eight bytes at most.
static_assert(LONGEST_RESERVED_WORD <= 16);

// Precondition: word has at most 16 bytes, since each one is written to its own place in the
// buffer. It runs on the table's entries at compile time; a word being looked up is folded in
// is_reserved_word instead, and both ways must give the same numbers for the same letters.
static constexpr folded_word fold(std::string_view word) {
    std::array<unsigned char, 16> bytes{};
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        // Only A-Z changes: DO_IT! becomes do_it!, with the underscore and the exclamation mark as
        // they were, and bytes above 127 are kept too.
        bytes[i] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // The numbers follow the machine's byte order. On a little-endian machine PI folds to the
    // bytes 70 69 in hex, so low is 0x6970, high is 0 and size is 2.
    const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(bytes);
    return {halves[0], halves[1], word.size()};
}

// Open addressing, under a third full, so most lookups read one slot. A slot holds an entry's
// index plus one; 0 marks it empty.
static constexpr int SLOT_BITS = 10;
// 1023, all ten low bits set. Masking wraps a slot number only because the table's size is a power
// of two.
static constexpr std::size_t SLOT_MASK = (std::size_t{1} << SLOT_BITS) - 1;

// The table's construction and the lookup both start from this slot, so any change here serves
// both. The halves get different multipliers, so that swapping them gives a different mix, and the
// products wrap modulo 2 to the 64th.
static constexpr std::size_t first_slot(const folded_word& word) {
    const std::uint64_t mixed =
        (word.low * 0x9e3779b97f4a7c15u) ^ (word.high * 0xc2b2ae3d27d4eb4fu) ^ word.size;
    // The top bits of a product depend on all the lower bits of mixed, while its low bits would
    // not depend on the higher ones. Shifting by 64 - 10 = 54 leaves a number from 0 to 1023.
    return static_cast<std::size_t>((mixed * 0x9e3779b97f4a7c15u) >> (64 - SLOT_BITS));
}

// In the order of reserved_words, so one index serves both arrays. The lookup compares against
// these numbers and never reads the strings.
static constexpr std::array<folded_word, RESERVED_WORD_COUNT> folded_entries = [] {
    std::array<folded_word, RESERVED_WORD_COUNT> folded{};
    for (int i = 0; i < RESERVED_WORD_COUNT; ++i)
        folded[i] = fold(reserved_words[i]);
    return folded;
}();

// Filled at compile time, so there is no start-up work and no initialization order to mind.
static constexpr std::array<std::uint16_t, SLOT_MASK + 1> reserved_word_slots = [] {
    std::array<std::uint16_t, SLOT_MASK + 1> slots{};
    for (int i = 0; i < RESERVED_WORD_COUNT; ++i) {
        std::size_t slot = first_slot(folded_entries[i]);
        // A taken slot sends the entry on to the next, from 1023 round to 0. The loop ends because
        // 300 entries cannot fill 1024 slots.
        while (slots[slot] != 0)
            slot = (slot + 1) & SLOT_MASK;
        // Entry 0, ABS, is stored as 1, which keeps it apart from an empty slot. The largest
        // value, 300, fits in 16 bits.
        slots[slot] = static_cast<std::uint16_t>(i + 1);
    }
    return slots;
}();

// Matches the whole word, whatever the case of its letters: Dow and DOW are both found, DOWN only
// through its own entry.
bool is_reserved_word(std::string_view word) {
    const std::size_t size = word.size();
    // Must come before the loads: it bounds size, and with it the bytes the two halves have to
    // hold.
    if (size > LONGEST_RESERVED_WORD)
        return false;
    // The same folding as fold, eight bytes at a time.
    const folded_word folded{fold_bytes(load_bytes(word.data(), size)),
                             size > 8 ? fold_bytes(load_bytes(word.data() + 8, size - 8)) : 0,
                             size};
    // Follows the same path as the construction did, one slot at a time. It needs no count of
    // steps, since 724 slots stay empty and one of them ends the search.
    for (std::size_t slot = first_slot(folded);; slot = (slot + 1) & SLOT_MASK) {
        const int entry = reserved_word_slots[slot];
        // Entries are never removed, so an empty slot proves the word absent: the construction
        // would have placed it here or earlier on this path.
        if (entry == 0)
            return false;
        // Undoes the plus one of the slot. When another word holds the slot the comparison fails
        // and the search moves on.
        if (folded_entries[entry - 1] == folded)
            return true;
    }
}
