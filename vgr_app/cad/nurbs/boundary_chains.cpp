/*
 * Turns patch numbers per triangle into ordered vertex chains and cuts the free borders where they
 * change window planes. Edges are sorted to bring neighbouring triangles together, reduced to
 * those that bound a patch, grouped by patch pair and walked group by group until none is left.
 * The cutting step then labels each border edge with the planes it lies on and splits where the
 * label changes. Order comes from sorting and first appearance, never from hash order, so equal
 * input gives equal chains.
 */
#include "vgr_app/cad/nurbs/boundary_chains.hpp"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace vgr_app {

using vgr_v2::IndexVector;
using vgr_v2::Indices;

namespace {

using Edge = std::pair<std::int64_t, std::int64_t>;  // (smaller, larger) vertex

// Walks one pair key's edge set into chains: each chain starts at the
// smallest vertex with exactly one unused edge (else at the smaller end of
// the smallest unused edge, for closed loops) and always takes the smallest
// unused edge at its current vertex.
class ChainWalker {
 public:
  // The sizes of used_ depend on edges_ being initialised first, which the declaration order of
  // the members ensures.
  explicit ChainWalker(std::vector<Edge> edges) : edges_(std::move(edges)), used_(edges_.size(), false) {
    // After sorting, a lower index means a smaller edge; smallest_unused_edge() relies on this.
    std::sort(edges_.begin(), edges_.end());
    for (std::size_t e = 0; e < edges_.size(); ++e) {
      for (const std::int64_t v : {edges_[e].first, edges_[e].second}) {
        const auto [entry, inserted] = local_.try_emplace(v, static_cast<std::int64_t>(incident_.size()));
        if (inserted) {
          incident_.emplace_back();
          vertex_.push_back(v);
        }
      }
      // Vertices get dense local numbers, so the per-vertex state can live in plain vectors.
      const std::int64_t a = local_[edges_[e].first], b = local_[edges_[e].second];
      incident_[a].push_back({edges_[e].second, e});
      incident_[b].push_back({edges_[e].first, e});
    }
    remaining_ = edges_.size();
    cursor_.assign(incident_.size(), 0);
    unused_.resize(incident_.size());
    for (std::size_t v = 0; v < incident_.size(); ++v) {
      // By the neighbour: the order of the incident edges as (smaller, larger) pairs.
      std::sort(incident_[v].begin(), incident_[v].end());
      unused_[v] = static_cast<std::int64_t>(incident_[v].size());
      if (unused_[v] == 1) ends_.insert(vertex_[v]);
    }
  }

  bool has_unused_edges() const { return remaining_ > 0; }

  // Needs at least one unused edge. Edges 1-2, 2-3 and 2-4 give 1,2,3 and then 2,4: at the branch
  // the smaller neighbour wins, and vertex 2 becomes an end once a single edge is left there. The
  // loop 5-6, 6-7, 5-7 has no ends and gives 5,6,7,5.
  std::vector<std::int64_t> next_chain() {
    const std::int64_t start = ends_.empty() ? smallest_unused_edge().first : *ends_.begin();
    std::vector<std::int64_t> chain{start};
    std::int64_t current = start;
    while (true) {
      const std::int64_t v = local_.at(current);
      auto& list = incident_[v];
      // A reference, so the progress is kept between chains. Used edges never become free again,
      // so the cursor need not go back.
      std::size_t& cursor = cursor_[v];
      while (cursor < list.size() && used_[list[cursor].second]) ++cursor;
      if (cursor == list.size()) break;
      const auto [other, e] = list[cursor];
      use(e);
      chain.push_back(other);
      current = other;
      // Back at the start the loop is complete, even if further edges leave from there; those go
      // to later chains.
      if (current == start) break;
    }
    return chain;
  }

 private:
  // Must be called only while an edge is left, since the search has no bound of its own. It
  // resumes where the last one stopped.
  Edge smallest_unused_edge() {
    while (used_[first_unused_]) ++first_unused_;
    return edges_[first_unused_];
  }

  void use(std::size_t e) {
    used_[e] = true;
    --remaining_;
    for (const std::int64_t vertex : {edges_[e].first, edges_[e].second}) {
      const std::int64_t v = local_.at(vertex);
      // ends_ holds exactly the vertices with one unused edge: a count going from 1 to 0 leaves
      // the set, one going from 2 to 1 enters it.
      if (unused_[v] == 1) ends_.erase(vertex);
      if (--unused_[v] == 1) ends_.insert(vertex);
    }
  }

