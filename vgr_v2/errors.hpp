#pragma once
#include <stdexcept>
#include <string>

namespace vgr_v2 {

// Malformed LQX content or cell parameters. Carries only its message.
class LQXParseError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A path that does not name an existing regular file.
class FileNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vgr_v2
