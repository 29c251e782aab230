// SHA-256, for the hashes a page's Content-Security-Policy names its inline style and script by.
#pragma once

#include <array>
#include <string>
#include <string_view>

std::array<unsigned char, 32> sha256(std::string_view text);
// The digest in base64 with padding, as a policy's 'sha256-...' source writes it.
std::string sha256_base64(std::string_view text);
