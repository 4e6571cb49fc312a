#pragma once
// Stopping a long operation on request: the engine's cancellation query and
// `Interrupted`, which the application's algorithms share.
#include "vgr_v2/errors.hpp"

namespace vgr_app {

using vgr_v2::CancellationQuery;
using vgr_v2::Interrupted;
using vgr_v2::throw_if_interrupted;

}  // namespace vgr_app
