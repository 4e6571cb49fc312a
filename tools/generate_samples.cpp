// Writes the sample LQX files.
//
// Each curved sample is a periodic implicit surface f(x, y, z) = level in
// fractional coordinates, sampled on a periodic N^3 grid of the unit cell.
// Every grid cube contributes the polygons in which the surface crosses it
// (one RING each). The grid is shifted by a fraction of its spacing, chosen
// so that few grid vertices lie near the surface, and the values of those that
// still do are pushed away from the level (keeping their sign): no crossing
// point then comes close to a grid vertex, and the rings have no tiny corners. Crossing points are computed once per grid edge from the
// edge's global index, so the cubes on both sides of a face, also across the
// periodic boundary, use the same point up to a whole lattice shift. Polygon
// edges lie on cube faces; a face's segments are chosen from that face's
// values alone, so both cubes that share the face agree on them and every
// polygon edge is used by exactly two rings: the rings close up into a
// periodic surface without border.
//
// Usage: generate_samples [OUTPUT_DIRECTORY]   (default: samples)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Point = std::array<double, 3>;
using Ring = std::vector<Point>;
using Field = std::function<double(double, double, double)>;

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// A last guard on the crossing parameter along a grid edge; the pushed grid
// values already keep crossings much farther from the vertices.
constexpr double MIN_EDGE_PARAMETER = 1e-3;

// The least distance of a grid vertex from the surface, in grid spacings,
// estimated as |f - level| / |grad f|.
constexpr double MIN_VERTEX_DISTANCE = 0.2;

// Candidate grid shifts, in grid spacings, the same along every axis.
constexpr std::array<double, 4> GRID_OFFSETS{0.0, 0.25, 0.5, 0.75};

double schwarz_p(double x, double y, double z) {
  return std::cos(TWO_PI * x) + std::cos(TWO_PI * y) + std::cos(TWO_PI * z);
}

double schwarz_d(double x, double y, double z) {
  const double sx = std::sin(TWO_PI * x), cx = std::cos(TWO_PI * x);
  const double sy = std::sin(TWO_PI * y), cy = std::cos(TWO_PI * y);
  const double sz = std::sin(TWO_PI * z), cz = std::cos(TWO_PI * z);
  return sx * sy * sz + sx * cy * cz + cx * sy * cz + cx * cy * sz;
}

double gyroid(double x, double y, double z) {
  return std::sin(TWO_PI * x) * std::cos(TWO_PI * y) + std::sin(TWO_PI * y) * std::cos(TWO_PI * z) +
         std::sin(TWO_PI * z) * std::cos(TWO_PI * x);
}

// The gradient of f at p by central differences.
Point gradient(const Field& f, const Point& p) {
  constexpr double STEP = 1e-6;
  Point g{};
  for (int d = 0; d < 3; ++d) {
    Point lo = p, hi = p;
    lo[d] -= STEP;
    hi[d] += STEP;
    g[d] = (f(hi[0], hi[1], hi[2]) - f(lo[0], lo[1], lo[2])) / (2.0 * STEP);
  }
  return g;
}

double norm(const Point& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Distance of p from the level set in spacings of an n^3 grid, to first order.
// A critical point (no gradient) counts as far away.
double distance_in_spacings(const Field& f, double level, const Point& p, int n) {
  const double slope = norm(gradient(f, p));
  const double value = std::abs(f(p[0], p[1], p[2]) - level);
  return slope > 0.0 ? value / slope * n : std::numeric_limits<double>::infinity();
}

Point grid_point(std::array<int, 3> g, double offset, int n) {
  return {(g[0] + offset) / n, (g[1] + offset) / n, (g[2] + offset) / n};
}

// The candidate shift whose grid vertices keep farthest from the surface
// (largest least distance; ties go to the earlier candidate).
double choose_grid_offset(const Field& f, double level, int n) {
  double best = GRID_OFFSETS.front(), best_least = -1.0;
  for (double offset : GRID_OFFSETS) {
    double least = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k) {
          least = std::min(least, distance_in_spacings(f, level, grid_point({i, j, k}, offset, n), n));
        }
      }
    }
    if (least > best_least) {
      best_least = least;
      best = offset;
    }
  }
  return best;
}

