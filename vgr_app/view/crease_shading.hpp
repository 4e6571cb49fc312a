#pragma once
// Shading normals that keep sharp edges sharp: a vertex where faces meet at
// more than the feature angle (the faces cut by the unit cell, the box faces
// of an inversion) is split into one copy per smooth side, each with the
// normal of that side. Smooth surfaces come back unchanged with their vertex
// normals. Pure computation, run on the workers.
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

struct CreaseShading {
  vgr_v2::TriangleMesh mesh;  // the same faces in the same order, creases split
  vgr_v2::Points normals;     // one unit normal per vertex of `mesh`
};

CreaseShading crease_shading(const vgr_v2::TriangleMesh& mesh, double feature_angle_degrees = 30.0);

}  // namespace vgr_app
