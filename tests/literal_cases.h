// Cases both the recognizer's and the recorder's tests read: literals that name a file, as
// their DOS file-name part decides, and literals that do not.
#pragma once

#include <string_view>

struct literal_case {
    std::string_view text; // as written between the quotes
    bool names_file;
};

inline constexpr literal_case literal_cases[] = {
    {"tools", true},
    {"tools.sc", true},
    {"tools.txt", true},
    {"c:\\\\app\\\\tools", true},
    {"c:tools", true},
    {"a/b", true},
    {"a.b\\\\c", true},
    {"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd\\\\tools", true},
    {"c:\\\\app\\\\", false},
    {"c:", false},
    {".sc", false},
    {"", false},
    {"dir/", false},
    {"dir\\\\.sc", false},
    {"c:.sc", false},
};