// The sampled level set: grid values and one crossing point per grid edge.
// Grid vertex (i, j, k) lies at ((i, j, k) + offset) / n.
class PeriodicGrid {
 public:
  PeriodicGrid(const Field& field, double level, int n, double offset)
      : field_(field), level_(level), n_(n), offset_(offset) {
    values_.resize(static_cast<std::size_t>(n) * n * n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k) {
          const Point p = grid_point({i, j, k}, offset, n);
          double v = field(p[0], p[1], p[2]) - level;
          if (std::abs(v) < 1e-9) throw std::runtime_error("a grid value lies on the surface; change the level");
          // A vertex too near the surface would give crossings right next
          // to it on its edges: move the level set off it, keeping the sign
          // (so the cube configurations stay as they are).
          const double floor = MIN_VERTEX_DISTANCE * norm(gradient(field, p)) / n;
          if (std::abs(v) < floor) {
            v = std::copysign(floor, v);
            ++pushed_;
          }
          values_[index(i, j, k)] = v;
        }
      }
    }
    edge_points_.resize(3 * values_.size());
  }

  double offset() const { return offset_; }
  int pushed_vertices() const { return pushed_; }
  int size() const { return n_; }

  double value(std::array<int, 3> g) const { return values_[index(wrap(g[0]), wrap(g[1]), wrap(g[2]))]; }

  // The value at the centre of the cube face through grid vertex g normal to
  // `axis`, from wrapped indexes so both cubes of a face compute the same.
  double face_centre_value(std::array<int, 3> g, int axis) const {
    Point p{};
    for (int d = 0; d < 3; ++d) {
      const int w = wrap(g[d]);
      p[d] = d == axis ? coordinate(w) : (w + offset_ + 0.5) / n_;
    }
    return field_(p[0], p[1], p[2]) - level_;
  }

  // The crossing point on the grid edge from vertex g along `axis`, wrapped
  // into [0, 1): computed on first use and reused by every cube around it.
  const Point& edge_point(std::array<int, 3> g, int axis) {
    for (auto& c : g) c = wrap(c);
    auto& slot = edge_points_[static_cast<std::size_t>(axis) * values_.size() + index(g[0], g[1], g[2])];
    if (!slot) {
      std::array<int, 3> h = g;
      h[axis] += 1;
      const double v0 = value(g), v1 = value(h);
      const double t = std::clamp(v0 / (v0 - v1), MIN_EDGE_PARAMETER, 1.0 - MIN_EDGE_PARAMETER);
      Point p{coordinate(g[0]), coordinate(g[1]), coordinate(g[2])};
      p[axis] = (g[axis] + offset_ + t) / n_;
      slot = p;
    }
    return *slot;
  }

 private:
  double coordinate(int i) const { return (i + offset_) / n_; }
  int wrap(int i) const { return ((i % n_) + n_) % n_; }
  std::size_t index(int i, int j, int k) const { return (static_cast<std::size_t>(i) * n_ + j) * n_ + k; }

  Field field_;
  double level_;
  int n_;
  double offset_;
  int pushed_ = 0;
  std::vector<double> values_;
  std::vector<std::optional<Point>> edge_points_;
};

// Corner c of a cube has offset (c & 1, (c >> 1) & 1, (c >> 2) & 1).
std::array<int, 3> corner_offset(int c) { return {c & 1, (c >> 1) & 1, (c >> 2) & 1}; }
int corner_of(std::array<int, 3> o) { return o[0] | (o[1] << 1) | (o[2] << 2); }

