/*
 * Writes a file so that its name shows either the old content or the complete new one.
 * write_file_atomically creates a uniquely named temporary file beside the target, streams the
 * caller's output through its descriptor, and commits by syncing and renaming. A failure on the
 * way throws, and the temporary file is unlinked by discard, from commit or from the destructor.
 * done_ marks the end of that life, so cleanup happens at most once.
 */
#include "vgr_v2/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <stdexcept>
#include <streambuf>

namespace vgr_v2 {
namespace {

std::string random_part() {
  static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
  // One generator per thread, seeded on first use, needs no lock.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  // The bounds are inclusive and sizeof counts the closing null: 37 characters make 38 bytes, so
  // the last index is 36.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof ALPHABET - 2);
  std::string part(8, '_');
  for (char& c : part) c = ALPHABET[pick(generator)];
  return part;
}

// Takes the error number as an argument because cleanup before the call may change errno.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error_number) {
  throw std::runtime_error(what + " " + path.string() + ": " + system_reason(error_number));
}

// A target that exists and is not a regular file (a folder, a device, a FIFO,
// a socket) is never replaced; a symbolic link is replaced, not followed.
void refuse_special_target(const std::filesystem::path& target) {
  struct stat status {};
  // A failed lstat, as for a target that does not exist yet, passes; only a proven special file is
  // refused.
  if (::lstat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
    throw std::runtime_error("Cannot write " + target.string() + ": it exists and is not a regular file");
  }
}

// An output stream buffer over an open descriptor; the first failed write
// keeps its error number.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int descriptor) : descriptor_(descriptor) { setp(buffer_, buffer_ + sizeof buffer_); }
  int error() const { return error_; }

 protected:
  // Draining makes room for c. With eof as the argument this is a plain flush, and not_eof turns
  // the result into a success value.
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    // Blocks of 65536 bytes or more skip the buffer. What is pending must go out first, or the
    // bytes would change order.
    if (count < static_cast<std::streamsize>(sizeof buffer_)) return std::streambuf::xsputn(data, count);
    if (!drain() || !write_all(data, static_cast<std::size_t>(count))) return 0;
    return count;
  }

 private:
  bool drain() {
    const auto pending = static_cast<std::size_t>(pptr() - pbase());
    if (pending > 0 && !write_all(pbase(), pending)) return false;
    setp(buffer_, buffer_ + sizeof buffer_);
    return true;
  }
  bool write_all(const char* data, std::size_t count) {
    // After the first error nothing more is written, so error() keeps the original cause.
    if (error_ != 0) return false;
    while (count > 0) {
      const ssize_t written = ::write(descriptor_, data, count);
      if (written < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      // write may take fewer bytes than asked: of 100000 with 60000 taken, the loop goes on with
      // the last 40000.
      data += written;
      count -= static_cast<std::size_t>(written);
    }
    return true;
  }

  int descriptor_;
  int error_ = 0;
  char buffer_[1 << 16];
};

}  // namespace

// Either leaves an open, empty file or throws. The file lies in the target's own folder because
// rename cannot cross file systems.
TemporarySibling::TemporarySibling(const std::filesystem::path& target, std::string_view suffix) : target_(target) {
  std::filesystem::path folder = target_.parent_path();
  // A bare name such as "part.stl" has an empty parent path.
  if (folder.empty()) folder = ".";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) fail("Cannot create the folder", folder, error.value());

  refuse_special_target(target_);
  const std::string stem = target_.stem().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For "part.stl" and the suffix ".tmp" this gives a name like ".part_k3x9_a0q.tmp".
    std::filesystem::path candidate = folder / ("." + stem + "_" + random_part() + std::string(suffix));
    // O_EXCL never follows a link: an existing name of any kind fails.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      struct stat status {};
      if (::fstat(fd, &status) != 0) {
        // The destructor does not run when a constructor throws, so the file is closed and
        // unlinked by hand, with errno saved first.
        const int error_number = errno;
        ::close(fd);
        ::unlink(candidate.c_str());
        fail("Cannot create a temporary file in", folder, error_number);
      }
      descriptor_ = fd;
      // Device and inode identify this very file; commit compares them with what the name then
      // refers to.
      device_ = status.st_dev;
      inode_ = status.st_ino;
      path_ = std::move(candidate);
      return;
    }
    // Only a name already taken is worth another try; other errors end the loop at once.
    if (errno != EEXIST) fail("Cannot create a temporary file in", folder, errno);
  }
  fail("Cannot create a temporary file in", folder, EEXIST);
}

TemporarySibling::~TemporarySibling() { discard(); }

void TemporarySibling::close_descriptor() noexcept {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

void TemporarySibling::discard() noexcept {
  if (done_) return;
  // Set first, so a later call, such as the destructor's after a failed commit, does nothing.
  done_ = true;
  close_descriptor();
  ::unlink(path_.c_str());
}

void TemporarySibling::commit() {
  if (done_) throw std::logic_error("TemporarySibling committed after it was discarded or committed");
  // The name must still be the file created here: a link or another file put
  // in its place is never moved over the target.
  struct stat status {};
  if (::lstat(path_.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_dev != device_ ||
      status.st_ino != inode_) {
    discard();
    throw std::runtime_error("Cannot replace " + target_.string() + ": the temporary file " + path_.string() +
                             " was replaced while it was written");
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on incomplete content.
  if (::fsync(descriptor_) != 0) {
    const int error_number = errno;
    discard();
    fail("Cannot write", path_, error_number);
  }
  close_descriptor();
  // Checked again right before the rename, which would replace a special
  // file that appeared meanwhile.
  try {
    refuse_special_target(target_);
  } catch (...) {
    discard();
    throw;
  }
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    const int error_number = errno;
    discard();
    fail("Cannot replace", target_, error_number);
  }
  // The temporary name is gone after the rename, so the destructor must not unlink it.
  done_ = true;
}

void write_file_atomically(const std::filesystem::path& target, std::string_view suffix,
                           const std::function<void(std::ostream&)>& write) {
  // Declared outside the block, so an exception from the callback unwinds through its destructor,
  // which removes the file.
  TemporarySibling temporary(target, suffix);
  {
    // Written through the descriptor opened exclusively, never by name again.
    DescriptorBuffer buffer(temporary.descriptor());
    std::ostream out(&buffer);
    write(out);
    // DescriptorBuffer does not flush when destroyed, so the last partial buffer is written here.
    out.flush();
    // The callback may have put the stream into a failed state without a system error; EIO then
    // stands in for the error number.
    if (!out || buffer.error() != 0) fail("Cannot write", temporary.path(), buffer.error() ? buffer.error() : EIO);
  }
  temporary.commit();
}

}  // namespace vgr_v2
