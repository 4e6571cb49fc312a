/*
 * Writes a STEP file in stages and replaces the target only at the very end. The callbacks run in
 * the order transfer, written, verify, and an exception from one of them leaves before the commit.
 * The lock covers the write alone; reading back and verifying run outside it.
 */
#include "vgr_app/cad/nurbs/step_file.hpp"

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>

#include <mutex>
#include <stdexcept>

#include "vgr_app/cad/nurbs/occt_failure.hpp"
#include "vgr_v2/atomic_file.hpp"

namespace vgr_app {
namespace {

// The local static is created on first use and shared by all callers.
std::mutex& step_writer_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void _write_checked_step_file(const std::filesystem::path& target,
                              const std::function<void(STEPControl_Writer&)>& transfer,
                              const std::function<void()>& written,
                              const std::function<void(const TopoDS_Shape&)>& verify,
                              const StepFileMessages& messages) {
  vgr_v2::TemporarySibling temporary(target, ".step.part");
  const std::string path = temporary.path().string();
  {
    // The lock is held while transfer runs, so transfer must not call this function again:
    // std::mutex is not recursive.
    const std::lock_guard lock(step_writer_mutex());
    const IFSelect_ReturnStatus status = _with_occt_failure_as(messages.write_failed, [&] {
      // The unit static exists only once the STEP controller is registered.
      STEPControl_Controller::Init();
      Interface_Static::SetCVal("write.step.unit", "MM");
      STEPControl_Writer writer;
      transfer(writer);
      return writer.Write(path.c_str());
    });
    if (status != IFSelect_RetDone) throw std::runtime_error(messages.write_failed);
  }
  // Only this callback may be empty; transfer and verify are called without a test.
  if (written) written();

  const TopoDS_Shape shape = _with_occt_failure_as(messages.read_back_failed, [&] {
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) throw std::runtime_error(messages.read_back_failed);
    reader.TransferRoots();
    return reader.OneShape();
  });
  verify(shape);
  temporary.commit();
}

}  // namespace vgr_app
