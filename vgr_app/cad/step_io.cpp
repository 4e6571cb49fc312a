/*
 * Writes shapes to STEP files and reads them back, one operation at a time, because the
 * OpenCASCADE settings involved belong to the whole process. Each read or write takes the shared
 * mutex, sets the unit, installs its temporary settings through scope objects, and then transfers.
 * Those scopes undo themselves on return or on an exception, before the mutex is released. Large
 * writers and readers can be handed to a background thread for freeing, and a target file is
 * replaced only after its temporary copy passed the caller's check.
 */
#include "vgr_app/cad/step_io.hpp"

#include <BRepCheck_Analyzer.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_StepModelType.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>
#include <XSAlgo.hxx>
#include <XSAlgo_AlgoContainer.hxx>

#include <mutex>
#include <stdexcept>

#include "vgr_app/cad/nurbs/occt_failure.hpp"
#include "vgr_v2/atomic_file.hpp"

namespace vgr_app {
namespace {

// The mutex is not recursive: code running under it must not call a function here that locks it
// again.
std::mutex& step_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The caller must already hold the STEP mutex.
void set_unit_locked() {
  static std::once_flag quiet;
  // The translators print statistics to standard output, which carries the
  // engine tool's JSON lines.
  std::call_once(quiet, [] { Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream)); });
  // Init comes first because the unit setting is ignored until the controller exists.
  STEPControl_Controller::Init();
  if (!Interface_Static::SetCVal("write.step.unit", "MM")) {
    throw std::runtime_error("OpenCascade did not accept the STEP length unit MM.");
  }
}

// Shape processing that keeps the translated shape as it is.
class KeepTranslatedShape : public XSAlgo_AlgoContainer {
 public:
  TopoDS_Shape ProcessShape(const TopoDS_Shape& shape, const Standard_Real, const Standard_Real, const Standard_CString,
                            const Standard_CString, Handle(Standard_Transient)&, const Message_ProgressRange&,
                            const Standard_Boolean) const override {
    return shape;
  }
};

// Installs OpenCASCADE's process-wide shape processing for one read or
// write and puts the previous one back. Only used under the STEP mutex.
class ShapeProcessingScope {
 public:
  explicit ShapeProcessingScope(bool heal) {
    // With healing on, previous_ stays null, which tells the destructor that there is nothing to
    // put back.
    if (heal) return;
    previous_ = XSAlgo::AlgoContainer();
    XSAlgo::SetAlgoContainer(new KeepTranslatedShape());
  }
  ~ShapeProcessingScope() {
    if (!previous_.IsNull()) XSAlgo::SetAlgoContainer(previous_);
  }
  ShapeProcessingScope(const ShapeProcessingScope&) = delete;
  ShapeProcessingScope& operator=(const ShapeProcessingScope&) = delete;

 private:
  Handle(XSAlgo_AlgoContainer) previous_;
};

// Sets OpenCASCADE's process-wide `write.precision.mode` for one write and
// puts the previous value back. Only used under the STEP mutex.
class UncertaintyScope {
 public:
  explicit UncertaintyScope(StepUncertainty uncertainty) {
    if (uncertainty == StepUncertainty::average_tolerance) return;
    previous_ = Interface_Static::IVal("write.precision.mode");
    // 1: the greatest tolerance of the shape's faces, edges and vertices.
    if (!Interface_Static::SetIVal("write.precision.mode", 1)) {
      // Throwing here skips the destructor, which is fine because the refused value changed
      // nothing.
      throw std::runtime_error("OpenCascade did not accept the STEP uncertainty mode.");
    }
    changed_ = true;
  }
  ~UncertaintyScope() {
    if (changed_) Interface_Static::SetIVal("write.precision.mode", previous_);
  }
  UncertaintyScope(const UncertaintyScope&) = delete;
  UncertaintyScope& operator=(const UncertaintyScope&) = delete;

 private:
  int previous_ = 0;
  // A separate flag is needed because 0 is itself a possible previous mode and cannot mean
  // "unchanged".
  bool changed_ = false;
};

}  // namespace

