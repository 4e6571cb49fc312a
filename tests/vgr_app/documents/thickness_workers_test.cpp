// The window's thickness jobs: the solid with its parts and normals prepared
// for the view, the refusals (a method that cannot run yet, the size guard),
// and the numbered safe-thickness search that says nothing once stopped.
#include "vgr_app/documents/thickness_workers.hpp"

#include <gtest/gtest.h>

#include <QThread>
#include <mutex>
#include <string>
#include <vector>

#include "vgr_v2/parser.hpp"

namespace vgr_app {
namespace {

struct Smoothed {
  MeshPtr mesh;
  vgr_v2::CellMatrix cell;
};

Smoothed smoothed_sample(const std::string& name) {
  vgr_v2::Parser parser(std::string(VGR_SAMPLES_DIR) + "/" + name);
  vgr_v2::TPS& surface = parser.surfaces.front();
  surface.smooth_no_pce();
  return {std::make_shared<const vgr_v2::TriangleMesh>(*surface.s_mesh), surface.ocs};
}

struct Recorded {
  std::vector<std::string> events;
  std::vector<int> progress;
  ThicknessGenerationPtr result;

  void attach(ThicknessWorker& worker) {
    QObject::connect(&worker, &ThicknessWorker::progress, [this](int value) { progress.push_back(value); });
    QObject::connect(&worker, &ThicknessWorker::generated, [this](const ThicknessGenerationPtr& generated) {
      events.push_back("generated");
      result = generated;
    });
    QObject::connect(&worker, &ThicknessWorker::failed, [this](const QString& message, const QString&) {
      events.push_back("failed: " + message.toStdString());
    });
    QObject::connect(&worker, &ThicknessWorker::completed, [this] { events.push_back("completed"); });
  }
};

TEST(ThicknessWorker, InversionPartsAndNormalsComeWithTheSolid) {
  const Smoothed s = smoothed_sample("schwarz_p.lqx");
  ThicknessWorker worker(s.mesh, s.cell, TranslationState{}, ThicknessSettings{0.5, "mesh", true});
  Recorded recorded;
  recorded.attach(worker);
  worker.run();
  ASSERT_EQ(recorded.events, (std::vector<std::string>{"generated", "completed"}));
  const ThicknessGeneration& result = *recorded.result;
  // The shading copy has the solid's faces and one normal per vertex.
  EXPECT_EQ(result.display_mesh->face_count(), result.mesh->face_count());
  EXPECT_EQ(result.normals->rows(), result.display_mesh->vertex_count());
  ASSERT_EQ(static_cast<std::int64_t>(result.components.size()), result.info["component_count"].get<std::int64_t>());
  ASSERT_EQ(result.component_normals.size(), result.components.size());
  ASSERT_EQ(result.component_display_meshes.size(), result.components.size());
  std::int64_t triangles = 0;
  for (std::size_t i = 0; i < result.components.size(); ++i) {
    EXPECT_EQ(result.component_display_meshes[i]->face_count(), result.components[i]->face_count());
    EXPECT_EQ(result.component_normals[i]->rows(), result.component_display_meshes[i]->vertex_count());
    // The parts are listed in the record's order.
    EXPECT_EQ(result.components[i]->face_count(), result.info["components"][i]["triangle_count"].get<std::int64_t>());
    triangles += result.components[i]->face_count();
  }
  EXPECT_EQ(triangles, result.mesh->face_count());
  EXPECT_EQ(result.info["mid_surface_triangles"].get<std::int64_t>() > 0, true);
  EXPECT_EQ(recorded.progress.front(), 2);
  EXPECT_EQ(recorded.progress.back(), 100);

  // Without inversion there are no parts to show.
  ThicknessWorker plain(s.mesh, s.cell, TranslationState{}, ThicknessSettings{0.5, "mesh", false});
  Recorded solid;
  solid.attach(plain);
  plain.run();
  ASSERT_EQ(solid.events.front(), "generated");
  EXPECT_TRUE(solid.result->components.empty());
}

TEST(ThicknessWorker, RefusalsAreFailuresFollowedByCompleted) {
  const Smoothed s = smoothed_sample("petrie_coxeter.lqx");
  TranslationState huge;
  huge.counts = {100, 100, 100};
  const struct {
    TranslationState translation;
    std::string method;
    std::string message_part;
  } cases[] = {
      // Neither a NURBS Surface nor the rings to fit one.
      {TranslationState{}, "nurbs_surface_solid", "Periodic ring data is required for NURBS Surface fitting."},
      {TranslationState{}, "voxels", "Unknown solidification method: voxels"},
      {huge, "mesh", "potential triangles). Reduce one or more A/B/C translation counts."},
  };
  for (const auto& c : cases) {
    ThicknessWorker worker(s.mesh, s.cell, c.translation, ThicknessSettings{0.5, c.method, false});
    Recorded recorded;
    recorded.attach(worker);
    worker.run();
    ASSERT_EQ(recorded.events.size(), 2u) << c.method;
    EXPECT_NE(recorded.events[0].find(c.message_part), std::string::npos) << recorded.events[0];
    EXPECT_EQ(recorded.events[1], "completed");
  }
}

// Runs a limit worker on a thread of its own, optionally asked to stop
// before it starts, and records what it said.
std::vector<std::string> run_limit_job(const Smoothed& s, int request_id, bool stop_first) {
  auto* worker = new ThicknessLimitWorker(request_id, s.mesh, vgr_v2::Points::Zero(1, 3), s.cell, {-0.5, -0.5, -0.5},
                                          {0.5, 0.5, 0.5});
  std::mutex mutex;
  std::vector<std::string> events;
  const auto record = [&](std::string event) {
    const std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  };
  QObject::connect(worker, &ThicknessLimitWorker::evaluated, [&](int id, const ThicknessLimitAnswerPtr& answer) {
    record("evaluated " + std::to_string(id) + (answer->maximum_safe_mm ? " with a limit" : " without"));
  });
  QObject::connect(worker, &ThicknessLimitWorker::failed,
                   [&](int id, const QString& message) { record("failed " + std::to_string(id) + message.toStdString()); });
  QObject::connect(worker, &ThicknessLimitWorker::progress, [&](int id, int) {
    if (id != request_id) record("progress of another request");
  });
  QObject::connect(worker, &ThicknessLimitWorker::completed, [&] { record("completed"); });
  QThread thread;
  worker->moveToThread(&thread);
  // A stop can only be asked of a running thread.
  QObject::connect(&thread, &QThread::started, worker, [&] {
    if (stop_first) thread.requestInterruption();
    worker->run();
  }, Qt::DirectConnection);
  QObject::connect(worker, &ThicknessLimitWorker::completed, &thread, &QThread::quit, Qt::DirectConnection);
  thread.start();
  EXPECT_TRUE(thread.wait(60000));
  delete worker;
  return events;
}

TEST(ThicknessLimitWorker, AnswersCarryTheRequestAndAStoppedSearchSaysNothing) {
  const Smoothed s = smoothed_sample("schwarz_p.lqx");
  EXPECT_EQ(run_limit_job(s, 7, false), (std::vector<std::string>{"evaluated 7 with a limit", "completed"}));
  EXPECT_EQ(run_limit_job(s, 8, true), (std::vector<std::string>{"completed"}));
  // A flat surface has no safe thickness; that is an answer, not a failure.
  EXPECT_EQ(run_limit_job(smoothed_sample("petrie_coxeter.lqx"), 9, false),
            (std::vector<std::string>{"evaluated 9 without", "completed"}));
}

}  // namespace
}  // namespace vgr_app
