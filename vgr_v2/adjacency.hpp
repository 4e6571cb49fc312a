#pragma once
// Neighbour lists of a graph in compressed rows, built once from a list of
// pairs, and the two walks the engine makes over them: consistent orientation
// by a depth-first walk and connected components.
#include <cstdint>
#include <utility>
#include <vector>

namespace vgr_v2 {

// The neighbours of node n are neighbours[offsets[n] .. offsets[n + 1]), in
// the order in which the pairs were given; pair_ids holds the pair each entry
// came from. A pair (a, b) lists b under a and a under b (twice under a when
// a == b).
struct AdjacencyList {
  std::vector<std::int64_t> offsets;
  std::vector<std::int64_t> neighbours;
  std::vector<std::int64_t> pair_ids;

  std::int64_t node_count() const { return static_cast<std::int64_t>(offsets.size()) - 1; }
};

// pair_at(i) returns pair i as a std::pair of node indexes in [0, node_count).
template <typename PairAt>
AdjacencyList build_adjacency(std::int64_t node_count, std::int64_t pair_count, PairAt pair_at) {
  AdjacencyList graph;
  graph.offsets.assign(static_cast<std::size_t>(node_count) + 1, 0);
  for (std::int64_t p = 0; p < pair_count; ++p) {
    const auto [a, b] = pair_at(p);
    ++graph.offsets[static_cast<std::size_t>(a) + 1];
    ++graph.offsets[static_cast<std::size_t>(b) + 1];
  }
  for (std::size_t n = 1; n < graph.offsets.size(); ++n) graph.offsets[n] += graph.offsets[n - 1];
  graph.neighbours.resize(static_cast<std::size_t>(graph.offsets.back()));
  graph.pair_ids.resize(graph.neighbours.size());
  std::vector<std::int64_t> fill(graph.offsets.begin(), graph.offsets.end() - 1);
  for (std::int64_t p = 0; p < pair_count; ++p) {
    const auto [a, b] = pair_at(p);
    const auto ia = static_cast<std::size_t>(fill[static_cast<std::size_t>(a)]++);
    graph.neighbours[ia] = b;
    graph.pair_ids[ia] = p;
    const auto ib = static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++);
    graph.neighbours[ib] = a;
    graph.pair_ids[ib] = p;
  }
  return graph;
}

// Consistent orientation: every node starts unflipped; for each unvisited
// node in order, it keeps its orientation and a depth-first walk with a
// last-in-first-out stack gives each unvisited neighbour the flip of the
// current node exclusive-or must_differ of the pair between them. Visited
// nodes never change, so the conflicts of non-orientable input stay as the
// walk met them. Returns 1 per flipped node.
std::vector<unsigned char> orientation_flips(const AdjacencyList& graph, const std::vector<unsigned char>& must_differ);

// Number of connected components (isolated nodes count as one each).
std::int64_t connected_component_count(const AdjacencyList& graph);

}  // namespace vgr_v2
