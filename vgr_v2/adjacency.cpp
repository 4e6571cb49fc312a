/*
 * Runs one depth-first traversal over compressed neighbour rows and gets two results from it
 * through callbacks. start fires once per component, which yields the count; reach fires once for
 * each other node, which hands the flip along the pair that led there.
 */
#include "vgr_v2/adjacency.hpp"

namespace vgr_v2 {
namespace {

// Depth-first walk with a last-in-first-out stack: every unvisited node in
// order starts a walk (start(node)); each unvisited neighbour reached from
// `current` through entry e is marked and reported (reach(current, neighbour, e)).
template <typename Start, typename Reach>
void depth_first_walk(const AdjacencyList& graph, Start start, Reach reach) {
  const auto node_total = static_cast<std::size_t>(graph.node_count());
  std::vector<unsigned char> visited(node_total, 0);
  std::vector<std::size_t> stack;
  for (std::size_t first = 0; first < node_total; ++first) {
    if (visited[first]) continue;
    // Nodes are marked when pushed, not when popped, so repeated pairs and cycles cannot put a
    // node on the stack twice.
    visited[first] = 1;
    start(first);
    stack.push_back(first);
    while (!stack.empty()) {
      const std::size_t current = stack.back();
      stack.pop_back();
      const auto end = static_cast<std::size_t>(graph.offsets[current + 1]);
      for (auto e = static_cast<std::size_t>(graph.offsets[current]); e < end; ++e) {
        const auto neighbour = static_cast<std::size_t>(graph.neighbours[e]);
        if (visited[neighbour]) continue;
        visited[neighbour] = 1;
        reach(current, neighbour, e);
        stack.push_back(neighbour);
      }
    }
  }
}

}  // namespace

std::vector<unsigned char> orientation_flips(const AdjacencyList& graph, const std::vector<unsigned char>& must_differ) {
  std::vector<unsigned char> flipped(static_cast<std::size_t>(graph.node_count()), 0);
  depth_first_walk(
      graph, [](std::size_t) {},
      [&](std::size_t current, std::size_t neighbour, std::size_t e) {
        // flipped[current] is final by now, as a node is pushed only after its own flip is set.
        // must_differ is indexed by pair, not by entry: a flipped node (1) across a pair that must
        // differ (1) gives 1 ^ 1 = 0, unflipped.
        flipped[neighbour] = flipped[current] ^ (must_differ[static_cast<std::size_t>(graph.pair_ids[e])] ? 1 : 0);
      });
  return flipped;
}

std::int64_t connected_component_count(const AdjacencyList& graph) {
  std::int64_t components = 0;
  depth_first_walk(graph, [&](std::size_t) { ++components; }, [](std::size_t, std::size_t, std::size_t) {});
  return components;
}

}  // namespace vgr_v2
