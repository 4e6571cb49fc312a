#pragma once
// Text primitives of the LQX reader: strict UTF-8 decoding, line splitting,
// white-space trimming and token splitting with the full Unicode sets of line
// breaks and white space, and locale-independent number tokens.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vgr_v2 {

// Validates strict UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF) and drops one leading byte-order mark. Empty on invalid input.
std::optional<std::string> _decode_lqx_text(std::string_view bytes);
// The same without a copy: a view of `bytes` after the byte-order mark.
std::optional<std::string_view> _decoded_lqx_view(std::string_view bytes);

// Lines of valid UTF-8 text, broken at LF, CR, CR LF, VT, FF, U+001C..U+001E,
// U+0085, U+2028 and U+2029; a final line break does not open an empty line.
std::vector<std::string> _split_lines(std::string_view text);
// The same as views into `text` (16 bytes per line instead of a copy).
std::vector<std::string_view> _split_line_views(std::string_view text);

// Unicode white space: ASCII controls 0x09..0x0D and 0x1C..0x1F, blank, NEL,
// and the space separators (U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000).
bool _is_white_space(char32_t code_point);

// Removes white space at both ends of valid UTF-8 text.
std::string _strip(std::string_view text);
std::string_view _strip_view(std::string_view text);
// Tokens of valid UTF-8 text separated by runs of white space.
std::vector<std::string> _split_white_space(std::string_view text);

// The tokens of valid UTF-8 text one at a time, as views, so that a caller
// that needs only the first few never holds all of a long line's tokens.
class TokenCursor {
 public:
  explicit TokenCursor(std::string_view text) : text_(text) {}
  // The next token; empty after the last.
  std::optional<std::string_view> next();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A decimal floating-point token: optional sign, digits with an optional
// point, optional exponent; or nan, inf, infinity in any letter case with an
// optional sign. Too large magnitudes give infinity, too small ones zero.
std::optional<double> _parse_float(std::string_view token);

// A decimal integer token with an optional sign. `value` saturates at the
// int64 limits; `text` is the number's canonical decimal form (no "+", no
// leading zeros), exact however long the token is.
struct ParsedInteger {
  std::int64_t value = 0;
  std::string text;
};
std::optional<ParsedInteger> _parse_integer(std::string_view token);

}  // namespace vgr_v2
