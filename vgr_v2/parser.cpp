/*
 * Reads an LQX file in two stages. The constructor normalises the path and calls create_TPS, which
 * splits the decoded text into lines and collects one SurfaceRecord per header, each line's
 * meaning following from what the current record already holds. Once the text is released, the
 * records are checked for completeness and turned into TPS objects. Failures are thrown as
 * exceptions, and those about a particular line carry its number counted from 1.
 */
#include "vgr_v2/parser.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "vgr_v2/detail/lqx_text.hpp"
#include "vgr_v2/detail/parser.hpp"
#include "vgr_v2/errors.hpp"

namespace vgr_v2 {
namespace {

// The POSIX path form of Python's pathlib: duplicate separators and "."
// components collapse, a trailing separator goes, ".." stays, and exactly two
// leading separators are kept (POSIX gives them a meaning of their own).
std::string normalise_path(const std::string& raw) {
  std::string root;
  // Three or more leading slashes count as one. For example "//a/./b//c/" becomes "//a/b/c", and
  // "///a" becomes "/a".
  if (raw.starts_with("/")) root = (raw.starts_with("//") && !raw.starts_with("///")) ? "//" : "/";
  std::string out = root;
  std::size_t pos = 0;
  bool first = true;
  // The bound includes raw.size() so that a path ending in a slash gives one last empty part,
  // which is skipped; pos then passes the end and the loop stops.
  while (pos <= raw.size()) {
    std::size_t next = raw.find('/', pos);
    if (next == std::string::npos) next = raw.size();
    const std::string part = raw.substr(pos, next - pos);
    if (!part.empty() && part != ".") {
      if (!first) out += '/';
      out += part;
      first = false;
    }
    pos = next + 1;
  }
  // Nothing is left of an empty path or of "./", and both mean the current folder.
  return out.empty() ? "." : out;
}

std::string line_text(std::int64_t line_number) { return "Строка " + std::to_string(line_number) + ": "; }

// A RING line: its upper-cased text starts with "RING". The dotless i
// (U+0131) upper-cases to "I" as well.
bool is_ring_line(std::string_view line) {
  // Only the first four letters are tested, so "Rings 6" passes too. Each take call consumes its
  // letter, and && stops at the first mismatch.
  std::string_view rest = line;
  auto take = [&rest](char upper) {
    if (!rest.empty() && (rest.front() == upper || rest.front() == upper - 'A' + 'a')) {
      rest.remove_prefix(1);
      return true;
    }
    if (upper == 'I' && rest.starts_with("\xC4\xB1")) {
      // The dotless i takes two bytes in UTF-8, so both must be removed before N is tested.
      rest.remove_prefix(2);
      return true;
    }
    return false;
  };
  return take('R') && take('I') && take('N') && take('G');
}

bool is_header(std::string_view line) { return line.find("3D surface") != std::string_view::npos; }
// Callers pass stripped lines, so a line of blanks arrives empty and is skipped. This test comes
// before is_header, which searches the whole line, so "# 3D surface" remains a comment.
bool is_comment(std::string_view line) { return line.empty() || line.front() == '#'; }

// What has been read of one surface. Lengths and angles stay unset until their lines come, and
// that tells the reading loop what to expect next. ring_vertices and ring_types grow together,
// with one entry per ring at the same index.
struct SurfaceRecord {
  std::string name;
  std::string rings;
  std::int64_t header_line = 0;
  std::optional<std::array<double, 3>> lengths;
  std::optional<std::array<double, 3>> angles;
  std::vector<Points> ring_vertices;
  std::vector<std::string> ring_types;
};

[[noreturn]] void fail_to_read(const std::string& path, int error_number) {
  throw std::runtime_error("Не удалось прочитать LQX-файл " + path + ": " + system_reason(error_number));
}

// The whole file; its size (when the system knows it) sizes the buffer once.
std::string read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A failed stream need not set errno, so EIO stands in when it is zero.
  if (!in) fail_to_read(path, errno ? errno : EIO);
  std::string bytes;
  std::error_code size_error;
  const auto size = std::filesystem::file_size(path, size_error);
  // One byte more than the size, so that the first read already meets the end.
  if (!size_error) bytes.reserve(static_cast<std::size_t>(size) + 1);
  constexpr std::size_t CHUNK = std::size_t{1} << 20;
  std::size_t used = 0;
  while (in) {
    // The first resize uses the whole reserved capacity, so a file of known size is normally read
    // in one call. If the size was unknown or the file has grown, the buffer is extended by at
    // least one chunk per round.
    if (bytes.size() < used + CHUNK) bytes.resize(std::max(bytes.capacity(), used + CHUNK));
    in.read(bytes.data() + used, static_cast<std::streamsize>(bytes.size() - used));
    // A short read at the end of the file also sets the fail state, but gcount still tells how
    // many bytes arrived. Only bad(), tested after the loop, means a real read error.
    used += static_cast<std::size_t>(in.gcount());
  }
  if (in.bad()) fail_to_read(path, errno ? errno : EIO);
  bytes.resize(used);
  return bytes;
}

}  // namespace

