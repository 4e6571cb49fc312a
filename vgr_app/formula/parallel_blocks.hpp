#pragma once
// Independent blocks of work spread over a few threads. Which thread runs a
// block never changes its result, so callers that give every output value to
// one block get the same bits for any thread count.
#include <cstdint>
#include <functional>

namespace vgr_app {

// Runs body(0) ... body(count - 1), each once, on up to `thread_count`
// threads (the calling thread among them). The first exception of a block is
// rethrown after every thread has finished.
void parallel_blocks(std::int64_t count, int thread_count, const std::function<void(std::int64_t)>& body);

}  // namespace vgr_app
