#pragma once
// A getter returning a member by const reference: bound with
// reference_internal, an Eigen member reads as a read-only numpy view that
// keeps its owner alive.
namespace vgr_python {

template <typename Owner, typename Array>
auto view_of(Array Owner::*member) {
  return [member](const Owner& owner) -> const Array& { return owner.*member; };
}

}  // namespace vgr_python