Parser::Parser(const std::string& path_) : path(normalise_path(path_)) { create_TPS(); }

// The name ends at the first colon and the rings begin after the last one, so text between two
// colons is dropped. "A 1/2;x 3D surface: y: 6 8" gives the name "A_1_2" and the rings "6 8".
// Without a colon both come from the whole line.
std::pair<std::string, std::string> Parser::line_compiler(const std::string& line) {
  const auto first_colon = line.find(':');
  std::string name = first_colon == std::string::npos ? line : line.substr(0, first_colon);
  for (char& c : name) {
    if (c == '/' || c == ' ' || c == '*') c = '_';
  }
  if (const auto semicolon = name.find(';'); semicolon != std::string::npos) name.resize(semicolon);
  const auto last_colon = line.rfind(':');
  std::string rings = _strip(last_colon == std::string::npos ? line : line.substr(last_colon + 1));
  return {name, rings};
}

namespace {

// Three numbers of a data line; a line of any length is split only as far as
// its fourth token.
std::array<double, 3> parse_vector(std::string_view line, std::int64_t line_number, const std::string& label) {
  TokenCursor tokens(line);
  std::array<std::string_view, 3> parts{};
  std::size_t count = 0;
  while (const auto token = tokens.next()) {
    if (count == 3) {
      // Four stands for "too many", so that the test below rejects the line without splitting the
      // rest.
      count = 4;
      break;
    }
    parts[count++] = *token;
  }
  if (count != 3) throw LQXParseError(line_text(line_number) + label + " должны содержать ровно три числа.");
  std::array<double, 3> values{};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto value = _parse_float(parts[k]);
    if (!value) throw LQXParseError(line_text(line_number) + "не удалось прочитать " + label + ".");
    values[k] = *value;
  }
  // Runs after all three values are parsed, so an unreadable token is reported ahead of a NaN or
  // infinity.
  for (double v : values) {
    if (!std::isfinite(v)) throw LQXParseError(line_text(line_number) + label + " содержат NaN или infinity.");
  }
  return values;
}

}  // namespace

std::array<double, 3> _parse_vector(const std::string& line, std::int64_t line_number, const std::string& label) {
  return parse_vector(line, line_number, label);
}

