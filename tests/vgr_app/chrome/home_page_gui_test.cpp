// The drop zone and the recent list of the home page.
#include "vgr_app/chrome/home_page.hpp"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "vgr_app/chrome/lqx_drop_zone.hpp"

namespace vgr_app {
namespace {

// Creates a one-byte file and returns its full path. It has to exist on disk because the recent
// list leaves out paths that are gone. The temporary directory removes it when it goes out of
// scope.
QString touch(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write("x");
  return path;
}

// The caller owns the result and must keep it alive until the events built from it have been
// delivered, since a drag event holds only a pointer to its mime data.
std::unique_ptr<QMimeData> urls_of(const QStringList& paths) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
  data->setUrls(urls);
  return data;
}

// Sends a drag enter and then a drop of `paths`; returns whether the enter
// was accepted and the zone's drag state in between.
struct DragOutcome {
  bool enter_accepted;
  // Sampled after the enter and before the drop, because the drop clears the property again.
  bool drag_active;
  bool drop_accepted;
};

// Sends the events straight to the zone, so no real drag or window is needed, and sendEvent()
// returns once each is handled. The drop is sent even after a refused enter, so the zone has to
// turn down the drop by itself.
DragOutcome drag_and_drop(LQXDropZone& zone, const QStringList& paths) {
  const auto data = urls_of(paths);
  const QPoint centre = zone.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&zone, &enter);
  DragOutcome outcome{enter.isAccepted(), zone.property("dragActive").toBool(), false};
  QDropEvent drop(QPointF(centre), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&zone, &drop);
  outcome.drop_accepted = drop.isAccepted();
  return outcome;
}

TEST(LQXDropZone, AcceptsLqxInAnyCaseAndRefusesOtherFiles) {
  QTemporaryDir dir;
  const QString upper = touch(dir, "SURFACE.LQX");
  const QString text = touch(dir, "notes.txt");
  LQXDropZone zone;
  zone.resize(400, 200);
  QSignalSpy requested(&zone, &LQXDropZone::file_requested);

  // The refused file goes first, while the spy is still empty, so the single request counted later
  // can come only from the accepted one.
  const DragOutcome refused = drag_and_drop(zone, {text});
  EXPECT_FALSE(refused.enter_accepted);
  EXPECT_FALSE(refused.drag_active);  // the border stays normal
  EXPECT_FALSE(refused.drop_accepted);
  EXPECT_EQ(requested.count(), 0);

  const DragOutcome accepted = drag_and_drop(zone, {upper});
  EXPECT_TRUE(accepted.enter_accepted);
  EXPECT_TRUE(accepted.drag_active);
  EXPECT_TRUE(accepted.drop_accepted);
  EXPECT_FALSE(zone.property("dragActive").toBool());  // reset by the drop
  ASSERT_EQ(requested.count(), 1);
  // The suffix is matched without regard to case, but the path is passed on with its original
  // spelling.
  EXPECT_EQ(requested.at(0).at(0).toString(), upper);
}

TEST(LQXDropZone, SeveralFilesOpenOnlyTheFirstLqx) {
  QTemporaryDir dir;
  const QString text = touch(dir, "a.txt");
  const QString first = touch(dir, "b.lqx");
  const QString second = touch(dir, "c.lqx");
  // A name that is only the suffix does not count as an LQX file. It precedes b.lqx in the drop,
  // so the zone has to step over it to reach the right one.
  const QString hidden = touch(dir, ".lqx");
  LQXDropZone zone;
  QSignalSpy requested(&zone, &LQXDropZone::file_requested);
  drag_and_drop(zone, {text, hidden, first, second});
  ASSERT_EQ(requested.count(), 1);
  EXPECT_EQ(requested.at(0).at(0).toString(), first);

  // Leaving the zone after an accepted enter clears the highlight.
  const auto data = urls_of({first});
  // Built by hand because drag_and_drop() always ends with a drop, which would clear the highlight
  // before the leave could.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&zone, &enter);
  EXPECT_TRUE(zone.property("dragActive").toBool());
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(&zone, &leave);
  EXPECT_FALSE(zone.property("dragActive").toBool());
}

TEST(HomePage, RecentListSkipsDeletedFilesAndShowsDisplayNames) {
  QTemporaryDir dir;
  // The space before the suffix is deliberate: the entry's text drops it, while the tooltip and
  // the opened path must keep it.
  const QString spaced = touch(dir, "gyroid .lqx");
  const QString kept = touch(dir, "schwarz.lqx");
  const QString deleted = touch(dir, "gone.lqx");
  QFile::remove(deleted);

  HomePage page;
  // isVisible() is true only when the parents are shown as well, so the page has to be on screen
  // before the checks below.
  page.show();
  EXPECT_TRUE(page.empty_recent_label->isVisible());
  EXPECT_FALSE(page.recent_list->isVisible());

  page.set_recent_files({spaced, deleted, kept});
  // Three paths go in and two entries come out, in the order given; the deleted file leaves no
  // gap.
  ASSERT_EQ(page.recent_list->count(), 2);
  EXPECT_EQ(page.recent_list->item(0)->text(), "gyroid.lqx");
  EXPECT_EQ(page.recent_list->item(0)->toolTip(), spaced);
  EXPECT_EQ(page.recent_list->item(1)->text(), "schwarz.lqx");
  EXPECT_TRUE(page.recent_list->isVisible());
  EXPECT_FALSE(page.empty_recent_label->isVisible());

  // Clicking an entry opens the real path, space and all.
  QSignalSpy requested(&page, &HomePage::file_requested);
  const QRect first = page.recent_list->visualItemRect(page.recent_list->item(0));
  // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to the
  // list widget around it.
  QTest::mouseClick(page.recent_list->viewport(), Qt::LeftButton, {}, first.center());
  ASSERT_EQ(requested.count(), 1);
  EXPECT_EQ(requested.at(0).at(0).toString(), spaced);

  QFile::remove(spaced);
  QFile::remove(kept);
  // File existence is checked again on each call. Paths listed a moment ago now vanish, and the
  // empty label returns in place of the list.
  page.set_recent_files({spaced, kept});
  EXPECT_EQ(page.recent_list->count(), 0);
  EXPECT_TRUE(page.empty_recent_label->isVisible());
  EXPECT_FALSE(page.recent_list->isVisible());
}

TEST(HomePage, OpenButtonAsksToOpen) {
  HomePage page;
  QSignalSpy open(&page, &HomePage::open_requested);
  // The button belongs to the drop zone, yet the request has to come out of the page's own signal.
  QTest::mouseClick(page.drop_zone->open_button, Qt::LeftButton);
  EXPECT_EQ(open.count(), 1);
}

}  // namespace
}  // namespace vgr_app
