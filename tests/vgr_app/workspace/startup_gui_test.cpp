// Start-up checks: component order and messages, the installation check's
// outcomes, the thread default.
#include <gtest/gtest.h>

#include <QByteArray>
#include <optional>
#include <sstream>
#include <vector>
#include <stdexcept>

#include "vgr_app/workspace/startup.hpp"

namespace vgr_app {
namespace {

// Keeps the real table's labels and order but replaces each probe with a fixed answer, so missing
// components can be tested on a machine that has them all. A name that is not in the table has no
// effect.
std::vector<RequiredModule> modules_with_missing(const std::vector<std::string>& missing) {
  std::vector<RequiredModule> modules;
  for (const auto& module : REQUIRED_MODULES) {
    const bool absent = std::find(missing.begin(), missing.end(), module.label) != missing.end();
    // Captured by value, because the probe is called after this loop's variable is gone.
    modules.push_back({module.label, [absent] { return !absent; }});
  }
  return modules;
}

TEST(StartupTest, RequiredModulesAreInTableOrderAndPresentHere) {
  std::vector<std::string> labels;
  for (const auto& module : REQUIRED_MODULES) labels.push_back(module.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Eigen", "nanoflann", "CGAL", "Qt 6 Widgets", "VTK", "OpenCascade"}));
  // This machine has every component installed: each probe finds its part.
  EXPECT_TRUE(_missing_dependencies().empty());
}

TEST(StartupTest, MissingComponentsAreReportedInTableOrder) {
  // Named in the reverse of the table's order, so the result shows that the table, not the caller,
  // sets the order.
  const auto modules = modules_with_missing({"OpenCascade", "CGAL"});
  EXPECT_EQ(_missing_dependencies(modules), (std::vector<std::string>{"CGAL", "OpenCascade"}));

  std::ostringstream out;
  bool engine_used = false;
  // The missing components alone decide the result 1 and the message; the engine loader, which
  // would set the flag, must not run at all.
  EXPECT_EQ(_check_installation(out, modules, [&] { engine_used = true; }), 1);
  EXPECT_FALSE(engine_used);
  EXPECT_EQ(out.str(), "Missing components: CGAL, OpenCascade\nInstall them with: " + _install_command() + "\n");

  EXPECT_EQ(_dependency_error_message({"CGAL", "OpenCascade"}),
            "Missing components: CGAL, OpenCascade\n\nRun:\n" + _install_command());
  const auto script = _requirements_path();
  EXPECT_TRUE(std::filesystem::is_regular_file(script)) << script;
  EXPECT_EQ(_install_command(), "bash \"" + script.string() + "\"");
}

TEST(StartupTest, CheckReportsAnEngineThatFailsToLoad) {
  std::ostringstream failed;
  // The real table finds each component here, so the check goes on to the loader, and the text of
  // its exception ends up in the message.
  EXPECT_EQ(_check_installation(failed, REQUIRED_MODULES, [] { throw std::runtime_error("no Parser"); }), 1);
  EXPECT_EQ(failed.str(),
            "Could not load vgr_v2: no Parser\nvgr_v2 must be located next to the vgr_desktop directory.\n");

  std::ostringstream passed;
  EXPECT_EQ(_check_installation(passed), 0);
  EXPECT_EQ(passed.str(), "Vugra 3D: all required components are available.\n");
}

TEST(StartupTest, ThreadDefaultKeepsTheUserValue) {
  const QByteArray saved = qgetenv("OMP_NUM_THREADS");
  // qgetenv() gives an empty array for an unset variable as well as for an empty one, so this flag
  // decides how the value is restored.
  const bool was_set = qEnvironmentVariableIsSet("OMP_NUM_THREADS");

  qunsetenv("OMP_NUM_THREADS");
  _apply_thread_default();
  EXPECT_EQ(qgetenv("OMP_NUM_THREADS"), QByteArray("1"));

  qputenv("OMP_NUM_THREADS", "8");
  _apply_thread_default();
  EXPECT_EQ(qgetenv("OMP_NUM_THREADS"), QByteArray("8"));

  if (was_set) {
    qputenv("OMP_NUM_THREADS", saved);
  } else {
    qunsetenv("OMP_NUM_THREADS");
  }
}

}  // namespace
}  // namespace vgr_app

// The refusal box needs a display; without one Qt would abort the process.
TEST(StartupTest, RefusalBoxOnlyWithADisplay) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::optional<QByteArray>> saved;
  for (const char* name : names) {
    // nullopt marks a variable that was unset, so that it is unset again at the end and not left
    // empty. The checks in between use EXPECT, so a failure does not skip the restoring loop.
    saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    qunsetenv(name);
  }
  EXPECT_FALSE(vgr_app::_can_show_windows());
  qputenv("DISPLAY", ":0");
  EXPECT_TRUE(vgr_app::_can_show_windows());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i]) {
      qputenv(names[i], *saved[i]);
    } else {
      qunsetenv(names[i]);
    }
  }
}
