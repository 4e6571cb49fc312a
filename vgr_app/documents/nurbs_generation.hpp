#pragma once
// What a NURBS Surface job hands to the GUI thread. Free of OpenCASCADE
// headers: the window holds the models by pointer and reads them through
// vgr_app/documents/nurbs_jobs.hpp.
#include <QMetaType>
#include <QVariant>
#include <memory>

#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

struct NurbsSurfaceCadModel;
using NurbsSurfaceCadModelPtr = std::shared_ptr<const NurbsSurfaceCadModel>;

struct NurbsSurfaceGeneration {
  std::shared_ptr<const vgr_v2::TriangleMesh> preview;
  vgr_v2::Record info;
  NurbsSurfaceCadModelPtr model;            // the surface in the requested arrangement
  NurbsSurfaceCadModelPtr canonical_model;  // the reusable canonical surface to keep
  vgr_v2::CellMatrix canonical_cell_matrix = vgr_v2::CellMatrix::Identity();  // where that one is valid
  QVariant request_token;                   // the transform request's token, opaque here
};
using NurbsSurfaceGenerationPtr = std::shared_ptr<const NurbsSurfaceGeneration>;

}  // namespace vgr_app

Q_DECLARE_METATYPE(vgr_app::NurbsSurfaceGenerationPtr)
