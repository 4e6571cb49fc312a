// The periodic Fourier formula: the fit, its settings, the fitted model
// (read-only; a fit's result never changes) and its Wolfram Language file.
#include <pybind11/eigen.h>
#include <pybind11/operators.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "python/common/callbacks.hpp"
#include "python/common/member_view.hpp"
#include "python/vgr_app/bindings.hpp"
#include "vgr_app/formula/fourier_formula.hpp"
#include "vgr_app/formula/wolfram_language.hpp"

namespace py = pybind11;
using vgr_app::FourierFormulaModel;
using vgr_app::FourierFormulaSettings;

namespace vgr_python {
namespace {

// Every call builds a new dict, so a caller that edits one changes neither the C++ profile nor a
// dict returned by another call. Must run with the GIL held.
py::dict quality_profile_dict(const vgr_app::QualityProfile& profile) {
  py::dict entry;
  entry["key"] = std::string(profile.key);
  entry["label"] = std::string(profile.label);
  entry["maximum_order"] = profile.maximum_order;
  entry["maximum_samples"] = profile.maximum_samples;
  entry["description"] = std::string(profile.description);
  return entry;
}

}  // namespace

// The order of registration matters: the default value of the settings argument of
// fit_periodic_fourier is converted to a Python object while that function is being defined, so
// FourierFormulaSettings has to be registered before it. The module definition imports vgr_v2
// earlier for the same kind of reason, as TriangleMesh belongs to that module.
void bind_formula(py::module_& m) {
  constexpr auto view = py::return_value_policy::reference_internal;

  // Settings stay writable from Python, unlike the fitted model. Because equality is defined
  // without a hash, pybind11 marks the class unhashable, so an instance cannot be a dict key or a
  // set member.
  py::class_<FourierFormulaSettings>(m, "FourierFormulaSettings", "Settings of the periodic Fourier formula.")
      .def(py::init([](std::string quality, bool include_reference_mesh) {
             // The quality key is stored as given; this constructor does not compare it with the
             // known profiles.
             return FourierFormulaSettings{std::move(quality), include_reference_mesh};
           }),
           py::arg("quality") = "balanced", py::arg("include_reference_mesh") = false)
      .def_readwrite("quality", &FourierFormulaSettings::quality)
      .def_readwrite("include_reference_mesh", &FourierFormulaSettings::include_reference_mesh)
      .def(py::self == py::self)
      .def("__repr__", [](const FourierFormulaSettings& settings) {
        // The key goes through Python's repr so that quotes and escapes come out as a valid
        // literal. The default settings give FourierFormulaSettings(quality='balanced',
        // include_reference_mesh=False), which can be evaluated back to an equal object.
        return "FourierFormulaSettings(quality=" + py::repr(py::str(settings.quality)).cast<std::string>() +
               ", include_reference_mesh=" + (settings.include_reference_mesh ? "True" : "False") + ")";
      });

  // Shared holder: the model's array views keep the model alive.
  py::class_<FourierFormulaModel, std::shared_ptr<FourierFormulaModel>>(
      m, "FourierFormulaModel", "A fitted periodic Fourier formula; read-only.")
      .def_property_readonly("wave_vectors", view_of(&FourierFormulaModel::wave_vectors), view)
      .def_readonly("constant", &FourierFormulaModel::constant)
      .def_property_readonly("cosine_coefficients", view_of(&FourierFormulaModel::cosine_coefficients), view)
      .def_property_readonly("sine_coefficients", view_of(&FourierFormulaModel::sine_coefficients), view)
      .def_property_readonly("cell_matrix", view_of(&FourierFormulaModel::cell_matrix), view)
      .def_property_readonly("fractional_offset", view_of(&FourierFormulaModel::fractional_offset), view)
      .def_property_readonly("fractional_lower", view_of(&FourierFormulaModel::fractional_lower), view)
      .def_property_readonly("fractional_upper", view_of(&FourierFormulaModel::fractional_upper), view)
      .def_readonly("source_name", &FourierFormulaModel::source_name)
      .def_readonly("surface_name", &FourierFormulaModel::surface_name)
      .def_readonly("quality", &FourierFormulaModel::quality)
      .def_readonly("maximum_order", &FourierFormulaModel::maximum_order)
      .def_readonly("sample_count", &FourierFormulaModel::sample_count)
      .def_readonly("coefficient_count", &FourierFormulaModel::coefficient_count)
      .def_readonly("rms_error_mm", &FourierFormulaModel::rms_error_mm)
      .def_readonly("maximum_error_mm", &FourierFormulaModel::maximum_error_mm)
      .def_readonly("median_normal_alignment", &FourierFormulaModel::median_normal_alignment)
      .def_readonly("offset_distance_mm", &FourierFormulaModel::offset_distance_mm)
      .def_readonly("elapsed_seconds", &FourierFormulaModel::elapsed_seconds)
      .def_property_readonly("harmonic_count", &FourierFormulaModel::harmonic_count)
      .def_property_readonly("relative_rms_error", &FourierFormulaModel::relative_rms_error)
      .def_property_readonly("relative_maximum_error", &FourierFormulaModel::relative_maximum_error)
      .def_property_readonly("quality_level", &FourierFormulaModel::quality_level)
      .def_property_readonly("quality_label", &FourierFormulaModel::quality_label);

  // Releases the GIL by hand and not through a call guard, because the two callables must be
  // wrapped before the release and a guard would cover the whole lambda. The other arguments are
  // already C++ values or references when the lambda starts, so the fit itself touches Python only
  // through the wrapped callables.
  m.def(
      "fit_periodic_fourier",
      [](const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
         const FourierFormulaSettings& settings, const vgr_v2::Point& fractional_offset,
         const vgr_v2::Point& fractional_lower, const vgr_v2::Point& fractional_upper,
         const std::string& source_name, const std::string& surface_name, const py::object& progress_callback,
         const py::object& cancelled) {
        // Wrapping looks up attributes and takes references, so both calls need the GIL. The
        // resulting functions take it again for each question or progress report.
        const auto progress = progress_from_python(progress_callback);
        const auto query = cancellation_from_python(cancelled);
        // Declared outside the block so that the result outlives it. If the fit throws, the
        // block's end takes the GIL back before pybind11 turns the exception into a Python one.
        std::shared_ptr<FourierFormulaModel> model;
        {
          py::gil_scoped_release released;
          // The fit returns a model by value; it is moved into the shared_ptr that the class was
          // registered with, so pybind11 can adopt the holder directly.
          model = std::make_shared<FourierFormulaModel>(
              vgr_app::fit_periodic_fourier(mesh, cell_matrix, settings, fractional_offset, fractional_lower,
                                            fractional_upper, source_name, surface_name, progress, query));
        }
        return model;
      },
      py::arg("mesh"), py::arg("cell_matrix"), py::arg("settings") = FourierFormulaSettings{},
      py::arg("fractional_offset") = vgr_v2::Point(0.0, 0.0, 0.0),
      py::arg("fractional_lower") = vgr_v2::Point(-0.5, -0.5, -0.5),
      py::arg("fractional_upper") = vgr_v2::Point(0.5, 0.5, 0.5), py::arg("source_name") = "surface.lqx",
      py::arg("surface_name") = "surface", py::arg("progress_callback") = py::none(),
      py::arg("cancelled") = py::none(),
      "Fits the periodic Fourier formula to the smoothed surface of the centred unit cell (vertices in mm).");
  // A call guard is enough here, since no Python callable is involved: pybind11 converts the
  // arguments before the guard starts and the returned string after it ends. None for
  // reference_mesh arrives as a null pointer.
  m.def("wolfram_language_text", &vgr_app::wolfram_language_text, py::arg("model"),
        py::arg("reference_mesh") = nullptr, py::call_guard<py::gil_scoped_release>(),
        "The Wolfram Language file text of the model; reference_mesh (or None) is the smoothed surface.");
  // The path may be a str or any os.PathLike object, through the filesystem converter included
  // above.
  m.def("export_wolfram_language", &vgr_app::export_wolfram_language, py::arg("model"), py::arg("output_path"),
        py::arg("reference_mesh") = nullptr, py::call_guard<py::gil_scoped_release>(),
        "Writes the Wolfram Language file through a temporary sibling; returns its size in bytes.");
  m.def("formula_basis_text", &vgr_app::formula_basis_text, py::arg("model"));
  m.def("formula_error_text", &vgr_app::formula_error_text, py::arg("model"));
  m.def("formula_alignment_text", &vgr_app::formula_alignment_text, py::arg("model"));
  m.def("formula_time_text", &vgr_app::formula_time_text, py::arg("model"));
  // Goes through the same dict builder as QUALITY_PROFILES, so a looked-up profile and a table
  // entry have the same keys.
  m.def(
      "quality_profile", [](const std::string& key) { return quality_profile_dict(vgr_app::quality_profile(key)); },
      py::arg("key"), "The profile of a quality key as a dict; an unknown key gives \"balanced\".");
  // Built once at import, in the order of the C++ table. The tuple fixes the entries and their
  // order, but the dicts inside it are ordinary mutable ones shared by all importers.
  py::list profiles;
  for (const auto& profile : vgr_app::QUALITY_PROFILES) profiles.append(quality_profile_dict(profile));
  m.attr("QUALITY_PROFILES") = py::tuple(profiles);
}

}  // namespace vgr_python
