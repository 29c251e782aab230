// SHA-256 against published vectors and digests of texts that end at each padding boundary.
#include "report/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares digests with known ones, in lower-case hex and in base64. The hex form is made here
// from the raw bytes of sha256, while the base64 form comes from sha256_base64, so a fault in the
// encoding shows apart from one in the hash.
std::string hex(const std::array<unsigned char, 32>& digest) {
    constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// 256 bytes fill four blocks exactly, so the padding gets a block of its own.
std::string every_byte() {
    std::string text;
    for (int b = 0; b < 256; ++b)
        text += static_cast<char>(b);
    return text;
}

// Both strings spell the same 32 bytes, so a changed text needs both replaced.
struct digest_case {
    std::string text;
    const char* hex;
    const char* base64;
};

// 55 bytes leave room for the length in the last block, 56 to 63 do not, 64 fill a block.
const digest_case digest_cases[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
     "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318",
     "n0OQ+NMMLdkuyfCVtl4rmumwqSWlJY4kHJ8ekQ9zQxg="},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a",
     "s1Q5pKxvCUi21vnjxq8PX1kM4g8b3nCQ73lwaG7Gc4o="},
    {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34",
     "fT50oF19sVvOStnsBljqmOPwbu7PFrTG//LaRX3cLzQ="},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb",
     "/+BU/nrgy23GXDr5th1SCfQ5hR20PQulmXM33xVGaOs="},
    {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb",
     "MeulHDE6XAgiat8Y1KNZz9/Y0ugWsT9K+VL36mWE3Ps="},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
     "zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA="},
    // Bytes above 0x7F must not be taken as negative.
    {every_byte(), "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880",
     "QK/y6dLYki5Hr9RkjmlnSXFYeF+9Hahw5xECZr+USIA="},
};

// Among the lengths, 119 is one whole block and 55 bytes more, which checks the tail after a block
// has already been hashed.
TEST(Sha256, MatchesKnownDigests) {
    for (const digest_case& c : digest_cases) {
        // Traces the length, not the text, which can be a million bytes long.
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(c.hex, hex(sha256(c.text)));
        EXPECT_EQ(c.base64, sha256_base64(c.text));
    }
}

// The first check fails if hashing stops at the zero byte, the second if what follows that byte is
// ignored.
TEST(Sha256, HashesTheWholeTextZeroBytesIncluded) {
    const std::string with_zero("a\0b", 3);
    EXPECT_NE(hex(sha256("a")), hex(sha256(with_zero)));
    EXPECT_NE(hex(sha256(with_zero)), hex(sha256(std::string("a\0c", 3))));
}

} // namespace
