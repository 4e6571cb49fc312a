#pragma once
// Records cross to Python as dicts in the record's own key order (Python
// dicts keep insertion order); JSON null is None.
#include <pybind11/pybind11.h>

#include "vgr_v2/record.hpp"

namespace vgr_python {

pybind11::object record_to_python(const vgr_v2::Record& record);
// dict, list/tuple, str, bool, int, float (numpy scalars included) and None;
// anything else raises TypeError.
vgr_v2::Record record_from_python(pybind11::handle value);

}  // namespace vgr_python
