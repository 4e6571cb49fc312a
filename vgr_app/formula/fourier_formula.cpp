/*
 * Fits a truncated Fourier series in fractional coordinates whose zero level follows a triangle
 * mesh, and measures how well it does. Sampled vertices get the target 0 and copies shifted along
 * their normals get minus or plus the shift, which makes a linear least-squares problem. The basis
 * matrix is turned into damped normal equations and solved, and the model is evaluated at all
 * vertices for the error figures. Sampling uses a fixed seed, and the parallel loops sum in a
 * fixed order, so the thread count does not change these sums.
 */
#include "vgr_app/formula/fourier_formula.hpp"

#include <Eigen/Cholesky>
#include <Eigen/Geometry>
#include <Eigen/LU>
#include <Eigen/SVD>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "vgr_app/formula/parallel_blocks.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/numeric.hpp"
#include "vgr_v2/threads.hpp"

namespace vgr_app {

namespace {

using vgr_v2::EPS;
using vgr_v2::Points;
using Eigen::Index;

constexpr double TWO_PI = 2.0 * std::numbers::pi;

double shortest_cell_length(const vgr_v2::CellMatrix& cell_matrix) { return cell_matrix.rowwise().norm().minCoeff(); }

// numpy's median: the mean of the two middle values for an even count.
double median(std::vector<double> values) {
  // The list must not be empty: with no values the middle iterator is the end, and it is read
  // below.
  const std::size_t n = values.size();
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (n % 2 == 1) return *middle;
  const double upper = *middle;
  // nth_element leaves nothing larger in front of the middle, so the lower middle value is the
  // maximum there: 4, 1, 3, 2 gives upper 3, lower 2 and 2.5.
  const double lower = *std::max_element(values.begin(), middle);
  return 0.5 * (lower + upper);
}

// cos and sin of 2 pi h q on each axis for h = -order..order, so that a wave
// vector's phase factor is the product of three table entries: the same
// phases as evaluating 2 pi k.q directly, for 3 (2 order + 1) trigonometric
// calls per point instead of two per wave vector.
class AxisHarmonics {
 public:
  // Each axis has 2 order + 1 entries with h = 0 in its middle. For order 2 the width is 5, and
  // axis 1 has h = 0 at index 7.
  explicit AxisHarmonics(int order) : order_(order), width_(2 * order + 1), cos_(3 * width_), sin_(3 * width_) {}

  void set_point(const double* q) {
    for (int axis = 0; axis < 3; ++axis) {
      double* c = &cos_[static_cast<std::size_t>(axis * width_ + order_)];
      double* s = &sin_[static_cast<std::size_t>(axis * width_ + order_)];
      c[0] = 1.0;
      s[0] = 0.0;
      for (int h = 1; h <= order_; ++h) {
        const double phase = TWO_PI * static_cast<double>(h) * q[axis];
        c[h] = std::cos(phase);
        s[h] = std::sin(phase);
        c[-h] = c[h];
        s[-h] = -s[h];
      }
    }
  }

  // cos and sin of 2 pi (h q0 + k q1 + l q2).
  void phase(std::int64_t h, std::int64_t k, std::int64_t l, double& cosine, double& sine) const {
    // Valid after set_point, and only for components from -order to order; the indices are not
    // checked.
    const std::size_t i = static_cast<std::size_t>(h + order_);
    const std::size_t j = static_cast<std::size_t>(width_ + k + order_);
    const std::size_t m = static_cast<std::size_t>(2 * width_ + l + order_);
    // Angle addition: the first two axes are combined here, then the third is added.
    const double re = cos_[i] * cos_[j] - sin_[i] * sin_[j];
    const double im = sin_[i] * cos_[j] + cos_[i] * sin_[j];
    cosine = re * cos_[m] - im * sin_[m];
    sine = im * cos_[m] + re * sin_[m];
  }

