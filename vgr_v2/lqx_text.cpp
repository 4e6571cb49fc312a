/*
 * Turns raw bytes into checked text, then into lines, tokens and numbers. The decoding step comes
 * first because the code-point reader shared by the line, strip and token functions does no
 * checking of its own and relies on valid UTF-8. The view-returning functions hand back slices of
 * the caller's buffer, which must outlive them; the string-returning ones wrap these and copy. The
 * number parsers must match a whole token and report malformed input as an empty optional, while
 * magnitudes out of range still give a value.
 */
#include "vgr_v2/detail/lqx_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace vgr_v2 {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the code point at `pos` of valid UTF-8 text; `length` receives its
// byte count.
char32_t code_point_at(std::string_view text, std::size_t pos, std::size_t& length) {
  // Neither the lead byte nor the bounds are checked here, so `pos` must be the start of a
  // character in validated text. Example: E2 80 A8 gives 0x2000 | 0 | 0x28 = U+2028 with length 3.
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  auto cont = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + k]) & 0x3F); };
  if (b0 < 0xE0) {
    length = 2;
    return (static_cast<char32_t>(b0 & 0x1F) << 6) | cont(1);
  }
  if (b0 < 0xF0) {
    length = 3;
    return (static_cast<char32_t>(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
  }
  length = 4;
  return (static_cast<char32_t>(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
}

// Every code point here is also white space for _is_white_space, but not the reverse: 0x1F and the
// tab separate tokens without ending a line.
bool is_line_break(char32_t c) {
  return c == 0x0A || c == 0x0D || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 ||
         c == 0x2028 || c == 0x2029;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds only ASCII letters of `text`; `lower` must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> _decoded_lqx_view(std::string_view bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // Lead bytes C0 and C1 could only start overlong forms of ASCII, so they fall through to the
    // rejection, as do stray continuation bytes and F5 and above.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      if (b0 == 0xE0) low = 0xA0;   // overlong
      if (b0 == 0xED) high = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      if (b0 == 0xF0) low = 0x90;   // overlong
      if (b0 == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return std::nullopt;
    }
    // Must precede the reads below: a sequence cut off by the end of the input is invalid. `i < n`
    // holds here, so the subtraction cannot wrap.
    if (n - i < length) return std::nullopt;
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    // The narrowed range settles overlong forms, surrogates and the upper limit on the second byte
    // alone: ED 9F BF is U+D7FF and passes, ED A0 80 would be U+D800 and fails. Later bytes need
    // only be continuations.
    if (b1 < low || b1 > high) return std::nullopt;
    for (std::size_t k = 2; k < length; ++k) {
      if (!is_continuation(static_cast<unsigned char>(bytes[i + k]))) return std::nullopt;
    }
    i += length;
  }
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::optional<std::string> _decode_lqx_text(std::string_view bytes) {
  const auto text = _decoded_lqx_view(bytes);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::vector<std::string_view> _split_line_views(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0, pos = 0;
  while (pos < text.size()) {
    std::size_t length = 0;
    const char32_t c = code_point_at(text, pos, length);
    if (!is_line_break(c)) {
      pos += length;
      continue;
    }
    lines.push_back(text.substr(start, pos - start));
    pos += length;
    // CR LF counts as one break; without this step the LF would add an empty line after each CR
    // LF.
    if (c == 0x0D && pos < text.size() && text[pos] == '\n') ++pos;
    start = pos;
  }
  // Text after the last break forms a line only if there is some: "a\r\nb\n" gives "a" and "b",
  // and empty text gives no lines. Empty lines between breaks are kept.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> _split_lines(std::string_view text) {
  const auto views = _split_line_views(text);
  return std::vector<std::string>(views.begin(), views.end());
}

bool _is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view _strip_view(std::string_view text) {
  // `begin == text.size()` marks that no visible character has been found yet. The scan runs
  // forward only, since code points are decoded from their first byte, and `end` moves past each
  // visible one: "  a b " ends with begin 2 and end 5. All-blank text leaves begin above end and
  // yields an empty view.
  std::size_t begin = text.size(), end = 0, pos = 0;
  while (pos < text.size()) {
    std::size_t length = 0;
    if (!_is_white_space(code_point_at(text, pos, length))) {
      if (begin == text.size()) begin = pos;
      end = pos + length;
    }
    pos += length;
  }
  if (begin >= end) return {};
  return text.substr(begin, end - begin);
}

std::string _strip(std::string_view text) { return std::string(_strip_view(text)); }

std::optional<std::string_view> TokenCursor::next() {
  // Set by code_point_at in each loop condition before the loop body adds it to `pos_`.
  std::size_t length = 0;
  while (pos_ < text_.size() && _is_white_space(code_point_at(text_, pos_, length))) pos_ += length;
  if (pos_ >= text_.size()) return std::nullopt;
  const std::size_t start = pos_;
  while (pos_ < text_.size() && !_is_white_space(code_point_at(text_, pos_, length))) pos_ += length;
  return text_.substr(start, pos_ - start);
}

std::vector<std::string> _split_white_space(std::string_view text) {
  std::vector<std::string> tokens;
  TokenCursor cursor(text);
  while (const auto token = cursor.next()) tokens.emplace_back(*token);
  return tokens;
}

std::optional<double> _parse_float(std::string_view token) {
  bool negative = false;
  std::string_view body = token;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // The sign is dropped for NaN but kept for infinity.
  if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }

  // digits [. digits] | . digits, then [eE] [sign] digits.
  std::size_t i = 0;
  std::size_t integer_digits = 0, fraction_digits = 0;
  // Decimal exponent of the leading significant digit, for the range decision.
  std::int64_t leading_exponent = 0;
  bool seen_significant = false;
  while (i < body.size() && is_digit(body[i])) {
    if (body[i] != '0' && !seen_significant) seen_significant = true;
    // For a non-zero number the value before the exponent part lies in [10^(n-1), 10^n), with n
    // this count: "123" gives 3, "0.001" gives -2.
    if (seen_significant) ++leading_exponent;
    ++integer_digits;
    ++i;
  }
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) {
      if (!seen_significant) {
        if (body[i] != '0') {
          seen_significant = true;
        } else {
          --leading_exponent;
        }
      }
      ++fraction_digits;
      ++i;
    }
  }
  // "5." and ".5" pass with digits on one side; a lone "." does not.
  if (integer_digits + fraction_digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      exponent_negative = body[i] == '-';
      ++i;
    }
    std::size_t exponent_digits = 0;
    while (i < body.size() && is_digit(body[i])) {
      // Stops growing once it reaches 10^9, so a very long exponent cannot overflow; the remaining
      // digits are still consumed and checked.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[i] - '0');
      ++exponent_digits;
      ++i;
    }
    if (exponent_digits == 0) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != body.size()) return std::nullopt;

  double value = 0.0;
  // Independent of the locale. It does not accept a leading "+", which is one reason the sign was
  // removed above and is applied again at the end.
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Out of range only happens far from 1, so the exponent tells which side.
    value = leading_exponent + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<ParsedInteger> _parse_integer(std::string_view token) {
  bool negative = false;
  std::string_view digits = token;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
  }
  const std::size_t first = digits.find_first_not_of('0');
  ParsedInteger result;
  // Only zeros: the sign is dropped as well, so "-0" and "000" both become "0".
  if (first == std::string_view::npos) {
    result.text = "0";
    return result;
  }
  digits.remove_prefix(first);
  result.text = (negative ? "-" : "") + std::string(digits);
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  std::int64_t magnitude = 0;
  for (char c : digits) {
    const int d = c - '0';
    // Tests before multiplying, so the product cannot overflow: after 922337203685477580, a 7
    // still fits and gives exactly the maximum, while an 8 saturates. `text` keeps all digits
    // either way.
    if (magnitude > (max - d) / 10) {
      magnitude = max;
      break;
    }
    magnitude = magnitude * 10 + d;
  }
  result.value = negative ? -magnitude : magnitude;
  return result;
}

}  // namespace vgr_v2
