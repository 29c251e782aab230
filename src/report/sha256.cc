// SHA-256 over a text held whole in memory, and the digest in base64.
#include "report/sha256.h"

#include <algorithm>
#include <cstdint>

namespace {

// Hashes a text in blocks of 64 bytes and gives the digest as raw bytes or in base64. sha256 feeds
// the whole blocks straight from the caller's memory to hash_block, then one or two padded blocks
// from a local buffer. hash_block updates the eight running words in place, so blocks must come in
// text order. The sums rely on 32-bit unsigned arithmetic wrapping around.
constexpr std::array<std::uint32_t, 64> ROUNDS = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31: at 0 the left shift would be by the full 32 bits, which is
// undefined.
std::uint32_t rotate_right(std::uint32_t x, int n) { return x >> n | x << (32 - n); }

void hash_block(std::array<std::uint32_t, 8>& hash, const unsigned char* block) {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
        // Bytes are taken most significant first, whatever the machine's own order: 61 62 63 80 in
        // hex becomes 0x61626380.
        for (int j = 0; j < 4; ++j)
            w[i] = w[i] << 8 | block[4 * i + j];
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 =
            rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ w[i - 15] >> 3;
        const std::uint32_t s1 =
            rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ w[i - 2] >> 10;
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = hash;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 =
            rotate_right(v[4], 6) ^ rotate_right(v[4], 11) ^ rotate_right(v[4], 25);
        const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + s1 + choice + ROUNDS[i] + w[i];
        const std::uint32_t s0 =
            rotate_right(v[0], 2) ^ rotate_right(v[0], 13) ^ rotate_right(v[0], 22);
        const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        // Moves each word up one place and drops the last, whose value is already in t1.
        // Afterwards v[4] holds the old v[3], so adding t1 completes it. The sums from the old
        // words must be computed before this move.
        std::copy_backward(v.begin(), v.end() - 1, v.end());
        v[4] += t1;
        v[0] = t1 + s0 + majority;
    }
    for (int i = 0; i < 8; ++i)
        hash[i] += v[i];
}

} // namespace

std::array<unsigned char, 32> sha256(std::string_view text) {
    std::array<std::uint32_t, 8> hash = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t done = 0;
    for (; text.size() - done >= 64; done += 64)
        hash_block(hash, bytes + done);

    // The rest, the 0x80 that ends the text and the length in bits: one block or two.
    std::array<unsigned char, 128> tail{};
    const std::size_t rest = text.size() - done;
    std::copy(bytes + done, bytes + text.size(), tail.begin());
    tail[rest] = 0x80;
    // The 0x80 and the eight length bytes need nine places: 55 bytes left over fill 64 exactly, 56
    // would need 65 and so take a second block.
    const std::size_t tail_size = rest < 56 ? 64 : 128;
    const std::uint64_t bits = std::uint64_t{text.size()} * 8;
    // Writes the length backwards from the end of the last block, so its most significant byte
    // comes first.
    for (int i = 0; i < 8; ++i)
        tail[tail_size - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    for (std::size_t block = 0; block < tail_size; block += 64)
        hash_block(hash, tail.data() + block);

    std::array<unsigned char, 32> digest{};
    for (int i = 0; i < 32; ++i)
        digest[i] = static_cast<unsigned char>(hash[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

std::string sha256_base64(std::string_view text) {
    constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::array<unsigned char, 32> digest = sha256(text);
    std::string out;
    std::size_t i = 0;
    // Ten groups use 30 bytes and give 40 digits; i stops at 30, where the last two bytes start.
    for (; i + 3 <= digest.size(); i += 3) {
        const std::uint32_t group = digest[i] << 16 | digest[i + 1] << 8 | digest[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out += digits[group >> shift & 63];
    }
    // 32 bytes leave two: three digits and one pad.
    const std::uint32_t group = digest[i] << 16 | digest[i + 1] << 8;
    out += digits[group >> 18 & 63];
    out += digits[group >> 12 & 63];
    // Holds the last four bits of the digest followed by two zero bits.
    out += digits[group >> 6 & 63];
    out += '=';
    return out;
}
