#pragma once
// The generic part of the NURBS STEP writers: a millimetre STEP file written
// to a temporary sibling, read back, checked, and only then moved over the
// target.
#include <TopoDS_Shape.hxx>

#include <filesystem>
#include <functional>
#include <string>

class STEPControl_Writer;

namespace vgr_app {

struct StepFileMessages {
  std::string write_failed;      // Write did not return IFSelect_RetDone
  std::string read_back_failed;  // ReadFile did not return IFSelect_RetDone
};

// Creates a writer with the length unit "MM" (nothing else configured) and
// lets `transfer` add the shapes; writes the file to a ".step.part" sibling of
// `target`, calls `written`, reads the file back (all roots, one shape) and
// hands the shape to `verify`. The target is replaced only when `verify`
// returns; on any failure it is left as it was and the temporary is removed.
// The unit is a process-wide OpenCASCADE setting, so setting it and writing
// are serialised across threads.
void _write_checked_step_file(const std::filesystem::path& target,
                              const std::function<void(STEPControl_Writer&)>& transfer,
                              const std::function<void()>& written,
                              const std::function<void(const TopoDS_Shape&)>& verify,
                              const StepFileMessages& messages);

}  // namespace vgr_app