// The four corners of face (axis, side), counter-clockwise seen from outside
// the cube.
std::array<int, 4> face_corners(int axis, int side) {
  const int b = (axis + 1) % 3, c = (axis + 2) % 3;
  // Counter-clockwise about +axis in the (b, c) plane; reversed for -axis.
  std::array<std::array<int, 2>, 4> uv{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  if (side == 0) uv = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  std::array<int, 4> corners{};
  for (int q = 0; q < 4; ++q) {
    std::array<int, 3> o{};
    o[axis] = side;
    o[b] = uv[q][0];
    o[c] = uv[q][1];
    corners[q] = corner_of(o);
  }
  return corners;
}

// Cube edges are keyed by the pair of corners they join (smaller first).
int edge_key(int c0, int c1) { return std::min(c0, c1) * 8 + std::max(c0, c1); }

// The crossing polygons of one cube, each the boundary of the positive region
// on the cube's surface (positive side on the left seen from outside), so the
// two cubes of a face run its segments in opposite directions.
std::vector<Ring> cube_polygons(PeriodicGrid& grid, std::array<int, 3> cube) {
  std::array<bool, 8> positive{};
  for (int c = 0; c < 8; ++c) {
    const auto o = corner_offset(c);
    positive[c] = grid.value({cube[0] + o[0], cube[1] + o[1], cube[2] + o[2]}) > 0.0;
  }
  std::map<int, int> next;  // edge key -> edge key of the following crossing
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      const auto q = face_corners(axis, side);
      std::vector<int> exits, entries;  // slots k of the face edges (q[k], q[k+1])
      for (int k = 0; k < 4; ++k) {
        const bool a = positive[q[k]], b = positive[q[(k + 1) % 4]];
        if (a && !b) exits.push_back(k);
        if (!a && b) entries.push_back(k);
      }
      auto link = [&](int from, int to) {
        next[edge_key(q[from], q[(from + 1) % 4])] = edge_key(q[to], q[(to + 1) % 4]);
      };
      if (exits.size() == 1) {
        link(exits[0], entries[0]);
      } else if (exits.size() == 2) {
        // Diagonal pattern: the face centre decides whether the positive
        // corners are joined (cut off the negative ones) or separated.
        std::array<int, 3> origin = cube;
        origin[axis] += side;
        const bool centre_positive = grid.face_centre_value(origin, axis) > 0.0;
        for (int k : exits) link(k, centre_positive ? (k + 1) % 4 : (k + 3) % 4);
      }
    }
  }
  std::vector<Ring> rings;
  std::map<int, bool> used;
  for (const auto& [start, unused] : next) {
    if (used[start]) continue;
    Ring ring;
    for (int e = start; !used[e]; e = next.at(e)) {
      used[e] = true;
      const int c0 = e / 8, c1 = e % 8;
      const auto o0 = corner_offset(c0), o1 = corner_offset(c1);
      int axis = 0;
      while (o0[axis] == o1[axis]) ++axis;
      const std::array<int, 3> g{cube[0] + o0[0], cube[1] + o0[1], cube[2] + o0[2]};
      Point p = grid.edge_point(g, axis);
      // Unwrap into this cube's image: a grid coordinate N becomes 0 + 1.
      for (int d = 0; d < 3; ++d) {
        if (g[d] >= grid.size()) p[d] += 1.0;
      }
      ring.push_back(p);
    }
    rings.push_back(std::move(ring));
  }
  return rings;
}

struct Sample {
  std::vector<Ring> rings;
  double offset;        // grid shift in spacings
  int pushed_vertices;  // grid values moved off the surface
};

Sample sample_surface(const Field& field, double level, int n) {
  PeriodicGrid grid(field, level, n, choose_grid_offset(field, level, n));
  std::vector<Ring> rings;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) {
        for (auto& ring : cube_polygons(grid, {i, j, k})) rings.push_back(std::move(ring));
      }
    }
  }
  return {std::move(rings), grid.offset(), grid.pushed_vertices()};
}

// The {4,6|4} Petrie-Coxeter polyhedron: the squares of the cubic tiling (two
// cubes per cell edge) between the cubes with at most one odd index and those
// with at least two, oriented from the first kind to the second.
std::vector<Ring> petrie_coxeter_squares() {
  std::vector<Ring> rings;
  for (int c = 0; c < 8; ++c) {
    const auto cube = corner_offset(c);
    if (cube[0] + cube[1] + cube[2] != 1) continue;  // the other cubes of the first kind touch none
    for (int axis = 0; axis < 3; ++axis) {
      if (cube[axis] == 1) continue;
      for (int side = 0; side < 2; ++side) {
        Ring square;
        for (int corner : face_corners(axis, side)) {
          const auto o = corner_offset(corner);
          square.push_back({0.5 * (cube[0] + o[0]), 0.5 * (cube[1] + o[1]), 0.5 * (cube[2] + o[2])});
        }
        rings.push_back(std::move(square));
      }
    }
  }
  return rings;
}

