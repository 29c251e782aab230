// The command line.
#include "run/options.h"

static constexpr int MIN_WIDTH = 80;
static constexpr int MAX_WIDTH = 32767;

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The leading decimal digits, saturating rather than wrapping, and never below the minimum.
static int parse_width(const char* text) {
    int value = 0;
    for (; is_digit(*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > MAX_WIDTH)
            value = MAX_WIDTH;
    }
    return value < MIN_WIDTH ? MIN_WIDTH : value;
}

parse_result parse_command_line(int argc, char** argv) {
    parse_result result;
    if (argc < 2) {
        result.outcome = parse_outcome::usage;
        return result;
    }
    run_options& options = result.options;
    options.first_script = argv[1];
    if (argc == 3) {
        if (is_digit(argv[2][0]))
            options.width = parse_width(argv[2]);
        else if (is_letter(argv[2][0]))
            options.scripts_file = argv[2];
    } else if (argc == 4) {
        if (is_digit(argv[3][0]))
            options.width = parse_width(argv[3]);
        if (is_letter(argv[2][0]))
            options.scripts_file = argv[2];
    }
    return result;
}