void BackgroundRelease::release_holder(std::shared_ptr<void> holder) {
  // The future must be kept: destroying one from std::async blocks until its task ends, which
  // would make the release synchronous. The explicit reset frees the object before the future
  // becomes ready, so wait() really means freed.
  pending_.push_back(std::async(std::launch::async, [held = std::move(holder)]() mutable { held.reset(); }));
}

void BackgroundRelease::wait() {
  for (auto& pending : pending_) pending.wait();
  pending_.clear();
}

void _set_step_unit_millimetres() {
  const std::lock_guard lock(step_mutex());
  set_unit_locked();
}

void write_step_shapes(const std::vector<TopoDS_Shape>& shapes, StepRepresentation mode,
                       const std::filesystem::path& path, const std::string& transfer_failure,
                       const std::string& write_failure, const std::function<void(std::size_t)>& after_transfer,
                       BackgroundRelease* release, bool process, StepUncertainty uncertainty) {
  // Declared first and so destroyed last: both scopes below restore their settings before another
  // thread can enter.
  const std::lock_guard lock(step_mutex());
  set_unit_locked();
  const ShapeProcessingScope processing(process);
  const UncertaintyScope declared(uncertainty);
  const STEPControl_StepModelType model_type = mode == StepRepresentation::manifold_solid_brep
                                                   ? STEPControl_ManifoldSolidBrep
                                                   : STEPControl_ShellBasedSurfaceModel;
  auto writer = std::make_unique<STEPControl_Writer>();
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const IFSelect_ReturnStatus status =
        _with_occt_failure_as(transfer_failure, [&] { return writer->Transfer(shapes[i], model_type); });
    // Any status other than done counts as failure, and no file is written after a failed
    // transfer.
    if (status != IFSelect_RetDone) throw std::runtime_error(transfer_failure);
    // Runs with the STEP mutex held, so the callback must not read or write STEP through these
    // functions.
    if (after_transfer) after_transfer(i);
  }
  const IFSelect_ReturnStatus status =
      _with_occt_failure_as(write_failure, [&] { return writer->Write(path.string().c_str()); });
  if (status != IFSelect_RetDone) throw std::runtime_error(write_failure);
  // Reached only after a successful write; on an exception the writer is freed here during
  // unwinding.
  if (release) release->release(std::move(writer));
}

TopoDS_Shape read_step_shape(const std::filesystem::path& path, const std::string& read_failure, bool heal,
                             BackgroundRelease* release) {
  const std::lock_guard lock(step_mutex());
  set_unit_locked();
  const ShapeProcessingScope processing(heal);
  return _with_occt_failure_as(read_failure, [&] {
    auto reader = std::make_unique<STEPControl_Reader>();
    if (reader->ReadFile(path.string().c_str()) != IFSelect_RetDone) throw std::runtime_error(read_failure);
    reader->TransferRoots();
    // The shape holds its own references to its geometry, so it outlives the reader released next.
    TopoDS_Shape shape = reader->OneShape();
    if (release) release->release(std::move(reader));
    return shape;
  });
}

// Geometry is checked as well as topology, and an OpenCASCADE exception during the check counts as
// invalid.
bool is_valid_shape(const TopoDS_Shape& shape) {
  try {
    const BRepCheck_Analyzer analyzer(shape, Standard_True, Standard_True);
    return analyzer.IsValid() == Standard_True;
  } catch (const Standard_Failure&) {
    return false;
  }
}

// A solid that occurs twice in a compound is visited, and returned, twice.
std::vector<TopoDS_Shape> shape_solids(const TopoDS_Shape& shape) {
  std::vector<TopoDS_Shape> solids;
  for (TopExp_Explorer explorer(shape, TopAbs_SOLID); explorer.More(); explorer.Next()) {
    solids.push_back(explorer.Current());
  }
  return solids;
}

// Takes no STEP lock itself, so the callback is free to call write_step_shapes and then
// read_step_shape on the temporary path.
void write_step_file_atomically(const std::filesystem::path& target,
                                const std::function<void(const std::filesystem::path&)>& write_and_verify) {
  vgr_v2::TemporarySibling temporary(target, ".step.part");
  write_and_verify(temporary.path());
  temporary.commit();
}

}  // namespace vgr_app