struct Structure {
  std::string name;
  std::string description;  // must contain "3D surface"
  std::vector<std::string> comments;
  std::array<double, 3> lengths;
  std::array<double, 3> angles;
  std::vector<Ring> rings;
};

std::string polygon_label(std::size_t vertices) {
  static const std::map<std::size_t, std::string> names{{3, "triangle"}, {4, "quadrilateral"}, {5, "pentagon"},
                                                        {6, "hexagon"},  {7, "heptagon"},      {8, "octagon"}};
  const auto it = names.find(vertices);
  return it != names.end() ? it->second : std::to_string(vertices) + "-gon";
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value + 0.0);  // + 0.0 turns -0 into 0
  return text;
}

std::string rings_summary(const std::vector<Ring>& rings) {
  std::size_t smallest = rings.front().size(), largest = smallest;
  for (const auto& ring : rings) {
    smallest = std::min(smallest, ring.size());
    largest = std::max(largest, ring.size());
  }
  std::ostringstream text;
  text << rings.size() << " rings of ";
  if (smallest == largest) {
    text << smallest << " vertices";
  } else {
    text << smallest << " to " << largest << " vertices";
  }
  return text.str();
}

void write_structure(std::ostream& out, const Structure& s) {
  for (const auto& comment : s.comments) out << "# " << comment << "\n";
  out << s.name << ": " << s.description << ": " << rings_summary(s.rings) << "\n";
  out << number(s.lengths[0]) << " " << number(s.lengths[1]) << " " << number(s.lengths[2]) << "\n";
  out << number(s.angles[0]) << " " << number(s.angles[1]) << " " << number(s.angles[2]) << "\n";
  for (const auto& ring : s.rings) {
    out << "RING " << ring.size() << " " << polygon_label(ring.size()) << "\n";
    for (const auto& p : ring) out << number(p[0]) << " " << number(p[1]) << " " << number(p[2]) << "\n";
  }
}

void write_file(const std::filesystem::path& path, const std::vector<Structure>& structures) {
  std::ofstream out(path, std::ios::binary);
  out << "# Vugra 3D sample, written by tools/generate_samples.cpp: do not edit by hand.\n";
  for (std::size_t i = 0; i < structures.size(); ++i) {
    if (i > 0) out << "\n";
    write_structure(out, structures[i]);
  }
  if (!out) throw std::runtime_error("could not write " + path.string());
  std::size_t rings = 0;
  for (const auto& s : structures) rings += s.rings.size();
  std::cout << path.string() << ": " << structures.size() << " structure(s), " << rings << " rings\n";
}

// Keeps every grid value off the surface.
constexpr double LEVEL = 0.01;

Structure sampled(const std::string& name, const std::string& title, const std::string& equation, const Field& field,
                  int n, std::array<double, 3> lengths, std::array<double, 3> angles) {
  auto sample = sample_surface(field, LEVEL, n);
  std::ostringstream grid, vertices;
  grid << n << "^3";
  vertices << "grid vertices at (i + " << number(sample.offset) << ", j + " << number(sample.offset) << ", k + "
           << number(sample.offset) << ") / " << n << "; " << sample.pushed_vertices << " of them nearer the surface than "
           << number(MIN_VERTEX_DISTANCE) << " spacing had their value pushed out to that distance";
  return {name,
          title + " 3D surface, marching-cubes sample on a " + grid.str() + " grid",
          {equation + " = " + number(LEVEL) + " in fractional coordinates x, y, z of the cell", vertices.str(),
           "one ring per crossing polygon of a grid cube"},
          lengths,
          angles,
          std::move(sample.rings)};
}

