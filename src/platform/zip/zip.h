#pragma once
// Zip archives: writing and reading members compressed with deflate (or
// stored), optionally protected with the traditional zip password encryption.
//
// Limits: one-disk archives only; members and archives must stay below 4 GiB
// (the writer refuses to go beyond instead of producing a broken archive; the
// reader accepts the per-member 64-bit size fields other tools write for small
// streamed members). Member names are byte strings, kept as stored.
//
// Errors carry the archive's path as Error::file and say what is wrong. A
// wrong (or missing) password for an encrypted member is reported with a
// reason for which is_wrong_password() is true.
//
// Thread-safety: none; one object per thread. Extraction reads the archive in
// chunks, so members of any size stream through a bounded amount of memory.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.h"

namespace velt::zip {

enum class Method : uint16_t { kStored = 0, kDeflated = 8 };

// Reasons used for password failures (see is_wrong_password()).
inline constexpr std::string_view kWrongPassword = "wrong password";
inline constexpr std::string_view kPasswordRequired = "wrong password: member is encrypted";
inline constexpr std::string_view kWrongPasswordOrDamaged = "wrong password or damaged data";

// True when the error means the password given does not open the member.
bool is_wrong_password(const Error& e);

// A member name that is safe to turn into a path below a destination
// directory: relative, '/'-separated, no empty, "." or ".." parts (a single
// trailing '/' marks a directory), no backslash, no ':' (drive letters), no
// NUL or other control byte.
bool is_safe_member_name(std::string_view name);

// MS-DOS date and time of a member (local time, two-second steps, 1980-2107).
struct DosTime {
  uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
  uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
};
DosTime to_dos_time(std::time_t t);  // clamped to the representable range
std::time_t from_dos_time(DosTime d);

struct Member {
  std::string name;  // as stored (bytes)
  Method method = Method::kStored;
  uint16_t method_code = 0;  // raw method number (method is valid only for 0 and 8)
  uint16_t flags = 0;        // general purpose bit flags
  DosTime modified;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;  // including the 12-byte encryption header
  uint64_t uncompressed_size = 0;
  uint64_t local_header_offset = 0;
  uint16_t version_made_by = 0;
  uint32_t external_attributes = 0;

  bool encrypted() const { return flags & 0x0001; }
  bool has_data_descriptor() const { return flags & 0x0008; }
  bool is_directory() const { return !name.empty() && name.back() == '/'; }
};

struct AddOptions {
  std::optional<std::string> password;  // traditional encryption when set
  Method method = Method::kDeflated;
  int level = 8;  // deflate level 1..9
};

// Builds an archive. A new archive is written under a temporary name and
// renamed onto the path by close(); destroying an unclosed writer leaves the
// path untouched. In append mode new members go after the existing ones and
// a failure puts the old central directory back.
class ZipWriter {
 public:
  enum class Mode { kCreate, kAppend };

  ZipWriter();
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // kCreate replaces any archive at the path; kAppend opens an existing one
  // (or creates it when missing).
  Status open(const std::string& path, Mode mode = Mode::kCreate);

  // Adds a file under member_name, dated with the file's modification time.
  // A failed add leaves the archive as it was before the call.
  Status add_file(std::string_view member_name, const std::string& source_path,
                  const AddOptions& options = {});
  Status add_bytes(std::string_view member_name, std::string_view data, std::time_t mtime,
                   const AddOptions& options = {});

  void set_comment(std::string comment) { comment_ = std::move(comment); }

  // Writes the central directory and end record and finishes the file.
  Status close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string comment_;
};

// Reads an archive. open() parses and checks the central directory; member
// data is read and verified (sizes, CRC-32) only when extracted or tested.
class ZipReader {
 public:
  ZipReader();
  ~ZipReader();
  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;

  static Result<ZipReader> open(const std::string& path);

  const std::string& path() const;
  const std::vector<Member>& members() const;
  const std::string& comment() const;
  // Offset of the central directory (where appended members go).
  uint64_t central_directory_offset() const;

  // Receives the member's bytes in order; an error stops the extraction.
  using Sink = std::function<Status(const char* data, size_t size)>;

  // Streams the member through the sink, checking the password, the sizes and
  // the CRC-32. Output never exceeds the declared size.
  Status extract(const Member& m, const Sink& sink,
                 const std::optional<std::string>& password = {}) const;

  // Writes the member to dest_path (through a temporary file that is renamed
  // only when the member checked out) and sets its modification time. Refuses
  // unsafe member names before writing anything.
  Status extract_to_file(const Member& m, const std::string& dest_path,
                         const std::optional<std::string>& password = {}) const;

  // The member in memory; refused when its declared size exceeds max_size.
  Result<std::string> extract_to_memory(const Member& m,
                                        const std::optional<std::string>& password = {},
                                        uint64_t max_size = 64u << 20) const;

  // Extracts every member below dest_dir, with its stored path (optionally
  // mapped by map_name, e.g. to lower case). All names are checked first and
  // every member is written to a temporary file; the files replace their
  // destinations only when all members checked out, so a failure leaves the
  // destination as it was.
  Status extract_all(const std::string& dest_dir, const std::optional<std::string>& password = {},
                     const std::function<std::string(const std::string&)>& map_name = {}) const;

  // Reads every member back and checks every CRC-32.
  Status test_all(const std::optional<std::string>& password = {}) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velt::zip
