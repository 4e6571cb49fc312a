#pragma once
// Writing a file so that readers never see a half-written one: the data go to
// a uniquely named temporary sibling of the target, which replaces the target
// only when the writer commits it. Every program's file output goes through
// here (STL, STEP, Wolfram Language, ...).
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "vgr_v2/errors.hpp"  // system_reason

namespace vgr_v2 {

// A temporary file next to `target`, named "." + stem + "_" + a random part +
// `suffix` (for example ".stl.part"). The constructor creates the target's
// folder (with missing parents), refuses a target that exists and is not a
// regular file (a folder, a device, a socket; a symbolic link is replaced, not
// followed), and creates the temporary exclusively without following a link,
// and keeps it open: `descriptor()` writes to exactly that file, and writers
// that need a name (libraries that open files themselves) can open `path()`.
// Failures throw std::runtime_error naming the path and the system's reason.
//
// `commit()` atomically replaces the target with the temporary, after
// checking that the name still holds the file created here (not a link or a
// file put in its place) and, again, that the target is not a special file.
// Until then the target is untouched; a TemporarySibling destroyed without a
// commit removes its file (errors of the removal are ignored). After a kill,
// at most the uniquely named temporary remains.
class TemporarySibling {
 public:
  TemporarySibling(const std::filesystem::path& target, std::string_view suffix);
  ~TemporarySibling();
  TemporarySibling(const TemporarySibling&) = delete;
  TemporarySibling& operator=(const TemporarySibling&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& target() const { return target_; }
  // The open descriptor of the temporary (valid until commit or discard).
  int descriptor() const { return descriptor_; }

  // Flushes the temporary to disk and renames it over the target.
  void commit();
  // Removes the temporary now (also done by the destructor).
  void discard() noexcept;

 private:
  void close_descriptor() noexcept;

  std::filesystem::path target_;
  std::filesystem::path path_;
  int descriptor_ = -1;
  unsigned long long device_ = 0, inode_ = 0;  // identity of the file created
  bool done_ = false;
};

// Writes `target` through a TemporarySibling: `write` fills the binary stream;
// a failed stream or an exception from `write` leaves the target untouched
// and no temporary behind (the exception propagates).
void write_file_atomically(const std::filesystem::path& target, std::string_view suffix,
                           const std::function<void(std::ostream&)>& write);

}  // namespace vgr_v2