const std::string P_EQUATION = "cos(2 pi x) + cos(2 pi y) + cos(2 pi z)";
const std::string D_EQUATION =
    "sin(2 pi x) sin(2 pi y) sin(2 pi z) + sin(2 pi x) cos(2 pi y) cos(2 pi z) + cos(2 pi x) sin(2 pi y) cos(2 pi z) + "
    "cos(2 pi x) cos(2 pi y) sin(2 pi z)";
const std::string G_EQUATION = "sin(2 pi x) cos(2 pi y) + sin(2 pi y) cos(2 pi z) + sin(2 pi z) cos(2 pi x)";

}  // namespace

// The ring files of the minimal-surface benchmark: P, D and the gyroid on a
// coarse and a fine grid in the cubic cell, and on the sample grid in
// triclinic cells.
void write_minimal_surface_rings(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::array<double, 3> cube{10, 10, 10}, right{90, 90, 90};
  const std::array<double, 3> oblique_lengths{10, 11, 12}, oblique_angles{80, 95, 105};
  struct Kind {
    const char* name;
    const char* title;
    const std::string& equation;
    Field field;
  };
  const Kind kinds[] = {{"schwarz_p", "Schwarz P", P_EQUATION, schwarz_p},
                        {"schwarz_d", "Schwarz D", D_EQUATION, schwarz_d},
                        {"gyroid", "Gyroid", G_EQUATION, gyroid}};
  for (const Kind& kind : kinds) {
    for (const auto& [grid_name, n] : {std::pair{"coarse", 6}, std::pair{"fine", 16}}) {
      const std::string name = std::string(kind.name) + "_" + grid_name;
      write_file(dir / (name + ".lqx"), {sampled(name, kind.title, kind.equation, kind.field, n, cube, right)});
    }
    const std::string name = std::string("oblique_") + kind.name;
    write_file(dir / (name + ".lqx"), {sampled(name, std::string(kind.title) + " in a triclinic cell", kind.equation,
                                               kind.field, 8, oblique_lengths, oblique_angles)});
  }
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--minimal-surface-rings") {
    try {
      write_minimal_surface_rings(argv[2]);
    } catch (const std::exception& e) {
      std::cerr << "generate_samples: " << e.what() << "\n";
      return 1;
    }
    return 0;
  }
  if (argc > 2) {
    std::cerr << "usage: generate_samples [OUTPUT_DIRECTORY]\n"
                 "       generate_samples --minimal-surface-rings OUTPUT_DIRECTORY\n";
    return 2;
  }
  try {
    const std::filesystem::path dir = argc == 2 ? argv[1] : "samples";
    std::filesystem::create_directories(dir);
    const std::array<double, 3> cube{10, 10, 10}, right{90, 90, 90};

    const auto p = sampled("schwarz_p", "Schwarz P", P_EQUATION, schwarz_p, 8, cube, right);
    const auto d = sampled("schwarz_d", "Schwarz D", D_EQUATION, schwarz_d, 8, cube, right);
    const auto g = sampled("gyroid", "Gyroid", G_EQUATION, gyroid, 8, cube, right);
    write_file(dir / "schwarz_p.lqx", {p});
    write_file(dir / "schwarz_d.lqx", {d});
    write_file(dir / "gyroid.lqx", {g});
    write_file(dir / "oblique_gyroid.lqx",
               {sampled("oblique_gyroid", "Gyroid in a triclinic cell", G_EQUATION, gyroid, 8, {10, 11, 12},
                        {80, 95, 105})});
    write_file(dir / "two_structures.lqx", {p, d});
    write_file(dir / "large_gyroid.lqx",
               {sampled("large_gyroid", "Gyroid", G_EQUATION, gyroid, 20, cube, right)});
    write_file(dir / "petrie_coxeter.lqx",
               {{"petrie_coxeter",
                 "Petrie-Coxeter {4,6|4} flat 3D surface",
                 {"the squares between the two labyrinths of a cubic tiling with two cubes per cell edge",
                  "six squares meet at every vertex"},
                 cube,
                 right,
                 petrie_coxeter_squares()}});
  } catch (const std::exception& e) {
    std::cerr << "generate_samples: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
