#include "vgr_v2/adjacency.hpp"

namespace vgr_v2 {

std::vector<unsigned char> orientation_flips(const AdjacencyList& graph, const std::vector<unsigned char>& must_differ) {
  const auto node_total = static_cast<std::size_t>(graph.node_count());
  std::vector<unsigned char> flipped(node_total, 0), visited(node_total, 0);
  std::vector<std::int64_t> stack;
  for (std::size_t start = 0; start < node_total; ++start) {
    if (visited[start]) continue;
    visited[start] = 1;
    stack.push_back(static_cast<std::int64_t>(start));
    while (!stack.empty()) {
      const auto current = static_cast<std::size_t>(stack.back());
      stack.pop_back();
      for (auto e = static_cast<std::size_t>(graph.offsets[current]); e < static_cast<std::size_t>(graph.offsets[current + 1]);
           ++e) {
        const auto neighbour = static_cast<std::size_t>(graph.neighbours[e]);
        if (visited[neighbour]) continue;
        visited[neighbour] = 1;
        flipped[neighbour] = flipped[current] ^ (must_differ[static_cast<std::size_t>(graph.pair_ids[e])] ? 1 : 0);
        stack.push_back(static_cast<std::int64_t>(neighbour));
      }
    }
  }
  return flipped;
}

std::int64_t connected_component_count(const AdjacencyList& graph) {
  const auto node_total = static_cast<std::size_t>(graph.node_count());
  std::vector<unsigned char> seen(node_total, 0);
  std::vector<std::int64_t> stack;
  std::int64_t components = 0;
  for (std::size_t start = 0; start < node_total; ++start) {
    if (seen[start]) continue;
    ++components;
    seen[start] = 1;
    stack.push_back(static_cast<std::int64_t>(start));
    while (!stack.empty()) {
      const auto current = static_cast<std::size_t>(stack.back());
      stack.pop_back();
      for (auto e = static_cast<std::size_t>(graph.offsets[current]); e < static_cast<std::size_t>(graph.offsets[current + 1]);
           ++e) {
        const auto neighbour = static_cast<std::size_t>(graph.neighbours[e]);
        if (seen[neighbour]) continue;
        seen[neighbour] = 1;
        stack.push_back(static_cast<std::int64_t>(neighbour));
      }
    }
  }
  return components;
}

}  // namespace vgr_v2
