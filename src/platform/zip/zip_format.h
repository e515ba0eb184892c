#pragma once
// On-disk layout of zip archives and the traditional password cipher, shared
// by the reader and the writer. All integers are little-endian.
//
//   [local header][data][descriptor?] ... [central directory][end record]
//
// Local header (30 bytes + name + extra):
//   0 signature 0x04034b50, 4 version needed, 6 flags, 8 method, 10 time,
//   12 date, 14 crc32, 18 compressed size, 22 uncompressed size,
//   26 name length, 28 extra length.
// Central directory entry (46 bytes + name + extra + comment):
//   0 signature 0x02014b50, 4 version made by, 6 version needed, 8 flags,
//   10 method, 12 time, 14 date, 16 crc32, 20 compressed size,
//   24 uncompressed size, 28 name length, 30 extra length, 32 comment length,
//   34 disk number, 36 internal attributes, 38 external attributes,
//   42 local header offset.
// End of central directory (22 bytes + comment):
//   0 signature 0x06054b50, 4 this disk, 6 disk of the directory,
//   8 entries on this disk, 10 entries, 12 directory size,
//   16 directory offset, 20 comment length.
// Data descriptor (flag bit 3): [signature 0x08074b50] crc32, compressed
//   size, uncompressed size (4 bytes each, or 8 for 64-bit sizes).
// Extra field blocks: id (2), size (2), data; id 0x0001 holds the 64-bit
//   uncompressed size, compressed size and offset, in that order, each present
//   only when the 32-bit field is 0xFFFFFFFF.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velt::zip::format {

inline constexpr uint32_t kLocalSig = 0x04034b50;
inline constexpr uint32_t kCentralSig = 0x02014b50;
inline constexpr uint32_t kEndSig = 0x06054b50;
inline constexpr uint32_t kDescriptorSig = 0x08074b50;
inline constexpr size_t kLocalSize = 30;
inline constexpr size_t kCentralSize = 46;
inline constexpr size_t kEndSize = 22;
inline constexpr size_t kMaxComment = 0xFFFF;
inline constexpr uint16_t kZip64ExtraId = 0x0001;

inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagDescriptor = 0x0008;
inline constexpr uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr uint16_t kFlagMaskedHeaders = 0x2000;

inline constexpr uint16_t kVersionNeeded = 20;             // 2.0: deflate, encryption
inline constexpr uint16_t kVersionMadeBy = (3 << 8) | 20;  // Unix host, 2.0
inline constexpr uint32_t kRegularFileAttributes = 0100644u << 16;

inline constexpr size_t kEncryptionHeaderSize = 12;
inline constexpr uint64_t kMax32 = 0xFFFFFFFFu;

inline uint16_t get16(const unsigned char* p) {
  return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t get64(const unsigned char* p) {
  return get32(p) | uint64_t(get32(p + 4)) << 32;
}

inline void put16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, uint16_t(v & 0xFFFF));
  put16(out, uint16_t(v >> 16));
}

// CRC-32 table (polynomial 0xEDB88320) for the cipher's byte-wise key update.
constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
inline constexpr std::array<uint32_t, 256> kCrcTable = make_crc_table();

// The traditional zip cipher: three 32-bit keys seeded from the password and
// advanced by every plain byte; each byte is XORed with a key-stream byte.
class Cipher {
 public:
  explicit Cipher(std::string_view password) {
    for (unsigned char c : password) update(c);
  }
  unsigned char decrypt(unsigned char c) {
    c ^= stream_byte();
    update(c);
    return c;
  }
  unsigned char encrypt(unsigned char c) {
    unsigned char out = c ^ stream_byte();
    update(c);
    return out;
  }
  void decrypt(unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = decrypt(p[i]);
  }
  void encrypt(unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = encrypt(p[i]);
  }

 private:
  static uint32_t crc_step(uint32_t crc, unsigned char b) {
    return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  unsigned char stream_byte() const {
    uint16_t t = uint16_t(k2_ | 2);
    return static_cast<unsigned char>((uint32_t(t) * (t ^ 1)) >> 8);
  }
  void update(unsigned char c) {
    k0_ = crc_step(k0_, c);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = crc_step(k2_, static_cast<unsigned char>(k1_ >> 24));
  }

  uint32_t k0_ = 0x12345678u;
  uint32_t k1_ = 0x23456789u;
  uint32_t k2_ = 0x34567890u;
};

}  // namespace velt::zip::format
