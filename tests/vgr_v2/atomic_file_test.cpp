/*
 * Checks that write_file_atomically replaces a target as a whole or leaves it alone, and that
 * TemporarySibling cleans up after itself. Each test gets its own directory, puts files, links or
 * special entries there and passes a callback that writes to the output stream. Contents are
 * compared afterwards, and usually the full list of names too, so a leftover temporary fails a
 * test just as wrong data does. Two callbacks also look at or change the directory while the
 * temporary exists.
 */
#include "vgr_v2/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

namespace vgr_v2 {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Lists the entries themselves without following links, so a dangling link counts too. The set
// makes comparisons independent of the order in which the directory is read.
std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename().string());
  return out;
}

// "." + stem + "_" + 8 characters of [a-z0-9_] + suffix.
bool is_temporary_name(const std::string& name, const std::string& stem, const std::string& suffix) {
  const std::string head = "." + stem + "_";
  // For the stem "out" and the suffix ".stl.part" the length must be 5 + 8 + 9 = 22. Testing it
  // first keeps the loop below within the name.
  if (name.size() != head.size() + 8 + suffix.size() || !name.starts_with(head) || !name.ends_with(suffix)) return false;
  for (std::size_t i = head.size(); i < head.size() + 8; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart. Anything left by an earlier process with the same
    // id and test name is removed before use.
    dir_ = fs::temp_directory_path() /
           ("vgr_atomic_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    target_ = dir_ / "out.stl";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write_old_target() { std::ofstream(target_, std::ios::binary) << "old"; }

  fs::path dir_, target_;
};

TEST_F(AtomicFile, WritesThroughAUniqueHiddenSiblingAndReplacesTheTarget) {
  write_old_target();
  // A file and a link with the names of a fixed-name scheme stay untouched.
  std::ofstream(dir_ / "out.stl.tmp") << "keep";
  // The link dangles on purpose: writing through it would create "victim", whose absence is
  // checked below.
  fs::create_symlink(dir_ / "victim", dir_ / ".out_.stl.part");
  std::set<std::string> during;
  write_file_atomically(target_, ".stl.part", [&](std::ostream& out) {
    // Taken inside the callback, while the temporary is visible. Names in this set that are gone
    // after the call must be temporaries.
    during = names(dir_);
    out << std::string(200000, 'x');  // more than one buffer
  });
  EXPECT_EQ(read(target_), std::string(200000, 'x'));
  EXPECT_EQ(read(dir_ / "out.stl.tmp"), "keep");
  EXPECT_FALSE(fs::exists(dir_ / "victim"));
  EXPECT_EQ(names(dir_), (std::set<std::string>{"out.stl", "out.stl.tmp", ".out_.stl.part"}));

  // While writing, exactly one new name: "." + stem + "_" + random + suffix.
  std::set<std::string> added;
  for (const auto& name : during) {
    if (!names(dir_).contains(name)) added.insert(name);
  }
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(is_temporary_name(*added.begin(), "out", ".stl.part")) << *added.begin();
}

TEST_F(AtomicFile, FailuresLeaveTheOldTargetAndNoTemporary) {
  write_old_target();
  EXPECT_THROW(write_file_atomically(target_, ".stl.part",
                                     [](std::ostream& out) {
                                       out << "partial";
                                       throw std::runtime_error("writer failed");
                                     }),
               std::runtime_error);
  EXPECT_EQ(read(target_), "old");
  EXPECT_EQ(names(dir_), std::set<std::string>{"out.stl"});

  // A TemporarySibling that is never committed removes its file.
  {
    // The file exists from construction on, and the end of this block runs the destructor that has
    // to remove it.
    TemporarySibling temporary(target_, ".step.part");
    EXPECT_TRUE(fs::is_regular_file(temporary.path()));
  }
  EXPECT_EQ(names(dir_), std::set<std::string>{"out.stl"});
}

TEST_F(AtomicFile, ATemporaryReplacedByALinkWhileWrittenIsNeverMovedOrFollowed) {
  write_old_target();
  std::ofstream(dir_ / "victim") << "victim";
  EXPECT_THROW(write_file_atomically(target_, ".stl.part",
                                     [&](std::ostream& out) {
                                       // names() returns a copy, so entries can be removed and
                                       // created inside the loop. The suffix matches the temporary
                                       // but neither the target nor "victim".
                                       for (const auto& name : names(dir_)) {
                                         if (name.ends_with(".stl.part")) {
                                           fs::remove(dir_ / name);
                                           fs::create_symlink(dir_ / "victim", dir_ / name);
                                         }
                                       }
                                       out << "new data";
                                     }),
               std::runtime_error);
  EXPECT_EQ(read(dir_ / "victim"), "victim");
  EXPECT_EQ(read(target_), "old");
  EXPECT_EQ(names(dir_), (std::set<std::string>{"out.stl", "victim"}));
}

TEST_F(AtomicFile, TargetsThatAreNotRegularFilesAreRefused) {
  const fs::path fifo = dir_ / "pipe.stl", folder = dir_ / "folder.stl";
  // Opening a pipe for writing blocks while it has no reader, so the refusal has to come from the
  // target's type, not from a failed write.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(folder);
  for (const fs::path& target : {fifo, folder}) {
    SCOPED_TRACE(target.string());
    try {
      write_file_atomically(target, ".stl.part", [](std::ostream& out) { out << "data"; });
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos) << error.what();
    }
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(names(dir_), (std::set<std::string>{"pipe.stl", "folder.stl"}));
}

TEST_F(AtomicFile, ALinkAsTargetIsReplacedNotFollowed) {
  std::ofstream(dir_ / "elsewhere") << "elsewhere";
  fs::create_symlink(dir_ / "elsewhere", target_);
  write_file_atomically(target_, ".stl.part", [](std::ostream& out) { out << "new"; });
  // The name now belongs to a new regular file. Opening the target for writing would have followed
  // the link and changed "elsewhere" instead.
  EXPECT_FALSE(fs::is_symlink(target_));
  EXPECT_EQ(read(target_), "new");
  EXPECT_EQ(read(dir_ / "elsewhere"), "elsewhere");
}

}  // namespace
}  // namespace vgr_v2
