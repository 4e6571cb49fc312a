// The NURBS jobs: the canonical fit placed in the requested arrangement, the
// re-placement that answers with its token and the canonical surface to keep,
// and a stop during the fit.
#include "vgr_app/documents/nurbs_workers.hpp"

#include <gtest/gtest.h>

#include <QThread>
#include <string>
#include <vector>

#include "vgr_app/documents/nurbs_jobs.hpp"
#include "vgr_v2/parser.hpp"

namespace vgr_app {
namespace {

struct Smoothed {
  vgr_v2::TriangleMesh mesh;
  vgr_v2::CellMatrix cell;
  std::optional<PeriodicPatchSource> source;
};

Smoothed petrie_coxeter() {
  vgr_v2::Parser parser(std::string(VGR_SAMPLES_DIR) + "/petrie_coxeter.lqx");
  vgr_v2::TPS& surface = parser.surfaces.front();
  // Smoothing comes first, since the mesh and the patch source are both taken from the surface
  // afterwards. The mesh is copied into the result because the parser ends with this function.
  surface.smooth_no_pce();
  return {*surface.s_mesh, surface.ocs, periodic_patch_source(surface)};
}

// Keeps what a worker emits, in order of arrival. The connections hold a pointer to this object,
// so it must stay in place from attach() on while the worker can still emit, and attach() has to
// come before run().
struct Recorded {
  std::vector<std::string> events;
  std::vector<int> progress;
  NurbsSurfaceGenerationPtr result;

  // One template serves both NURBS workers, which offer the same four signals with matching
  // arguments.
  template <class Worker>
  void attach(Worker& worker) {
    QObject::connect(&worker, &Worker::progress, [this](int value) { progress.push_back(value); });
    QObject::connect(&worker, &Worker::generated, [this](const NurbsSurfaceGenerationPtr& generated) {
      events.push_back("generated");
      result = generated;
    });
    QObject::connect(&worker, &Worker::failed, [this](const QString& message, const QString&) {
      events.push_back("failed: " + message.toStdString());
    });
    QObject::connect(&worker, &Worker::completed, [this] { events.push_back("completed"); });
  }
};

vgr_v2::Points origins_along_a() {
  vgr_v2::Points origins(2, 3);
  // Cells centred at -0.5 and 0.5 along a cover -1 to 0 and 0 to 1, which exactly fills the window
  // -1.0 to 1.0 that the tests pass with them.
  origins << -0.5, 0, 0, 0.5, 0, 0;
  return origins;
}

// Only one cell at the origin in the window -0.5 to 0.5 is the arrangement
// the surface is fitted on; a phase or a count of more than one is not.
TEST(NurbsSurfaceWorker, CanonicalArrangementOfATranslation) {
  const auto translation = [](std::array<int, 3> counts, std::array<double, 3> offset, bool centered) {
    TranslationState state;
    state.counts = counts;
    state.offset = offset;
    state.centered = centered;
    return state;
  };
  const struct {
    TranslationState translation;
    bool canonical;
  } cases[] = {
      {TranslationState{}, true},
      {translation({1, 1, 1}, {0, 0, 0}, false), true},
      {translation({1, 1, 1}, {1.0, -2.0, 0}, true), true},  // whole cells: no phase
      {translation({2, 1, 1}, {0, 0, 0}, true), false},
      {translation({1, 1, 3}, {0, 0, 0}, false), false},
      {translation({1, 1, 1}, {0.25, 0, 0}, true), false},
      {translation({1, 1, 1}, {0, 0, -0.5}, true), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_canonical_arrangement(c.translation), c.canonical)
        << c.translation.counts[0] << c.translation.counts[1] << c.translation.counts[2] << " offset "
        << c.translation.offset[0] << "," << c.translation.offset[1] << "," << c.translation.offset[2];
  }
}

TEST(NurbsSurfaceWorker, FitsOnTheCanonicalCellAndPlacesTheSurfaceInTheArrangement) {
  const Smoothed s = petrie_coxeter();
  NurbsSurfaceWorker canonical(s.mesh, vgr_v2::Points::Zero(1, 3), s.cell, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5},
                               s.source);
  Recorded one;
  one.attach(canonical);
  canonical.run();
  ASSERT_EQ(one.events, (std::vector<std::string>{"generated", "completed"}));
  // Equal pointers: in the canonical arrangement the fitted model itself is handed out, not a
  // placed copy.
  EXPECT_EQ(one.result->model, one.result->canonical_model);  // no transform
  EXPECT_FALSE(one.result->info.contains("periodic_instance_count"));
  EXPECT_EQ(one.progress.front(), 2);
  EXPECT_EQ(one.progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(one.progress.begin(), one.progress.end()));

  NurbsSurfaceWorker tiled(s.mesh, origins_along_a(), s.cell, {-1.0, -0.5, -0.5}, {1.0, 0.5, 0.5}, s.source);
  Recorded two;
  two.attach(tiled);
  tiled.run();
  ASSERT_EQ(two.events, (std::vector<std::string>{"generated", "completed"}));
  EXPECT_NE(two.result->model, two.result->canonical_model);
  EXPECT_EQ(two.result->info["periodic_instance_count"], 2);
  // Both copies carry all patches of the fitted cell, so the count in `info` is twice the
  // canonical one, while canonical_model still describes a single cell.
  EXPECT_EQ(two.result->info["nurbs_patch_count"].get<int>(), 2 * two.result->canonical_model->patch_count);
  EXPECT_EQ(two.result->preview->vertex_count(), two.result->info["vertex_count"].get<Eigen::Index>());
  EXPECT_EQ(two.progress.back(), 100);