void Parser::create_TPS() {
  std::error_code status_error;
  const bool regular = std::filesystem::is_regular_file(path, status_error);
  // A path that cannot be examined (a folder on the way that may not be
  // searched, a loop of links) is not "not found": say why.
  if (status_error && status_error != std::errc::no_such_file_or_directory &&
      status_error != std::errc::not_a_directory) {
    fail_to_read(path, status_error.value());
  }
  if (!regular) throw FileNotFoundError("LQX-файл не найден: " + path);
  // The file's text lives only while it is read; the surfaces are built
  // from the records after it is released.
  std::vector<SurfaceRecord> records;
  {
    // The lines are views into the file's bytes: the text is held once.
    const std::string bytes = read_file_bytes(path);
    // The views below stay valid only while bytes lives. Whatever the records keep is therefore
    // copied into their own strings and arrays before this block ends.
    const auto text = _decoded_lqx_view(bytes);
    if (!text) throw LQXParseError("Файл " + path + " не является корректным UTF-8/ASCII LQX.");
    const auto lines = _split_line_views(*text);
    const auto line_count = lines.size();

    std::size_t cursor = 0;
    while (cursor < line_count) {
      const std::string_view line = _strip_view(lines[cursor]);
      const auto line_number = static_cast<std::int64_t>(cursor) + 1;
      if (is_comment(line)) {
        ++cursor;
        continue;
      }
      // Tested before the data states, so a header opens a new surface even if the previous one is
      // incomplete; that is found when the surfaces are built.
      if (is_header(line)) {
        auto [name, rings] = line_compiler(std::string(line));
        records.push_back(SurfaceRecord{std::move(name), std::move(rings), line_number, {}, {}, {}, {}});
        ++cursor;
        continue;
      }
      if (records.empty()) {
        throw LQXParseError(line_text(line_number) + "данные находятся перед заголовком '3D surface'.");
      }
      SurfaceRecord& record = records.back();
      // The first data line after a header gives the lengths, the second the angles, and from then
      // on a RING line is expected.
      if (!record.lengths) {
        record.lengths = parse_vector(line, line_number, "a, b, c");
        ++cursor;
        continue;
      }
      if (!record.angles) {
        record.angles = parse_vector(line, line_number, "alpha, beta, gamma");
        ++cursor;
        continue;
      }
      if (!is_ring_line(line)) {
        throw LQXParseError(line_text(line_number) + "ожидался заголовок RING, получено: " + std::string(line));
      }
      TokenCursor tokens(line);
      tokens.next();  // the RING word
      const auto count_token = tokens.next();
      if (!count_token) throw LQXParseError(line_text(line_number) + "после RING не указано число вершин.");
      const auto count = _parse_integer(*count_token);
      if (!count) throw LQXParseError(line_text(line_number) + "неверное число вершин кольца.");
      if (count->value < 3) throw LQXParseError(line_text(line_number) + "кольцо должно иметь не менее трёх вершин.");
      std::string type;
      // The remaining words form the ring type, joined by single blanks whatever the spacing in
      // the file; with none left the type is empty.
      for (auto token = tokens.next(); token; token = tokens.next()) {
        if (!type.empty()) type += ' ';
        type += *token;
      }

      // The count comes from the file: grow with the vertices actually read.
      std::vector<double> coordinates;
      std::int64_t read = 0;
      std::size_t next = cursor + 1;
      while (read < count->value) {
        if (next >= line_count) {
          throw LQXParseError(line_text(line_number) + "кольцо оборвано, ожидалось " + count->text + " вершин.");
        }
        const std::string_view vertex_line = _strip_view(lines[next]);
        const auto vertex_line_number = static_cast<std::int64_t>(next) + 1;
        if (is_comment(vertex_line)) {
          ++next;
          continue;
        }
        // Checked before the numbers are parsed, so that a ring cut short by the next one is
        // reported as having too few vertices and not as a bad coordinate.
        if (is_ring_line(vertex_line) || is_header(vertex_line)) {
          throw LQXParseError(line_text(vertex_line_number) + "кольцо содержит меньше " + count->text + " вершин.");
        }
        const auto vertex = parse_vector(vertex_line, vertex_line_number, "дробные координаты вершины");
        coordinates.insert(coordinates.end(), vertex.begin(), vertex.end());
        ++read;
        ++next;
      }
      // The flat list holds three coordinates per vertex in turn, so the mapping relies on Points
      // being stored row by row. The push copies the data, since the list dies with this round.
      record.ring_vertices.push_back(Eigen::Map<const Points>(coordinates.data(), read, 3));
      record.ring_types.push_back(std::move(type));
      cursor = next;
    }
  }
  if (records.empty()) throw LQXParseError("В файле не найдено ни одной поверхности '3D surface'.");

  // Built aside and moved in at the end: if a record is rejected, surfaces keeps its former
  // content, and a repeated call replaces the list and does not add to it.
  std::vector<TPS> built;
  built.reserve(records.size());
  for (std::size_t n = 0; n < records.size(); ++n) {
    SurfaceRecord& record = records[n];
    const std::string header = std::to_string(record.header_line);
    if (!record.lengths || !record.angles) {
      throw LQXParseError("Поверхность из строки " + header + " не содержит параметров ячейки.");
    }
    if (record.ring_vertices.empty()) throw LQXParseError("Поверхность из строки " + header + " не содержит колец.");
    // The number is the position in the file from 1, so surfaces with equal headers still get
    // different names: "A_#1", "A_#2".
    built.emplace_back(path, record.name + "_#" + std::to_string(n + 1), record.rings,
                       std::vector<double>(record.lengths->begin(), record.lengths->end()),
                       std::vector<double>(record.angles->begin(), record.angles->end()),
                       std::move(record.ring_vertices), std::move(record.ring_types));
    // Swapping with an empty vector frees this surface's vertices at once, so they do not pile up
    // beside the finished surfaces.
    std::vector<Points>().swap(record.ring_vertices);
  }
  surfaces = std::move(built);
}

std::string Parser::to_string() const {
  std::string out;
  for (const auto& surface : surfaces) out += surface.name + " " + surface.rings + "\n";
  return out;
}

std::ostream& operator<<(std::ostream& out, const Parser& parser) { return out << parser.to_string(); }

}  // namespace vgr_v2
