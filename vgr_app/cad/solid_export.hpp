#pragma once
// Faceted STEP export: a closed triangle mesh written as true B-Rep solids,
// one planar face per triangle and one solid per watertight component,
// simplified first when it is too large, and read back and verified after
// writing.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_app {

// The largest triangle count written without decimation.
inline constexpr std::int64_t MAX_STEP_TRIANGLES = 25000;
// The largest relative volume change decimation may cause.
inline constexpr double MAX_STEP_VOLUME_CHANGE = 0.02;

// An outward-oriented copy of `mesh` with at most about MAX_STEP_TRIANGLES
// triangles (volume-preserving quadric decimation above that). Throws
// std::runtime_error when the decimated mesh is not closed, not consistently
// wound, has another number of watertight components or another volume.
vgr_v2::TriangleMesh prepare_step_mesh(const vgr_v2::TriangleMesh& mesh);

// Writes the mesh to the STEP file `output_path` (directly; callers that
// replace a user's file go through write_step_file_atomically), reads it
// back and checks every solid. Returns the record `source_triangles`,
// `step_triangles`, `solid_count`, `verified_solid_count`, `brep_valid`.
// Every failure is a std::runtime_error.
vgr_v2::Record export_solid_step(const vgr_v2::TriangleMesh& mesh, const std::filesystem::path& output_path,
                                 const vgr_v2::ProgressCallback& progress_callback = {});

// Checks the STEP file at `path`: every solid valid and `expected_solids` of
// them. Throws std::runtime_error with the verification messages; returns
// the number of solids found.
std::int64_t verify_solid_step(const std::filesystem::path& path, std::int64_t expected_solids);

// The volumes of the solids of a STEP file as a reader with its default
// shape healing sees them (as other programs import it), in file order.
// Throws std::runtime_error when the file cannot be read.
std::vector<double> step_solid_volumes(const std::filesystem::path& path);

}  // namespace vgr_app