  std::vector<Edge> edges_;
  std::vector<bool> used_;
  std::unordered_map<std::int64_t, std::int64_t> local_;
  std::vector<std::int64_t> vertex_;
  // For each local vertex, its (neighbour, edge index) pairs; the neighbour is a mesh vertex
  // number, not a local one.
  std::vector<std::vector<std::pair<std::int64_t, std::size_t>>> incident_;
  std::vector<std::size_t> cursor_;
  std::vector<std::int64_t> unused_;
  std::set<std::int64_t> ends_;
  std::size_t first_unused_ = 0;
  std::size_t remaining_ = 0;
};

}  // namespace

std::vector<Chain> _surface_interface_chains(const Indices& faces, const IndexVector& patch_ids) {
  const auto F = faces.rows();
  if (patch_ids.size() != F) throw std::invalid_argument("The patch numbers do not match the midsurface triangles.");
  // Slots (smaller, larger, occurrence 3 f + s), sorted: the triangles of one
  // edge become adjacent, in triangle order. An edge between a vertex and
  // itself (a collapsed triangle) bounds nothing and is left out.
  std::vector<std::array<std::int64_t, 3>> slots;
  slots.reserve(static_cast<std::size_t>(3 * F));
  for (Eigen::Index f = 0; f < F; ++f) {
    for (int s = 0; s < 3; ++s) {
      const std::int64_t a = faces(f, s), b = faces(f, (s + 1) % 3);
      // The occurrence encodes triangle and side: triangle 4, side 2 gives 14, and 14 / 3 returns
      // 4.
      if (a != b) slots.push_back({std::min(a, b), std::max(a, b), 3 * f + s});
    }
  }
  std::sort(slots.begin(), slots.end());
  struct Classified {
    std::int64_t first_occurrence;
    ChainKey key;
    Edge edge;
  };
  std::vector<Classified> classified;
  for (std::size_t i = 0; i < slots.size();) {
    std::size_t j = i;
    while (j < slots.size() && slots[j][0] == slots[i][0] && slots[j][1] == slots[i][1]) ++j;
    if (j - i > 2) throw std::runtime_error("The NURBS midsurface contains a non-manifold edge.");
    const std::int64_t p = patch_ids(slots[i][2] / 3);
    const Edge edge{slots[i][0], slots[i][1]};
    // One triangle means a free border, two triangles of different patches an interface. Two of
    // the same patch lie inside it and are dropped.
    if (j - i == 1) {
      classified.push_back({slots[i][2], {-1, p}, edge});
    } else {
      const std::int64_t q = patch_ids(slots[i + 1][2] / 3);
      if (p != q) classified.push_back({slots[i][2], {std::min(p, q), std::max(p, q)}, edge});
    }
    i = j;
  }
  // Returns from vertex order to triangle order, which fixes the order of the pair keys.
  // Occurrences are unique, so there are no ties.
  std::sort(classified.begin(), classified.end(),
            [](const Classified& a, const Classified& b) { return a.first_occurrence < b.first_occurrence; });

  // Pair keys in order of first appearance, each with its edges.
  std::map<ChainKey, std::size_t> key_index;
  std::vector<std::pair<ChainKey, std::vector<Edge>>> groups;
  for (const Classified& item : classified) {
    const auto [entry, inserted] = key_index.try_emplace(item.key, groups.size());
    if (inserted) groups.push_back({item.key, {}});
    groups[entry->second].second.push_back(item.edge);
  }
  std::vector<Chain> chains;
  for (auto& [key, edges] : groups) {
    ChainWalker walker(std::move(edges));
    while (walker.has_unused_edges()) {
      std::vector<std::int64_t> vertices = walker.next_chain();
      if (vertices.size() >= 2) chains.push_back({key, std::move(vertices)});
    }
  }
  return chains;
}

namespace {

// A lower limit in fractions of the cell, so that a very small fit tolerance cannot make the plane
// test stricter than rounding allows.
constexpr double MIN_FRACTIONAL_TOLERANCE = 2e-8;

// Bit 2 axis + side for every window plane on which both ends lie.
unsigned plane_label(const vgr_v2::Points& fractional, std::int64_t u, std::int64_t v, const FractionalBound& lower,
                     const FractionalBound& upper, double tolerance) {
  // An edge on the upper plane of axis 1 gets bit 3, value 8; if it also lies on the lower plane
  // of axis 0, the label is 9. An edge whose ends lie on different planes only gets 0.
  unsigned label = 0;
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      const double bound = side == 0 ? lower[axis] : upper[axis];
      if (std::fabs(fractional(u, axis) - bound) <= tolerance && std::fabs(fractional(v, axis) - bound) <= tolerance) {
        label |= 1u << (2 * axis + side);
      }
    }
  }
  return label;
}

}  // namespace

