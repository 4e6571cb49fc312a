/*
 * Checks the way from the raw bytes of an LQX file to finished surfaces. Tests write small files
 * to a temporary directory, construct a Parser on the path, then inspect its surfaces or compare
 * the whole error text. That text carries the line number and the reason, so it shows which check
 * fired first: encoding, then line structure, then the rules for the finished records. The last
 * tests call the header splitter and the vector reader directly, without a file.
 */
#include "vgr_v2/parser.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "lqx_fixture.hpp"
#include "vgr_v2/detail/parser.hpp"
#include "vgr_v2/errors.hpp"

namespace vgr_v2 {
namespace {

using testing::square_plane_lqx;
using testing::TempDir;

// Returns the text of the LQXParseError raised for a path. If the file parses, the marker string
// comes back, which equals no expected message, so the caller's comparison fails. Other exception
// types escape and fail the test.
std::string parse_error(const std::string& path) {
  try {
    Parser parser(path);
  } catch (const LQXParseError& error) {
    return error.what();
  }
  return "(no LQXParseError)";
}

TEST(Parser, ReadsSeveralSurfacesWithCommentsLabelsAndObliqueCells) {
  TempDir dir;
  // Mixes a byte-order mark, CRLF ends, comments and blank lines inside a ring, and three
  // spellings of the ring keyword. There is no end marker for a surface: the next header closes
  // it.
  const std::string text =
      "\xEF\xBB\xBF# generated\r\n"
      "\r\n"
      "3D surface hcb/net*1;extra: rings: 2 rings \r\n"
      "  4 4 6\r\n"
      "90 90 120\r\n"
      "ring 3 a  b\r\n"
      "0 0 0\r\n"
      "# between vertices\r\n"
      "\r\n"
      "0.5 0 0\r\n"
      "0 0.5 0\r\n"
      "Rings 3\r\n"
      "0 0 0\r\n"
      "0 0.5 0\r\n"
      "-0.5 0 0\r\n"
      "3D surface\r\n"
      "1 1 1\r\n"
      "90 90 90\r\n"
      "RING 3 six ring\r\n"
      "0 0 0\r\n1 0 0\r\n0 1 0\r\n";
  const auto path = dir.write("two.lqx", text);
  const Parser parser(path);
  EXPECT_EQ(parser.path, path);
  ASSERT_EQ(parser.surfaces.size(), 2u);

  const TPS& first = parser.surfaces[0];
  // The name stops at the first ';' or ':', then blanks, '/' and '*' turn into '_', and the
  // surface's one-based position is appended. The rings text is what follows the last colon,
  // trimmed.
  EXPECT_EQ(first.name, "3D_surface_hcb_net_1_#1");
  EXPECT_EQ(first.rings, "2 rings");
  EXPECT_EQ(first.path, path);
  // Runs of blanks in a label shrink to one space, and a ring without a label still gets an entry,
  // so the lists of types and sizes stay parallel.
  EXPECT_EQ(first.ring_types, (std::vector<std::string>{"a b", ""}));
  EXPECT_EQ(first.ring_sizes, (std::vector<std::int64_t>{3, 3}));
  EXPECT_EQ(first.bound_sizes, (std::array{4.0, 4.0, 6.0}));
  EXPECT_EQ(first.bound_degrees, (std::array{90.0, 90.0, 120.0}));
  // Rows of ocs are the cell vectors. With b = 4 and gamma = 120 degrees, b is (4 cos 120, 4 sin
  // 120) = (-2, 3.464).
  EXPECT_NEAR(first.ocs(1, 0), -2.0, 1e-12);
  EXPECT_NEAR(first.ocs(1, 1), 2.0 * std::sqrt(3.0), 1e-12);
  // Ring 1: three points and a centre; ring 2 shares two of them.
  EXPECT_EQ(first.fractional_vertices.rows(), 3 + 1 + 1 + 1);
  EXPECT_EQ(first.periodic_facets.rows(), 6);

  const TPS& second = parser.surfaces[1];
  EXPECT_EQ(second.name, "3D_surface_#2");
  EXPECT_EQ(second.rings, "3D surface");
  EXPECT_EQ(second.ring_types, (std::vector<std::string>{"six ring"}));

  const std::string expected_text = "3D_surface_hcb_net_1_#1 2 rings\n3D_surface_#2 3D surface\n";
  EXPECT_EQ(parser.to_string(), expected_text);
  std::ostringstream out;
  out << parser;
  EXPECT_EQ(out.str(), expected_text);
}

TEST(Parser, EveryLineBreakSplitsLinesAndCountsForLineNumbers) {
  TempDir dir;
  const char* breaks[] = {"\n",   "\r",   "\r\n",     "\v",           "\f",          "\x1c",
                          "\x1d", "\x1e", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  int n = 0;
  for (const std::string br : breaks) {
    SCOPED_TRACE(n);
    // Joining at run time keeps the hex escapes apart from the digits that follow; inside one
    // literal, \x1c and a following 1 would be read as one longer escape.
    const std::string good =
        "3D surface s: x" + br + "1 1 1" + br + "90 90 90" + br + "RING 3" + br + "0 0 0" + br + "1 0 0" + br + "0 1 0";
    const Parser parser(dir.write("good" + std::to_string(n) + ".lqx", good));
    ASSERT_EQ(parser.surfaces.size(), 1u);
    EXPECT_EQ(parser.surfaces[0].ring_sizes, (std::vector<std::int64_t>{3}));
    // The empty second line is skipped as data but still counted.
    const std::string bad = "3D surface s: x" + br + br + "1 1" + br;
    EXPECT_EQ(parse_error(dir.write("bad" + std::to_string(n) + ".lqx", bad)),
              "Строка 3: a, b, c должны содержать ровно три числа.");
    ++n;
  }
}

TEST(Parser, UnicodeWhiteSpaceSeparatesAndTrims) {
  TempDir dir;
  const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80", em = "\xE2\x80\x83", us = "\x1f";
  const std::string text = ideographic + "3D surface u: one " + nbsp + "\n" + "1" + nbsp + "2" + em + "3\n" + "\t90" +
                           ideographic + "90 90" + us + "\n" + "RING" + nbsp + "3" + em + "x" + nbsp + nbsp + "y\n" +
                           "0 0 0\n1 0 0\n0 1 0\n";
  const Parser parser(dir.write("u.lqx", text));
  const TPS& s = parser.surfaces.at(0);
  EXPECT_EQ(s.name, "3D_surface_u_#1");
  EXPECT_EQ(s.rings, "one");
  EXPECT_EQ(s.bound_sizes, (std::array{1.0, 2.0, 3.0}));
  EXPECT_EQ(s.ring_types, (std::vector<std::string>{"x y"}));
}

TEST(Parser, NumberTokens) {
  TempDir dir;
  struct Case {
    const char* lengths;
    std::array<double, 3> values;
  };
  const Case good[] = {{"+1.5 2. .25", {1.5, 2.0, 0.25}},
                       {"1e0 2E+0 300e-2", {1.0, 2.0, 3.0}},
                       {"007 1.0e1 1e-999", {7.0, 10.0, 0.0}}};  // underflow reads as zero
  int n = 0;
  for (const Case& c : good) {
    SCOPED_TRACE(c.lengths);
    const std::string text =
        std::string("3D surface\n") + c.lengths + "\n90 90 90\nRING 3\n0 0 0\n-0 +0.5 0\n0 0 1E-1\n";
    // The underflowing token is readable, so the file gets past the number check and is refused
    // later, by the rule that cell lengths are positive.
    if (c.values[2] == 0.0) {
      EXPECT_EQ(parse_error(dir.write("g" + std::to_string(n++) + ".lqx", text)),
                "Длины векторов ячейки должны быть положительными.");
      continue;
    }
    const Parser parser(dir.write("g" + std::to_string(n++) + ".lqx", text));
    EXPECT_EQ(parser.surfaces.at(0).bound_sizes, c.values);
  }

  // A token must match as a whole and in ASCII digits. strtod, by contrast, takes 0x10 and nan(),
  // and stops after a valid prefix in 1.2.3 or 1e+. The token stands third on its line, so the
  // count check passes and the reading check is the one that fires.
  const char* unreadable[] = {"0x10", "1_0", "1.2.3", "e5",   "--1",   "+",   "-", "1e",
                              "1e+",  ".",   "1,5",   "inf1", "nan()", "0b1", "١"};
  for (const char* token : unreadable) {
    SCOPED_TRACE(token);
    const std::string text = std::string("3D surface\n1 1 ") + token + "\n";
    EXPECT_EQ(parse_error(dir.write("u" + std::to_string(n++) + ".lqx", text)),
              "Строка 2: не удалось прочитать a, b, c.");
  }
  // These are recognised as numbers, then refused as values. Overflow belongs here too: 1e999
  // reads as infinity and gets this message, not the one for unreadable text.
  const char* non_finite[] = {"nan", "NaN", "-nan", "inf", "+Inf", "-INFINITY", "Infinity", "1e999", "-1e400"};
  for (const char* token : non_finite) {
    SCOPED_TRACE(token);
    const std::string text = std::string("3D surface\n1 1 1\n90 ") + token + " 90\n";
    EXPECT_EQ(parse_error(dir.write("n" + std::to_string(n++) + ".lqx", text)),
              "Строка 3: alpha, beta, gamma содержат NaN или infinity.");
  }
}

// The last cell in the table has angles within the allowed range, but 30 + 30 < 90, so no third
// vector fits: the term under the volume's square root is 1 - 0.75 - 0.75 - 0 = -0.5.
TEST(Parser, MalformedContentFailsWithItsMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string head = "3D surface s: r\n1 1 1\n90 90 90\n";
  const std::string tri = "0 0 0\n1 0 0\n0 1 0\n";
  const Case cases[] = {
      {"", "В файле не найдено ни одной поверхности '3D surface'."},
      {"# only a comment\n\n   \n#3D surface in a comment\n", "В файле не найдено ни одной поверхности '3D surface'."},
      {"# c\n1 1 1\n3D surface\n", "Строка 2: данные находятся перед заголовком '3D surface'."},
      {"3D Surface\n", "Строка 1: данные находятся перед заголовком '3D surface'."},
      {"3D surface\n1 1\n", "Строка 2: a, b, c должны содержать ровно три числа."},
      {"3D surface\n1 1 1 1\n", "Строка 2: a, b, c должны содержать ровно три числа."},
      {"3D surface\n1 x 1\n", "Строка 2: не удалось прочитать a, b, c."},
      {"3D surface\n1 nan x\n", "Строка 2: не удалось прочитать a, b, c."},
      {"3D surface\n1 1 inf\n", "Строка 2: a, b, c содержат NaN или infinity."},
      {"3D surface\n1 1 1\n90 90\n", "Строка 3: alpha, beta, gamma должны содержать ровно три числа."},
      {"3D surface\n1 1 1\n90 90 ninety\n", "Строка 3: не удалось прочитать alpha, beta, gamma."},
      {head + "0 0 0\n", "Строка 4: ожидался заголовок RING, получено: 0 0 0"},
      {head + "  xRING 3  \n", "Строка 4: ожидался заголовок RING, получено: xRING 3"},
      {head + "RING\n", "Строка 4: после RING не указано число вершин."},
      {head + "RING3\n", "Строка 4: после RING не указано число вершин."},
      {head + "RING x\n", "Строка 4: неверное число вершин кольца."},
      {head + "RING 3.0\n", "Строка 4: неверное число вершин кольца."},
      {head + "RING 0x3\n", "Строка 4: неверное число вершин кольца."},
      {head + "RING +-3\n", "Строка 4: неверное число вершин кольца."},
      {head + "RING 2\n0 0 0\n1 0 0\n", "Строка 4: кольцо должно иметь не менее трёх вершин."},
      {head + "RING -5\n", "Строка 4: кольцо должно иметь не менее трёх вершин."},
      {head + "RING 5\n" + tri, "Строка 4: кольцо оборвано, ожидалось 5 вершин."},
      {head + "RING +0005\n" + tri + "\n# end\n", "Строка 4: кольцо оборвано, ожидалось 5 вершин."},
      {head + "RING 99999999999999999999999\n" + tri,
       "Строка 4: кольцо оборвано, ожидалось 99999999999999999999999 вершин."},
      {head + "RING 5\n" + tri + "0 0 1\nRING 3\n" + tri, "Строка 9: кольцо содержит меньше 5 вершин."},
      {head + "RING 4\n" + tri + "# x\nrings 3\n", "Строка 9: кольцо содержит меньше 4 вершин."},
      {head + "RING 4\n" + tri + "next 3D surface\n", "Строка 8: кольцо содержит меньше 4 вершин."},
      {head + "RING 3\n0 0 0\n1 0\n", "Строка 6: дробные координаты вершины должны содержать ровно три числа."},
      {head + "RING 3\n0 0 0\n1 0 zero\n", "Строка 6: не удалось прочитать дробные координаты вершины."},
      {head + "RING 3\n0 0 0\n1 0 -inf\n", "Строка 6: дробные координаты вершины содержат NaN или infinity."},
      {"3D surface\n", "Поверхность из строки 1 не содержит параметров ячейки."},
      {"\n3D surface\n1 1 1\n# no angles\n", "Поверхность из строки 2 не содержит параметров ячейки."},
      {head, "Поверхность из строки 1 не содержит колец."},
      // The second surface fails although the first is valid.
      {head + "RING 3\n" + tri + "3D surface two\n", "Поверхность из строки 8 не содержит параметров ячейки."},
      // Reading errors come before the checks of the records.
      {"3D surface\n" + head + "RING 3\n0 0 0\n", "Строка 5: кольцо оборвано, ожидалось 3 вершин."},
      {"3D surface\n1 1 1\n90 90 180\nRING 3\n" + tri, "Углы ячейки должны лежать строго между 0 и 180 градусами."},
      {"3D surface\n1 1 1\n90 90 90\nRING 3\n" + tri + "3D surface\n1 1 1\n30 30 90\nRING 3\n" + tri,
       "Длины и углы задают невозможную кристаллографическую ячейку."},
  };
  TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_error(dir.write("case" + std::to_string(n++) + ".lqx", c.text)), c.message);
  }
}

TEST(Parser, RejectsInvalidUtf8WithThePath) {
  TempDir dir;
  // If the bytes were let through, these texts would still fail, but with a message about a line
  // or a missing cell. Comparing the whole message is what shows that the encoding check fired
  // first.
  const std::string invalid[] = {
      "3D surface \xFF\n",            // never valid
      "3D surface \xC0\x80\n",        // overlong NUL
      "3D surface \xE0\x80\xAF\n",    // overlong "/"
      "3D surface \xED\xA0\x80\n",    // surrogate
      "3D surface \xF4\x90\x80\x80",  // above U+10FFFF
      "3D surface \xE2\x82",          // truncated at the end
      "\xEF\xBB",                     // half a byte-order mark
      "3D surface \x80\n",            // lone continuation byte
  };
  int n = 0;
  for (const auto& text : invalid) {
    SCOPED_TRACE(n);
    const auto path = dir.write("bad" + std::to_string(n++) + ".lqx", text);
    EXPECT_EQ(parse_error(path), "Файл " + path + " не является корректным UTF-8/ASCII LQX.");
  }
  // Valid multi-byte text in names and comments is fine.
  const Parser parser(
      dir.write("ok.lqx", "# комментарий \xF0\x9F\x98\x80\n" + square_plane_lqx("3D surface сетка: ∞")));
  EXPECT_EQ(parser.surfaces.at(0).name, "3D_surface_сетка_#1");
  EXPECT_EQ(parser.surfaces.at(0).rings, "∞");
}

TEST(Parser, MissingFileOrDirectoryIsFileNotFound) {
  TempDir dir;
  for (const std::string& path : {dir.path() + "/absent.lqx", dir.path()}) {
    try {
      Parser parser(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const FileNotFoundError& error) {
      EXPECT_EQ(std::string(error.what()), "LQX-файл не найден: " + path);
    }
  }
  EXPECT_THROW(Parser(dir.path() + "/absent.lqx"), std::runtime_error);
}

// Paths that exist but cannot be read (the tests run as root, so no
// permission is ever denied: a loop of links and a file whose reading fails
// stand in for it) are not "not found" and name the system's reason.
TEST(Parser, UnreadableFileNamesTheSystemsReason) {
  TempDir dir;
  const std::string loop = dir.path() + "/loop.lqx";
  std::filesystem::create_symlink(loop, loop);
  // /proc/self/mem opens, but address 0 is not mapped, so the first read fails: the error has to
  // be noticed while reading, not just at opening. Both reasons are the Linux texts.
  const std::vector<std::pair<std::string, std::string>> cases{
      {loop + "/x.lqx", "Too many levels of symbolic links"},
      {"/proc/self/mem", "Input/output error"},
  };
  for (const auto& [path, reason] : cases) {
    try {
      Parser parser(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const FileNotFoundError& error) {
      // This handler has to come first: the type is also a std::runtime_error, which the next
      // handler would take.
      ADD_FAILURE() << path << ": " << error.what();
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "Не удалось прочитать LQX-файл " + path + ": " + reason);
    }
  }
}

// Long lines are split only as far as needed, and still say what is wrong.
TEST(Parser, LongLinesKeepTheirMessagesAndLabels) {
  TempDir dir;
  std::string many;
  for (int i = 0; i < 200000; ++i) many += "1 ";
  try {
    Parser parser(dir.write("long.lqx", "x: 3D surface: r\n" + many + "\n90 90 90\nRING 3\n0 0 0\n1 0 0\n0 1 0\n"));
    ADD_FAILURE() << "no error";
  } catch (const LQXParseError& error) {
    EXPECT_STREQ(error.what(), "Строка 2: a, b, c должны содержать ровно три числа.");
  }
  const Parser parser(dir.write("label.lqx", "x: 3D surface: r\n1 1 1\n90 90 90\nRING 3 " + many +
                                                 "\n0 0 0\n1 0 0\n0 1 0\n"));
  const std::string& label = parser.surfaces.at(0).ring_types.at(0);
  // The blank that ends the built text is trimmed, hence one character less; the other 399999 must
  // all survive.
  EXPECT_EQ(label.size(), many.size() - 1);
  EXPECT_EQ(label.substr(0, 5), "1 1 1");
}

TEST(Parser, PathIsNormalised) {
  TempDir dir;
  const auto path = dir.write("plane.lqx", square_plane_lqx());
  // The second case needs this directory to exist, because '..' is kept in the path and left to
  // the file system.
  std::filesystem::create_directories(dir.path() + "/sub");
  struct Case {
    std::string given, expected;
  };
  // Doubled slashes, '.' and a trailing slash go, but '..' stays: removing it together with the
  // name before it could lead elsewhere if that name is a link. A trailing slash asks the system
  // for a directory, so the third case opens only if the cleaned path is the one used.
  const Case cases[] = {
      {dir.path() + "//./plane.lqx", path},
      {dir.path() + "/./sub/../plane.lqx", dir.path() + "/sub/../plane.lqx"},
      {dir.path() + "/plane.lqx/", path},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parser(c.given).path, c.expected);
  }
  try {
    Parser parser(dir.path() + "/sub//.//absent.lqx/");
    ADD_FAILURE();
  } catch (const FileNotFoundError& error) {
    EXPECT_EQ(std::string(error.what()), "LQX-файл не найден: " + dir.path() + "/sub/absent.lqx");
  }
}

TEST(Parser, LineCompiler) {
  struct Case {
    std::string line, name, rings;
  };
  // The name is cut before any trimming, so the blank ahead of ' : x' becomes the final '_' of the
  // second name. A colon, not a semicolon, starts the rings text. Without a colon the whole line
  // is returned; with a colon at the very end the text is empty. The '_#n' suffix is not added at
  // this stage.
  const Case cases[] = {
      {"3D surface sql: 4 rings", "3D_surface_sql", "4 rings"},
      {"3D surface a/b*c : x : y ", "3D_surface_a_b_c_", "y"},
      {"3D surface a;b/c: r", "3D_surface_a", "r"},
      {"3D surface no colon", "3D_surface_no_colon", "3D surface no colon"},
      {"3D surface;x", "3D_surface", "3D surface;x"},
      {"name:", "name", ""},
  };
  for (const Case& c : cases) {
    const auto [name, rings] = Parser::line_compiler(c.line);
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(rings, c.rings) << c.line;
  }
}

TEST(Parser, ParseVector) {
  EXPECT_EQ(_parse_vector(" 1 -2.5e1\t+3 ", 7, "x"), (std::array{1.0, -25.0, 3.0}));
  try {
    _parse_vector("1 2", 12, "метка");
    ADD_FAILURE();
  } catch (const LQXParseError& error) {
    EXPECT_STREQ(error.what(), "Строка 12: метка должны содержать ровно три числа.");
  }
}

}  // namespace
}  // namespace vgr_v2
