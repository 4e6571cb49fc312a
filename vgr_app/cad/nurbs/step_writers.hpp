#pragma once
// STEP export of the NURBS solid and of the open NURBS Surface, each read
// back and checked before the file replaces the target.
#include <filesystem>

#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// The file declares the greatest tolerance of the solids as its
// uncertainty. Keys: solid_count, nurbs_patch_count, b_spline_face_count,
// exact_offset_face_count, planar_face_count, brep_valid.
vgr_v2::Record export_nurbs_step(const NurbsCadModel& cad_model, const std::filesystem::path& output_path,
                                 const vgr_v2::ProgressCallback& progress_callback = {});

// Keys: surface_count, nurbs_patch_count, b_spline_face_count, brep_valid.
vgr_v2::Record export_nurbs_surface_step(const NurbsSurfaceCadModel& cad_model,
                                         const std::filesystem::path& output_path,
                                         const vgr_v2::ProgressCallback& progress_callback = {});

}  // namespace vgr_app