  // Without ring data the fit is refused with the fitting's message.
  NurbsSurfaceWorker no_rings(s.mesh, vgr_v2::Points::Zero(1, 3), s.cell, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5},
                              std::nullopt);
  Recorded refused;
  refused.attach(no_rings);
  no_rings.run();
  // `completed` follows a failure too, so code waiting for the end of a job needs no other signal.
  EXPECT_EQ(refused.events, (std::vector<std::string>{"failed: Periodic ring data is required for NURBS Surface "
                                                      "fitting.",
                                                      "completed"}));
}

TEST(NurbsTransformWorker, AnswersWithItsTokenAndTheCanonicalSurfaceToKeep) {
  const Smoothed s = petrie_coxeter();
  NurbsSurfaceWorker fit(s.mesh, vgr_v2::Points::Zero(1, 3), s.cell, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, s.source);
  Recorded fitted;
  fitted.attach(fit);
  fit.run();
  ASSERT_TRUE(fitted.result);
  // Kept to compare by pointer below, which tells a reused surface from a newly made one even if
  // their contents agree.
  const NurbsSurfaceCadModelPtr canonical = fitted.result->canonical_model;

  // A translation keeps the canonical surface; a cell change re-fits it.
  NurbsTransformWorker tiled(canonical, s.cell, s.cell, origins_along_a(), {-1.0, -0.5, -0.5}, {1.0, 0.5, 0.5},
                             QVariant(7));
  Recorded moved;
  moved.attach(tiled);
  tiled.run();
  ASSERT_EQ(moved.events, (std::vector<std::string>{"generated", "completed"}));
  // The token comes back unchanged, so the receiver can match an answer to its request.
  EXPECT_EQ(moved.result->request_token.toInt(), 7);
  EXPECT_EQ(moved.result->canonical_model, canonical);
  EXPECT_EQ(moved.result->canonical_cell_matrix, s.cell);
  EXPECT_EQ(moved.progress.back(), 100);

  // With a new cell that differs from the old one the canonical surface cannot be reused: the
  // answer must carry another model together with the larger cell it belongs to.
  const vgr_v2::CellMatrix larger = s.cell * 1.5;
  NurbsTransformWorker resized(canonical, s.cell, larger, vgr_v2::Points::Zero(1, 3), {-0.5, -0.5, -0.5},
                               {0.5, 0.5, 0.5}, QVariant(8));
  Recorded changed;
  changed.attach(resized);
  resized.run();
  ASSERT_TRUE(changed.result);
  EXPECT_NE(changed.result->canonical_model, canonical);
  EXPECT_EQ(changed.result->canonical_cell_matrix, larger);
  // Compared by value: the new model is another object but keeps the same source patch ids in the
  // same order.
  EXPECT_EQ(*changed.result->canonical_model->source_patch_ids, *canonical->source_patch_ids);
  EXPECT_EQ(changed.result->info["affine_cell_transform"], true);
}

TEST(NurbsSurfaceWorker, AStopRequestedDuringTheFitEndsItSilently) {
  const Smoothed s = petrie_coxeter();
  // Created without a parent, because a QObject with a parent cannot be moved to another thread.
  // It is deleted by hand once the thread has ended.
  auto* worker =
      new NurbsSurfaceWorker(s.mesh, vgr_v2::Points::Zero(1, 3), s.cell, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, s.source);
  Recorded recorded;
  recorded.attach(*worker);
  // Without a receiver object the lambda runs on the emitting thread, so currentThread() is the
  // thread of the job itself and the stop request reaches the running fit.
  QObject::connect(worker, &NurbsSurfaceWorker::progress, [](int value) {
    if (value > 20) QThread::currentThread()->requestInterruption();  // once the fit has begun
  });
  QThread thread;
  worker->moveToThread(&thread);
  QObject::connect(&thread, &QThread::started, worker, &NurbsSurfaceWorker::run, Qt::DirectConnection);
  // The QThread object belongs to the test's thread, which is blocked in wait(). A queued quit()
  // would not be delivered there, so it is called directly from the worker's thread.
  QObject::connect(worker, &NurbsSurfaceWorker::completed, &thread, &QThread::quit, Qt::DirectConnection);
  thread.start();
  ASSERT_TRUE(thread.wait(60000));
  delete worker;
  // Neither "generated" nor "failed" may appear. The lists can be read without a lock because the
  // thread that filled them has ended.
  EXPECT_EQ(recorded.events, (std::vector<std::string>{"completed"}));
  ASSERT_FALSE(recorded.progress.empty());
  // A last value below 75 shows that the job broke off early instead of running to its end and
  // merely holding back the result.
  EXPECT_LT(recorded.progress.back(), 75);
}

}  // namespace
}  // namespace vgr_app
