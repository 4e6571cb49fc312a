/*
 * Converts nested records to Python objects and back, with one recursive function per direction.
 * Containers are rebuilt element by element, so the result shares no storage with its source, and
 * a change on one side does not reach the other. Both functions create or inspect Python objects,
 * so the caller must hold the GIL. Sequences are written as lists, so a tuple that goes through
 * both functions comes back as a list.
 */
#include "python/common/records.hpp"

#include <string>

namespace py = pybind11;

namespace vgr_python {

py::object record_to_python(const vgr_v2::Record& record) {
  switch (record.type()) {
    case vgr_v2::Record::value_t::null:
      return py::none();
    case vgr_v2::Record::value_t::boolean:
      return py::bool_(record.get<bool>());
    case vgr_v2::Record::value_t::number_integer:
      return py::int_(record.get<std::int64_t>());
    // Kept apart from the signed case so that values above 2**63 - 1 reach Python unchanged.
    case vgr_v2::Record::value_t::number_unsigned:
      return py::int_(record.get<std::uint64_t>());
    case vgr_v2::Record::value_t::number_float:
      return py::float_(record.get<double>());
    case vgr_v2::Record::value_t::string:
      return py::str(record.get_ref<const std::string&>());
    case vgr_v2::Record::value_t::array: {
      py::list list;
      for (const auto& item : record) list.append(record_to_python(item));
      return list;
    }
    case vgr_v2::Record::value_t::object: {
      py::dict dict;
      for (const auto& [key, item] : record.items()) dict[py::str(key)] = record_to_python(item);
      return dict;
    }
    case vgr_v2::Record::value_t::binary:
    case vgr_v2::Record::value_t::discarded:
      break;
  }
  throw py::type_error("a record holds a value that has no Python form");
}

vgr_v2::Record record_from_python(py::handle value) {
  if (value.is_none()) return nullptr;
  // bool before int: Python's bool is an int.
  if (py::isinstance<py::bool_>(value)) return value.cast<bool>();
  if (py::isinstance<py::dict>(value)) {
    vgr_v2::Record object = vgr_v2::Record::object();
    for (const auto& [key, item] : value.cast<py::dict>()) {
      // Other keys are refused, not converted, so the keys 1 and "1" cannot merge into one entry.
      if (!py::isinstance<py::str>(key)) throw py::type_error("record keys must be str");
      object[key.cast<std::string>()] = record_from_python(item);
    }
    return object;
  }
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
    vgr_v2::Record array = vgr_v2::Record::array();
    for (const auto& item : value) array.push_back(record_from_python(item));
    return array;
  }
  if (py::isinstance<py::float_>(value)) return value.cast<double>();
  // int and integer numpy scalars (anything with __index__).
  if (PyIndex_Check(value.ptr())) {
    // PyNumber_Index returns a new reference, which reinterpret_steal takes over without another
    // increment.
    const py::int_ integer = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!integer) throw py::error_already_set();
    // An integer outside the signed 64-bit range makes the cast throw instead of wrapping.
    return integer.cast<std::int64_t>();
  }
  // Reached by numpy.float32, which is neither a Python float nor an __index__ type; numpy.float64
  // is a float subclass and was handled above.
  if (py::hasattr(value, "__float__")) return value.cast<double>();
  throw py::type_error("a record value must be a dict, list, str, bool, int, float or None, not " +
                       std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

}  // namespace vgr_python
