// The command-line file argument: tilde, relative paths and links.
#include "vgr_app/workspace/application_start.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSurfaceFormat>
#include <QTemporaryDir>

namespace vgr_app {
namespace {

// Each expected path is canonical because the temporary folder may itself lie behind a link;
// comparing with the plain target path would then fail.
TEST(ApplicationStart, FileArgumentBecomesAbsoluteWithTildeAndLinksResolved) {
  QTemporaryDir dir;
  const QString target = dir.filePath("real.lqx");
  QFile(target).open(QIODevice::WriteOnly);
  const QString link = dir.filePath("link.lqx");
  ASSERT_TRUE(QFile::link(target, link));
  const QString canonical_target = QFileInfo(target).canonicalFilePath();

  EXPECT_EQ(absolute_file_argument(link), canonical_target);

  // The current directory belongs to the whole process, so it is put back before the temporary
  // folder is deleted. The checks in between are EXPECTs, which let the restore run after a
  // failure.
  const QString saved = QDir::currentPath();
  QDir::setCurrent(dir.path());
  EXPECT_EQ(absolute_file_argument("link.lqx"), canonical_target);
  // No folder "sub" exists here, so "sub/.." has to be folded as text before links are resolved.
  EXPECT_EQ(absolute_file_argument("./sub/../real.lqx"), canonical_target);
  // A missing file is only made absolute; opening it reports it.
  EXPECT_EQ(absolute_file_argument("missing.lqx"), QDir(QDir::currentPath()).filePath("missing.lqx"));
  QDir::setCurrent(saved);

  EXPECT_EQ(absolute_file_argument("~/surely-missing-vugra.lqx"), QDir::homePath() + "/surely-missing-vugra.lqx");
  EXPECT_EQ(absolute_file_argument("~"), QDir(QDir::homePath()).canonicalPath());
  // A tilde inside a name is an ordinary character; the home folder replaces it at the start.
  EXPECT_EQ(absolute_file_argument("/tmp/~x.lqx"), QDir::cleanPath("/tmp/~x.lqx"));
}

TEST(ApplicationStart, DefaultSurfaceFormatHasFourSamplesAndDepth24) {
  const QSurfaceFormat saved = QSurfaceFormat::defaultFormat();
  _install_default_surface_format();
  EXPECT_EQ(QSurfaceFormat::defaultFormat().samples(), 4);
  EXPECT_EQ(QSurfaceFormat::defaultFormat().depthBufferSize(), 24);
  QSurfaceFormat::setDefaultFormat(saved);
}

}  // namespace
}  // namespace vgr_app
