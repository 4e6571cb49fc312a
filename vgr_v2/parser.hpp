#pragma once
// Parser: reads an LQX file into its surfaces in one pass.
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "vgr_v2/tps.hpp"

namespace vgr_v2 {

class Parser {
 public:
  // Reads the whole file; throws FileNotFoundError or LQXParseError.
  explicit Parser(const std::string& path);

  std::string path;           // normalised platform path form
  std::vector<TPS> surfaces;  // in file order

  // Header line to (name, rings description).
  static std::pair<std::string, std::string> line_compiler(const std::string& line);
  // The reading pass; fills `surfaces`.
  void create_TPS();
  // Per surface: name, one blank, rings description, line feed.
  std::string to_string() const;
};

std::ostream& operator<<(std::ostream& out, const Parser& parser);

}  // namespace vgr_v2
