/*
 * Turns the process arguments into either options to run with or a finished text and exit status,
 * without printing or exiting itself. One pass over the tokens sorts them into positionals and
 * options. Help and misused options end the pass at once, while unknown tokens are collected and
 * reported together after it. A result with empty `options` tells the caller to print the text and
 * stop.
 */
#include "command_line.hpp"

#include <cctype>

namespace vgr_app {
namespace {

constexpr const char* PROGRAM = "vugra3d";
constexpr const char* DESCRIPTION = "View, smooth, thicken, and export LQX surfaces";

CommandLineResult usage_error(const std::string& message) {
  return {std::nullopt, usage_text() + PROGRAM + ": error: " + message + "\n", 2};
}

// "-1", "-2.5": taken as positional values, as there are no such options.
bool looks_negative_number(const std::string& token) {
  // Digits with at most one point: "-.5" and "-5." pass, "-1.2.3" and "-1e3" do not, and "-."
  // fails for want of a digit.
  if (token.size() < 2 || token[0] != '-') return false;
  bool digit = false, point = false;
  for (std::size_t i = 1; i < token.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(token[i]))) {
      digit = true;
    } else if (token[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

bool is_positional(const std::string& token) {
  // The empty test comes first because the next one reads token[0]. Since "" and "-" both end up
  // here, the parse loop can read token[1] of what is left. A space makes a positional even of
  // "-my file.lqx".
  return token.empty() || token[0] != '-' || token == "-" || looks_negative_number(token) ||
         token.find(' ') != std::string::npos;
}

}  // namespace

std::string usage_text() { return std::string("usage: ") + PROGRAM + " [-h] [--check] [file]\n"; }

std::string help_text() {
  return usage_text() + "\n" + DESCRIPTION +
         "\n\n"
         "positional arguments:\n"
         "  file        LQX file to open at startup\n"
         "\n"
         "options:\n"
         "  -h, --help  show this help message and exit\n"
         "  --check     check dependencies and exit\n";
}

CommandLineResult parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine options;
  std::vector<std::string> unrecognized;
  bool only_positionals = false;
  auto positional = [&](const std::string& value) {
    if (!options.file) {
      options.file = value;
    } else {
      unrecognized.push_back(value);
    }
  };
  for (const auto& token : arguments) {
    if (only_positionals || is_positional(token)) {
      positional(token);
      continue;
    }
    if (token == "--") {
      only_positionals = true;
      continue;
    }
    if (token.starts_with("--")) {
      // Long options, also as unambiguous prefixes ("--ch").
      const auto equals = token.find('=');
      const std::string name = token.substr(0, equals);
      std::string matched;
      for (const char* option : {"--help", "--check"}) {
        // A second match turns the result into "?": "--h" gives "--help", while "--=x" leaves the
        // name "--", which begins both options.
        if (std::string(option).starts_with(name)) matched = matched.empty() ? option : "?";
      }
      if (matched.empty() || matched == "?") {
        if (matched == "?") return usage_error("ambiguous option: " + name + " could match --help, --check");
        unrecognized.push_back(token);
        continue;
      }
      const std::string display = matched == "--help" ? "-h/--help" : "--check";
      if (equals != std::string::npos) {
        return usage_error("argument " + display + ": ignored explicit argument '" + token.substr(equals + 1) + "'");
      }
      if (matched == "--help") return {std::nullopt, help_text(), 0};
      options.check = true;
      continue;
    }
    // Short options: only -h exists; "-hh" repeats it.
    if (token[1] == 'h') {
      const std::string rest = token.substr(2);
      if (rest.empty() || rest.find_first_not_of('h') == std::string::npos) return {std::nullopt, help_text(), 0};
      return usage_error("argument -h/--help: ignored explicit argument '" + rest + "'");
    }
    unrecognized.push_back(token);
  }
  // Reported only after the loop, so a later help option still wins: "a b --help" prints the help
  // with status 0.
  if (!unrecognized.empty()) {
    std::string joined;
    for (const auto& token : unrecognized) joined += (joined.empty() ? "" : " ") + token;
    return usage_error("unrecognized arguments: " + joined);
  }
  return {options, "", 0};
}

}  // namespace vgr_app
