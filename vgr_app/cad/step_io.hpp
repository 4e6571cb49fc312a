#pragma once
// The STEP pieces every STEP writer of the program shares: the length unit,
// transferring and writing shapes, reading a file back, checking shapes, and
// writing a target through a temporary sibling that replaces it only after
// the written file was verified.
//
// The header names OpenCASCADE's shape type only by declaration, so files
// without OpenCASCADE's headers can include it; callers that pass or receive
// shapes include <TopoDS_Shape.hxx> themselves.
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class TopoDS_Shape;

namespace vgr_app {

// How shapes are represented in the file.
enum class StepRepresentation {
  manifold_solid_brep,        // STEPControl_ManifoldSolidBrep: closed solids
  shell_based_surface_model,  // STEPControl_ShellBasedSurfaceModel: open surfaces
};

// Frees large OpenCASCADE object graphs (a writer's or a reader's model of
// a million entities takes a second or more to take apart) on a thread of
// their own, while the caller goes on with its next step. The destructor
// waits until everything handed over is freed. Only objects that nothing
// else uses any more may be handed over; OpenCASCADE's reference counts
// are atomic, so shapes shared with the caller may be among them.
class BackgroundRelease {
 public:
  BackgroundRelease() = default;
  BackgroundRelease(const BackgroundRelease&) = delete;
  BackgroundRelease& operator=(const BackgroundRelease&) = delete;
  ~BackgroundRelease() { wait(); }

  template <class T>
  void release(std::unique_ptr<T> object) {
    release_holder(std::shared_ptr<void>(std::move(object)));
  }
  // Waits for the releases handed over so far.
  void wait();

 private:
  void release_holder(std::shared_ptr<void> holder);
  std::vector<std::future<void>> pending_;
};

// Creates OpenCASCADE's STEP controller (the unit setting is ignored
// without it) and sets the process-wide `write.step.unit` to "MM".
void _set_step_unit_millimetres();

// The length the file declares as its uncertainty (the distance below which
// a reader takes two points for one), from the tolerances of the shapes.
enum class StepUncertainty {
  average_tolerance,   // OpenCASCADE's default
  greatest_tolerance,  // for B-Reps whose gaps are closed by large local tolerances
};

// Transfers the shapes in order as `mode` to a new STEP writer and writes
// `path`. Throws std::runtime_error(`transfer_failure`) when a transfer is
// not done and std::runtime_error(`write_failure`) when writing fails; an
// OpenCASCADE exception behind either is kept as the nested cause.
// `after_transfer(i)` is called after shape i (0-based) was transferred.
// OpenCASCADE's data-exchange settings are process-wide: writers and
// readers of this file run one at a time.
// With `release`, the writer is freed there instead of before returning.
// Without `process`, the writer's shape processing (the "ToSTEP" operators,
// which split vertices shared by two wires of a face and turn faces on
// left-handed surfaces) is skipped: for shapes that have neither, it only
// takes time.
// `uncertainty` is set for this write only; the process-wide setting is put
// back afterwards.
void write_step_shapes(const std::vector<TopoDS_Shape>& shapes, StepRepresentation mode,
                       const std::filesystem::path& path, const std::string& transfer_failure,
                       const std::string& write_failure,
                       const std::function<void(std::size_t)>& after_transfer = {},
                       BackgroundRelease* release = nullptr, bool process = true,
                       StepUncertainty uncertainty = StepUncertainty::average_tolerance);

// Reads `path` with a STEPControl_Reader, transfers its roots and returns
// the one resulting shape. Throws std::runtime_error(`read_failure`) when
// the file cannot be read (nesting OpenCASCADE's exception, if any). Without `heal` the reader's shape healing
// (ShapeFix on every translated shape) is skipped: the shape is the file's
// B-Rep as written, which is what a check of the written file wants, and the
// healing takes most of the transfer time on large faceted shells.
// With `release`, the reader and its model are freed there.
TopoDS_Shape read_step_shape(const std::filesystem::path& path, const std::string& read_failure, bool heal = true,
                             BackgroundRelease* release = nullptr);

// BRepCheck_Analyzer's verdict, its checks run in parallel.
bool is_valid_shape(const TopoDS_Shape& shape);

// The solids of a shape in exploration order.
std::vector<TopoDS_Shape> shape_solids(const TopoDS_Shape& shape);

// Writes the STEP file `target` through a temporary sibling named
// "." + stem + "_" + random + ".step.part": `write_and_verify` writes and
// checks the file at the path it is given (an existing empty file it may
// overwrite) and throws on any failure. The target is replaced only after it
// returned; on failure the temporary is removed and an existing target stays.
void write_step_file_atomically(const std::filesystem::path& target,
                                const std::function<void(const std::filesystem::path&)>& write_and_verify);

}  // namespace vgr_app
