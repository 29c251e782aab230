// The reserved-word table: words that a following "(" does not make a procedure call.
#pragma once

#include <string_view>

constexpr int RESERVED_WORD_COUNT = 300;
extern const std::string_view reserved_words[RESERVED_WORD_COUNT];

bool is_reserved_word(std::string_view word);
