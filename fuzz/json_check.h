// A strict reader of JSON documents for the fuzz targets: the whole text one value, strings of
// valid UTF-8 without raw control characters, nothing after the value.
#pragma once

#include <string_view>

// True when text is one JSON document and nothing else.
bool is_json_document(std::string_view text);