 private:
  // The tables are sized from width_, so it has to stay declared before them.
  int order_;
  int width_;
  std::vector<double> cos_;
  std::vector<double> sin_;
};

int order_of(const vgr_v2::Indices& wave_vectors) {
  return wave_vectors.size() == 0 ? 0 : static_cast<int>(wave_vectors.cwiseAbs().maxCoeff());
}

// A uniform integer in [0, bound) from the generator's 64-bit output by
// rejection (no modulo bias). Written out rather than taken from
// std::uniform_int_distribution, whose algorithm differs between standard
// libraries, so the choice is the same on every platform.
std::uint64_t uniform_below(std::mt19937_64& generator, std::uint64_t bound) {
  // The bound must not be 0. For 10 the threshold is 6: dropping the outputs 0 to 5 leaves a
  // number of values divisible by 10, so each remainder is equally likely.
  const std::uint64_t threshold = (0 - bound) % bound;  // 2^64 mod bound
  for (;;) {
    const std::uint64_t x = generator();
    if (x >= threshold) return x % bound;
  }
}

// `count` distinct indices of [0, population): a partial Fisher-Yates shuffle
// driven by std::mt19937_64 seeded with 0 (position i swaps with
// i + uniform_below(population - i)), the first `count` taken, ascending.
std::vector<std::int64_t> sample_indices(std::int64_t population, std::int64_t count) {
  std::vector<std::int64_t> indices(static_cast<std::size_t>(population));
  for (std::int64_t i = 0; i < population; ++i) indices[static_cast<std::size_t>(i)] = i;
  if (count >= population) return indices;
  std::mt19937_64 generator(0);
  for (std::int64_t i = 0; i < count; ++i) {
    const auto j = i + static_cast<std::int64_t>(uniform_below(generator, static_cast<std::uint64_t>(population - i)));
    std::swap(indices[static_cast<std::size_t>(i)], indices[static_cast<std::size_t>(j)]);
  }
  indices.resize(static_cast<std::size_t>(count));
  std::sort(indices.begin(), indices.end());
  return indices;
}

// Lengths of the distinct undirected edges longer than the machine epsilon.
std::vector<double> edge_lengths(const vgr_v2::TriangleMesh& mesh) {
  std::vector<std::pair<std::int64_t, std::int64_t>> edges;
  edges.reserve(static_cast<std::size_t>(3 * mesh.face_count()));
  for (Index f = 0; f < mesh.faces.rows(); ++f) {
    for (int k = 0; k < 3; ++k) {
      // The smaller index goes first, so an edge shared by two faces gives equal pairs: face 5, 2,
      // 7 gives (2, 5), (2, 7), (5, 7).
      const std::int64_t a = mesh.faces(f, k), b = mesh.faces(f, (k + 1) % 3);
      edges.emplace_back(std::min(a, b), std::max(a, b));
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<double> lengths;
  lengths.reserve(edges.size());
  for (const auto& [a, b] : edges) {
    const double length = (mesh.vertices.row(a) - mesh.vertices.row(b)).norm();
    if (length > EPS) lengths.push_back(length);
  }
  return lengths;
}

// ((x + 0.5) mod 1) - 0.5 on every coordinate.
Points wrap_centered(Points points) {
  // 0.7 becomes -0.3, and 0.5 becomes -0.5: the upper border belongs to the lower one.
  for (Index i = 0; i < points.size(); ++i) points.data()[i] = vgr_v2::floor_mod1(points.data()[i] + 0.5) - 0.5;
  return points;
}

// The normal-equation kernel works on groups of 4 columns, packed row by row
// for a chunk of rows, and on output tiles of 8 x 8 groups.
constexpr Index GROUP = 4;
constexpr Index TILE_GROUPS = 8;
// A tile spans 32 columns, so one packed tile holds 8 x 128 x 4 = 4096 doubles.
constexpr Index TILE = GROUP * TILE_GROUPS;
constexpr Index ROW_CHUNK = 128;

// Copies rows [first, first + rows) of the tile's columns into
// packed[group][row][4]; columns past the matrix are zero.
void pack_tile(const Eigen::MatrixXd& design, Index first, Index rows, Index first_column, double* packed) {
  const Index columns = design.cols();
  for (Index g = 0; g < TILE_GROUPS; ++g) {
    // The group stride is a full ROW_CHUNK even when the last chunk is shorter, so the kernel
    // finds each group at the same place.
    double* out = packed + g * ROW_CHUNK * GROUP;
    for (Index c = 0; c < GROUP; ++c) {
      const Index column = first_column + g * GROUP + c;
      if (column < columns) {
        const double* in = design.data() + column * design.rows() + first;
        for (Index r = 0; r < rows; ++r) out[r * GROUP + c] = in[r];
      } else {
        // Zero columns let the kernel work on whole groups; with 33 columns the second tile has
        // one real column and 31 of these.
        for (Index r = 0; r < rows; ++r) out[r * GROUP + c] = 0.0;
      }
    }
  }
}

// tile[4 x 4 block] += a^T b over `rows` packed rows, every entry summed in
// row order (no reassociation: the compiler may only vectorise across the
// entries).
void accumulate_group(const double* a, const double* b, Index rows, double* tile) {
  // Starts from the totals already in the tile, so successive row chunks continue the same sums.
  double sum[GROUP][GROUP];
  for (Index x = 0; x < GROUP; ++x)
    for (Index y = 0; y < GROUP; ++y) sum[x][y] = tile[x * TILE + y];
  for (Index r = 0; r < rows; ++r) {
    const double* ar = a + r * GROUP;
    const double* br = b + r * GROUP;
    for (Index x = 0; x < GROUP; ++x)
      for (Index y = 0; y < GROUP; ++y) sum[x][y] += ar[x] * br[y];
  }
  for (Index x = 0; x < GROUP; ++x)
    for (Index y = 0; y < GROUP; ++y) tile[x * TILE + y] = sum[x][y];
}

}  // namespace

const QualityProfile& quality_profile(std::string_view key) {
  for (const auto& profile : QUALITY_PROFILES) {
    if (profile.key == key) return profile;
  }
  // An unknown key gets the second profile rather than an error.
  return QUALITY_PROFILES[1];
}

double FourierFormulaModel::relative_rms_error() const {
  // EPS keeps a degenerate cell from dividing by zero. An error of 0.05 mm in a cell whose
  // shortest edge is 10 mm gives 0.005.
  return rms_error_mm / std::max(shortest_cell_length(cell_matrix), EPS);
}

double FourierFormulaModel::relative_maximum_error() const {
  return maximum_error_mm / std::max(shortest_cell_length(cell_matrix), EPS);
}

std::string FourierFormulaModel::quality_level() const {
  const double rms = relative_rms_error(), maximum = relative_maximum_error();
  // All three limits must hold: alignment 0.995 and RMS 0.004 with a maximum of 0.08 miss this one
  // and come out acceptable. A NaN fails the comparisons and ends as poor.
  if (median_normal_alignment >= 0.99 && rms <= 0.005 && maximum <= 0.05) return "good";
  if (median_normal_alignment >= 0.98 && rms <= 0.01 && maximum <= 0.1) return "acceptable";
  return "poor";
}

std::string FourierFormulaModel::quality_label() const {
  const std::string level = quality_level();
  if (level == "good") return "Good fit";
  if (level == "acceptable") return "Acceptable fit";
  // Detailed is suggested only when it was not the profile already used.
  return quality == "detailed" ? "Poor fit — Fourier model unsuitable" : "Poor fit — try Detailed";
}

std::string formula_basis_text(const FourierFormulaModel& model) {
  return "Order " + std::to_string(model.maximum_order) + "; " + vgr_v2::format_count(model.harmonic_count()) +
         " harmonic pairs; " + vgr_v2::format_count(model.coefficient_count) + " real coefficients";
}

std::string formula_error_text(const FourierFormulaModel& model) {
  return "RMS " + vgr_v2::format_general(model.rms_error_mm, 6) + " mm; maximum " +
         vgr_v2::format_general(model.maximum_error_mm, 6) + " mm";
}

std::string formula_alignment_text(const FourierFormulaModel& model) {
  return "Median |cos θ| " + vgr_v2::format_fixed(model.median_normal_alignment, 4);
}

std::string formula_time_text(const FourierFormulaModel& model) {
  return vgr_v2::format_fixed(model.elapsed_seconds, 3) + " s";
}

vgr_v2::Indices _wave_vectors(int maximum_order) {
  if (maximum_order < 0) throw std::invalid_argument("The Fourier order must not be negative.");
  const std::int64_t side = 2 * maximum_order + 1;
  // One of each pair k, -k, without the zero vector: order 1 gives (27 - 1) / 2 = 13 rows.
  vgr_v2::Indices vectors((side * side * side - 1) / 2, 3);
  Index row = 0;
  for (std::int64_t h = -maximum_order; h <= maximum_order; ++h) {
    for (std::int64_t k = -maximum_order; k <= maximum_order; ++k) {
      for (std::int64_t l = -maximum_order; l <= maximum_order; ++l) {
        // The first non-zero component decides: (0, 1, -2) is kept and (0, -1, 2) dropped, since
        // its waves differ only in the sign of the sine. The zero vector gives 0 and is left to
        // the constant term.
        const std::int64_t first = h != 0 ? h : (k != 0 ? k : l);
        if (first > 0) vectors.row(row++) << h, k, l;
      }
    }
  }
  return vectors;
}

// Normals are summed over a vertex and its periodic copies, so both sides of a cell border get the
// same direction.
vgr_v2::Points _periodic_normals(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix) {
  const Index n = mesh.vertices.rows();
  Points sums = Points::Zero(n, 3);
  for (Index f = 0; f < mesh.faces.rows(); ++f) {
    const Eigen::RowVector3d p0 = mesh.vertices.row(mesh.faces(f, 0));
    // Left unnormalised: its length is twice the triangle's area, so large faces weigh more.
    const Eigen::RowVector3d normal =
        (mesh.vertices.row(mesh.faces(f, 1)) - p0).cross(mesh.vertices.row(mesh.faces(f, 2)) - p0);
    for (int k = 0; k < 3; ++k) sums.row(mesh.faces(f, k)) += normal;
  }

  // Periodic copies of a vertex share its canonical coordinates. Rounding
  // can put the copy on the upper border at 0.5 while its partner reads
  // -0.5; both are the same class, so 0.5 folds onto -0.5.
  Points canonical = vgr_v2::transform_points(mesh.vertices, cell_matrix.inverse());
  for (Index i = 0; i < canonical.size(); ++i) {
    // Rounding to 8 decimals merges copies that differ by round-off. 0.4999999999 rounds to 0.5
    // and is folded to -0.5 on the next line.
    double value = vgr_v2::round_decimals(vgr_v2::floor_mod1(canonical.data()[i] + 0.5) - 0.5, 8);
    if (value >= 0.5) value -= 1.0;
    // Adding 0.0 turns a negative zero into a plain zero, so the two give one key.
    canonical.data()[i] = value + 0.0;
  }
  const vgr_v2::UniqueRows classes = vgr_v2::unique_rows(canonical);
  Points class_sums = Points::Zero(classes.rows.rows(), 3);
  for (Index v = 0; v < n; ++v) class_sums.row(classes.inverse(v)) += sums.row(v);

  const Points own = vgr_v2::vertex_normals(mesh);
  Points normals(n, 3);
  for (Index v = 0; v < n; ++v) {
    Eigen::RowVector3d normal = class_sums.row(classes.inverse(v));
    // Contributions that cancel leave no direction, so the vertex's own normal steps in. The EPS
    // divisor keeps a zero normal at zero instead of NaN.
    if (normal.norm() <= EPS) normal = own.row(v);
    normals.row(v) = normal / std::max(normal.norm(), EPS);
  }
  return normals;
}

Eigen::MatrixXd _basis(const vgr_v2::Points& fractional, const vgr_v2::Indices& wave_vectors) {
  const Index points = fractional.rows(), n = wave_vectors.rows();
  const int order = order_of(wave_vectors);
  // Columns are the constant, then n cosines, then n sines. With n = 13 that is 27 columns, the
  // sines starting at 14.
  Eigen::MatrixXd design(points, 1 + 2 * n);
  design.col(0).setOnes();
  // Chunks of rows: the phase tables of a chunk first, then each column's
  // segment written contiguously.
  const Index chunk = 256;
  // Blocks are rounded up and cover separate rows, so they write without locks: 600 points make
  // blocks of 256, 256 and 88.
  parallel_blocks((points + chunk - 1) / chunk, vgr_v2::thread_count(), [&](std::int64_t block) {
    const Index first = block * chunk, rows = std::min(chunk, points - first);
    std::vector<AxisHarmonics> tables(static_cast<std::size_t>(rows), AxisHarmonics(order));
    for (Index r = 0; r < rows; ++r) tables[static_cast<std::size_t>(r)].set_point(fractional.row(first + r).data());
    for (Index j = 0; j < n; ++j) {
      const std::int64_t h = wave_vectors(j, 0), k = wave_vectors(j, 1), l = wave_vectors(j, 2);
      double* cosines = design.col(1 + j).data() + first;
      double* sines = design.col(1 + n + j).data() + first;
      for (Index r = 0; r < rows; ++r) tables[static_cast<std::size_t>(r)].phase(h, k, l, cosines[r], sines[r]);
    }
  });
  return design;
}

std::pair<Eigen::VectorXd, vgr_v2::Points> _evaluate_with_fractional_gradient(const FourierFormulaModel& model,
                                                                              const vgr_v2::Points& fractional,
                                                                              std::int64_t chunk_size) {
  const Index points = fractional.rows(), n = model.wave_vectors.rows();
  const int order = order_of(model.wave_vectors);
  const Index chunk = std::max<std::int64_t>(1, chunk_size);
  Eigen::VectorXd values(points);
  Points gradients(points, 3);
  parallel_blocks((points + chunk - 1) / chunk, vgr_v2::thread_count(), [&](std::int64_t block) {
    AxisHarmonics table(order);
    const Index first = block * chunk, last = std::min(points, first + chunk);
    for (Index p = first; p < last; ++p) {
      table.set_point(fractional.row(p).data());
      double value = model.constant;
      double g0 = 0.0, g1 = 0.0, g2 = 0.0;
      for (Index j = 0; j < n; ++j) {
        const std::int64_t h = model.wave_vectors(j, 0), k = model.wave_vectors(j, 1), l = model.wave_vectors(j, 2);
        double cosine = 0.0, sine = 0.0;
        table.phase(h, k, l, cosine, sine);
        const double a = model.cosine_coefficients(j), b = model.sine_coefficients(j);
        value += a * cosine;
        value += b * sine;
        // Derivative of a cos + b sin by the phase, times 2 pi; the chain rule then multiplies by
        // h, k and l for the three axes.
        const double slope = TWO_PI * (-a * sine + b * cosine);
        g0 += slope * static_cast<double>(h);
        g1 += slope * static_cast<double>(k);
        g2 += slope * static_cast<double>(l);
      }
      values(p) = value;
      gradients.row(p) << g0, g1, g2;
    }
  });
  return {std::move(values), std::move(gradients)};
}

std::pair<Eigen::MatrixXd, Eigen::VectorXd> _normal_equations(const Eigen::MatrixXd& design,
                                                              const Eigen::VectorXd& targets, int thread_count) {
  const Index rows = design.rows(), m = design.cols();
  Eigen::MatrixXd normal_matrix(m, m);
  // The matrix is symmetric, so the tiles on and above the diagonal suffice: 100 columns make 4
  // tiles and 10 jobs instead of 16.
  const Index tiles = (m + TILE - 1) / TILE;
  std::vector<std::pair<Index, Index>> jobs;  // upper-triangle tiles
  for (Index a = 0; a < tiles; ++a)
    for (Index b = a; b < tiles; ++b) jobs.emplace_back(a, b);

  // Each job writes only its tile and the mirrored one, so no two jobs touch the same entry.
  parallel_blocks(static_cast<std::int64_t>(jobs.size()), thread_count, [&](std::int64_t job) {
    const auto [ta, tb] = jobs[static_cast<std::size_t>(job)];
    const bool diagonal = ta == tb;
    std::vector<double> packed_a(static_cast<std::size_t>(TILE_GROUPS * ROW_CHUNK * GROUP));
    std::vector<double> packed_b(diagonal ? 0 : packed_a.size());
    std::vector<double> tile(static_cast<std::size_t>(TILE * TILE), 0.0);
    for (Index first = 0; first < rows; first += ROW_CHUNK) {
      const Index count = std::min(ROW_CHUNK, rows - first);
      pack_tile(design, first, count, ta * TILE, packed_a.data());
      if (!diagonal) pack_tile(design, first, count, tb * TILE, packed_b.data());
      const double* b_panel = diagonal ? packed_a.data() : packed_b.data();
      for (Index ga = 0; ga < TILE_GROUPS; ++ga) {
        // On the diagonal the groups left of ga are the mirror of groups already done.
        for (Index gb = diagonal ? ga : 0; gb < TILE_GROUPS; ++gb) {
          accumulate_group(packed_a.data() + ga * ROW_CHUNK * GROUP, b_panel + gb * ROW_CHUNK * GROUP, count,
                           tile.data() + ga * GROUP * TILE + gb * GROUP);
        }
      }
    }
    for (Index x = 0; x < TILE; ++x) {
      const Index i = ta * TILE + x;
      // Stops at the zero columns added by pack_tile, which have no place in the matrix.
      if (i >= m) break;
      for (Index y = 0; y < TILE; ++y) {
        const Index j = tb * TILE + y;
        if (j >= m) break;
        if (j < i) continue;  // the lower half of a diagonal tile: mirrored below
        normal_matrix(i, j) = tile[static_cast<std::size_t>(x * TILE + y)];
        normal_matrix(j, i) = normal_matrix(i, j);
      }
    }
  });

  Eigen::VectorXd right_side(m);
  parallel_blocks(m, thread_count, [&](std::int64_t column) {
    const double* d = design.col(column).data();
    double sum = 0.0;
    for (Index r = 0; r < rows; ++r) sum += d[r] * targets(r);
    right_side(column) = sum;
  });
  return {std::move(normal_matrix), std::move(right_side)};
}

Eigen::VectorXd _solve_normal_equations(const Eigen::MatrixXd& normal_matrix, const Eigen::VectorXd& right_side,
                                        const Eigen::MatrixXd& design, const Eigen::VectorXd& targets) {
  // Cholesky succeeds only for a matrix that is numerically positive definite; the damping the
  // caller adds to the diagonal helps with that.
  const Eigen::LLT<Eigen::MatrixXd> cholesky(normal_matrix);
  if (cholesky.info() == Eigen::Success) {
    Eigen::VectorXd solution = cholesky.solve(right_side);
    if (solution.allFinite()) return solution;
  }
  // Fallback on the undamped system itself. Singular values below 1e-9 of the largest count as
  // zero, so nearly dependent columns cannot blow up the coefficients.
  Eigen::BDCSVD<Eigen::MatrixXd> svd(design, Eigen::ComputeThinU | Eigen::ComputeThinV);
  svd.setThreshold(1e-9);
  return svd.solve(targets);
}

FourierFormulaModel fit_periodic_fourier(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                                         const FourierFormulaSettings& settings,
                                         const vgr_v2::Point& fractional_offset,
                                         const vgr_v2::Point& fractional_lower,
                                         const vgr_v2::Point& fractional_upper, const std::string& source_name,
                                         const std::string& surface_name,
                                         const vgr_v2::ProgressCallback& progress_callback,
                                         const CancellationQuery& cancelled) {
  const auto start = std::chrono::steady_clock::now();
  const auto report = [&](int value) {
    if (progress_callback) progress_callback(value);
  };
  const QualityProfile& profile = quality_profile(settings.quality);

  const Index vertex_count = mesh.vertices.rows();
  if (vertex_count < 4 || mesh.faces.rows() < 2) {
    throw std::invalid_argument("The smoothed surface is too small for Fourier fitting.");
  }
  // A non-finite coordinate would turn every equation into NaN (and the
  // fallback solve into a long search); refuse it with a clear message.
  const vgr_v2::CellMatrix inverse = cell_matrix.inverse();
  if (!mesh.vertices.allFinite() || !inverse.allFinite()) {
    throw std::invalid_argument("The smoothed surface or its unit cell has non-finite coordinates.");
  }
  report(5);

  const Points fractional = vgr_v2::transform_points(mesh.vertices, inverse);
  const Points normals = _periodic_normals(mesh, cell_matrix);
  // The stages themselves are not given the query, so a cancellation takes effect at the next of
  // these checks.
  throw_if_interrupted(cancelled);

  const double cell_length = shortest_cell_length(cell_matrix);
  const std::vector<double> lengths = edge_lengths(mesh);
  // Only a mesh without an edge longer than EPS lands in the fallback.
  const double median_edge = lengths.empty() ? 0.02 * cell_length : median(lengths);
  // Between 0.2 % and 3 % of the shortest cell edge: with a 10 mm cell, a median edge of 0.2 gives
  // 0.07, while 2 gives 0.7 and is cut to 0.3.
  const double offset = std::clamp(0.35 * median_edge, 0.002 * cell_length, 0.03 * cell_length);

  const std::int64_t sample_count = std::min<std::int64_t>(vertex_count, profile.maximum_samples);
  const std::vector<std::int64_t> samples = sample_indices(vertex_count, sample_count);
  const Index s = sample_count;
  Points inner(s, 3), outer(s, 3);
  // Three blocks of s rows: on the surface, shifted against the normal, shifted along it. The
  // surface rows alone would be met by the zero series, so the shifted rows are what fixes its
  // scale.
  Points fit_points(3 * s, 3);
  Eigen::VectorXd targets(3 * s);
  for (Index i = 0; i < s; ++i) {
    const Index v = samples[static_cast<std::size_t>(i)];
    fit_points.row(i) = fractional.row(v);
    inner.row(i) = mesh.vertices.row(v) - offset * normals.row(v);
    outer.row(i) = mesh.vertices.row(v) + offset * normals.row(v);
  }
  // Shifted points can leave the cell; whole-cell steps do not change the waves, so wrapping is
  // allowed.
  fit_points.middleRows(s, s) = wrap_centered(vgr_v2::transform_points(inner, inverse));
  fit_points.bottomRows(s) = wrap_centered(vgr_v2::transform_points(outer, inverse));
  targets.head(s).setZero();
  // The order must match the blocks of fit_points. With these targets the field grows along the
  // normal by about one per unit of length.
  targets.segment(s, s).setConstant(-offset);
  targets.tail(s).setConstant(offset);
  report(18);

  const vgr_v2::Indices wave_vectors = _wave_vectors(profile.maximum_order);
  const Index n = wave_vectors.rows(), m = 1 + 2 * n;
  Eigen::MatrixXd design = _basis(fit_points, wave_vectors);
  throw_if_interrupted(cancelled);
  report(38);

  auto [normal_matrix, right_side] = _normal_equations(design, targets, vgr_v2::thread_count());
  Eigen::VectorXd penalty(m);
  penalty(0) = 0.0;
  for (Index j = 0; j < n; ++j) {
    const double squared_length = static_cast<double>(wave_vectors.row(j).squaredNorm());
    // Short waves are damped harder: (1, 0, 0) weighs 4 and (2, 1, 0) weighs 36, the same for
    // cosine and sine. The constant stays free.
    penalty(1 + j) = penalty(1 + n + j) = (1.0 + squared_length) * (1.0 + squared_length);
  }
  // Scaled by the mean diagonal, which grows with the number of samples, so the damping keeps its
  // relative strength. The trace has to be taken before the penalty is added.
  const double lambda = std::max(normal_matrix.trace() / static_cast<double>(m), 1.0) * 1e-7;
  normal_matrix.diagonal() += lambda * penalty;
  const Eigen::VectorXd coefficients = _solve_normal_equations(normal_matrix, right_side, design, targets);
  // Both matrices can be large and are released before the evaluation; the fallback solve needed
  // the design until here.
  design = Eigen::MatrixXd();
  normal_matrix = Eigen::MatrixXd();
  throw_if_interrupted(cancelled);
  report(72);

  FourierFormulaModel model;
  model.wave_vectors = wave_vectors;
  model.constant = coefficients(0);
  model.cosine_coefficients = coefficients.segment(1, n);
  model.sine_coefficients = coefficients.segment(1 + n, n);
  model.cell_matrix = cell_matrix;
  model.fractional_offset = fractional_offset;
  model.fractional_lower = fractional_lower;
  model.fractional_upper = fractional_upper;
  model.source_name = source_name;
  model.surface_name = surface_name;
  model.quality = settings.quality;
  model.maximum_order = profile.maximum_order;
  model.sample_count = sample_count;
  model.coefficient_count = m;
  model.offset_distance_mm = offset;

  // Checked at every vertex, not only at the samples that were fitted.
  const auto [values, fractional_gradients] = _evaluate_with_fractional_gradient(model, fractional);
  // Points are rows with q = x inverse, so the gradient in x is the fractional one times the
  // transposed inverse.
  const Points gradients = fractional_gradients * inverse.transpose();
  std::vector<double> distances, alignments;
  distances.reserve(static_cast<std::size_t>(vertex_count));
  alignments.reserve(static_cast<std::size_t>(vertex_count));
  for (Index v = 0; v < vertex_count; ++v) {
    const double length = gradients.row(v).norm();
    // Written as a negation so that a NaN length is skipped too.
    if (!(length > EPS)) continue;  // infinite distance, no alignment
    // First-order distance to the zero level: a value of 0.02 with slope 0.8 is about 0.025 away.
    const double distance = std::abs(values(v)) / length;
    if (!std::isfinite(distance)) continue;
    distances.push_back(distance);
    alignments.push_back(std::abs(gradients.row(v).dot(normals.row(v)) / length));
  }
  // median and max_element below need at least one value.
  if (distances.empty()) throw std::runtime_error("The fitted Fourier field has a zero surface gradient.");
  double squares = 0.0;
  for (const double distance : distances) squares += distance * distance;
  model.rms_error_mm = std::sqrt(squares / static_cast<double>(distances.size()));
  model.maximum_error_mm = *std::max_element(distances.begin(), distances.end());
  model.median_normal_alignment = median(alignments);
  model.elapsed_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report(100);
  return model;
}

}  // namespace vgr_app