SplitChains _split_cell_boundary_chains(const std::vector<Chain>& chains, const vgr_v2::Points& vertices,
                                        const vgr_v2::CellMatrix& cell_matrix,
                                        const std::optional<FractionalBound>& fractional_lower,
                                        const std::optional<FractionalBound>& fractional_upper, double tolerance) {
  std::int64_t segments = 0, corners = 0, unsplit = 0;
  const auto statistics = [&] {
    return vgr_v2::Record{{"cell_boundary_segment_count", segments},
                          {"cell_boundary_corner_count", corners},
                          {"cell_boundary_unsplit_count", unsplit}};
  };
  if (!fractional_lower || !fractional_upper) return {chains, statistics()};

  const vgr_v2::CellMatrix inverse = cell_matrix.inverse();
  // Points are rows, so the inverse cell matrix multiplies from the right.
  const vgr_v2::Points fractional = vertices * inverse;
  // The largest singular value is the most by which the inverse can stretch a length, so it
  // carries the Cartesian tolerance over to any direction. For a cubic 10 mm cell it is 0.1, and a
  // tolerance of 0.001 mm gives 4 x 0.001 x 0.1 = 0.0004.
  const double spectral = Eigen::JacobiSVD<vgr_v2::CellMatrix>(inverse).singularValues()(0);
  const double ftol = std::max(4.0 * tolerance * spectral, MIN_FRACTIONAL_TOLERANCE);

  std::vector<Chain> result;
  for (const Chain& chain : chains) {
    const auto& chain_vertices = chain.vertices;
    // Interfaces and single-edge borders have nothing to cut and enter none of the counters.
    if (!chain.is_free_border() || chain_vertices.size() < 3) {
      result.push_back(chain);
      continue;
    }
    const std::size_t E = chain_vertices.size() - 1;
    std::vector<unsigned> labels(E);
    bool off_window = false;
    for (std::size_t i = 0; i < E; ++i) {
      labels[i] = plane_label(fractional, chain_vertices[i], chain_vertices[i + 1], *fractional_lower,
                              *fractional_upper, ftol);
      off_window = off_window || labels[i] == 0;
    }
    // A single edge off the window planes keeps the whole chain in one piece.
    if (off_window) {
      result.push_back(chain);
      ++unsplit;
      continue;
    }
    const bool closed = chain_vertices.front() == chain_vertices.back();
    std::vector<std::size_t> transitions;
    for (std::size_t i = 0; i < E; ++i) {
      // Edge i starts a new plane if its label differs from the one before it. For edge 0 that is
      // the last edge, and only in a closed loop.
      if (i == 0 ? (closed && labels[0] != labels[E - 1]) : labels[i] != labels[i - 1]) transitions.push_back(i);
    }
    if (transitions.empty()) {
      result.push_back(chain);
      ++segments;
      continue;
    }
    std::vector<std::int64_t> walk = chain_vertices;
    std::vector<unsigned> walk_labels = labels;
    if (closed) {
      // Begin at the first corner: the loop without its repeated end, rotated,
      // and closed again.
      const std::size_t first = transitions.front();
      // The loop 10,11,12,13,10 with labels 1,4,4,1 changes at edges 1 and 3. Rotated to the first
      // change it reads 11,12,13,10,11 with labels 4,4,1,1, so the run across the old seam stays
      // whole. The pieces are 11,12,13 and 13,10,11.
      walk.assign(chain_vertices.begin() + static_cast<std::ptrdiff_t>(first), chain_vertices.end() - 1);
      walk.insert(walk.end(), chain_vertices.begin(), chain_vertices.begin() + static_cast<std::ptrdiff_t>(first));
      walk.push_back(walk.front());
      std::rotate(walk_labels.begin(), walk_labels.begin() + static_cast<std::ptrdiff_t>(first), walk_labels.end());
    }
    std::size_t piece_start = 0;
    // j = E closes the last piece. Neighbouring pieces share the vertex at the cut, hence the + 1
    // at the end of the range.
    for (std::size_t j = 1; j <= E; ++j) {
      if (j < E && walk_labels[j] == walk_labels[j - 1]) continue;
      if (j - piece_start >= 1) {
        result.push_back({chain.key, std::vector<std::int64_t>(walk.begin() + static_cast<std::ptrdiff_t>(piece_start),
                                                               walk.begin() + static_cast<std::ptrdiff_t>(j) + 1)});
        ++segments;
      }
      piece_start = j;
    }
    // A closed loop yields as many pieces as corners, an open border one more.
    corners += static_cast<std::int64_t>(transitions.size());
  }
  return {result, statistics()};
}

}  // namespace vgr_app
