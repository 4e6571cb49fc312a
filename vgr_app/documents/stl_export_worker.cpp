/*
 * Streams a periodic surface to binary STL without holding all copies in memory. The Cartesian
 * mesh is converted to fractional coordinates once; each origin then shifts it, the box clips it
 * axis by axis, and the cleaned piece goes back to Cartesian and out as records. The number of
 * triangles is known only at the end, so a zero count is written first and patched before the
 * temporary file is committed. The worker passes its stored inputs, progress and cancellation to
 * this function.
 */
#include "vgr_app/documents/stl_export_worker.hpp"

#include <unistd.h>

#include <Eigen/Dense>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "vgr_v2/atomic_file.hpp"
#include "vgr_v2/cell_cut.hpp"
#include "vgr_v2/numeric.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app {
namespace {

// Floats, the attribute and the triangle count are copied as raw memory, while binary STL is
// little-endian; a big-endian build would write swapped bytes.
static_assert(std::endian::native == std::endian::little, "binary STL records are written as little-endian memory");

const char* const TOO_MANY_TRIANGLES = "Binary STL supports at most 4,294,967,295 triangles.";
// The machine epsilon of double, used as the limit for the cross product's length, which is twice
// the triangle's area.
constexpr double NORMAL_EPS = 2.220446049250313e-16;
// Records are handed to the system in blocks of about this size.
constexpr std::size_t WRITE_BLOCK_BYTES = 1 << 20;

// Takes the error number as an argument, so the caller reads errno before any string work here can
// change it.
[[noreturn]] void fail_write(const std::filesystem::path& path, int error_number) {
  throw std::runtime_error("Cannot write " + path.string() + ": " + vgr_v2::system_reason(error_number));
}

// Buffered writes to the temporary's descriptor, which stays owned by it.
class RecordWriter {
 public:
  // The block is tested after each append, so the buffer can pass the limit by the last item; the
  // extra 64 bytes hold that without a new allocation for the small items of a record.
  explicit RecordWriter(const vgr_v2::TemporarySibling& file) : file_(file) { buffer_.reserve(WRITE_BLOCK_BYTES + 64); }

  // The data is copied, so callers may pass addresses of locals. The destructor does not flush:
  // the tail reaches the file only through flush() or patch_u32().
  void append(const void* data, std::size_t size) {
    buffer_.append(static_cast<const char*>(data), size);
    if (buffer_.size() >= WRITE_BLOCK_BYTES) flush();
  }
  void append_float(double value) {
    const float single = static_cast<float>(value);
    append(&single, sizeof single);
  }
  void flush() {
    // write() may take only part of the data, so the loop moves on by what was accepted. A signal
    // interruption (EINTR) is retried; another error throws.
    const char* data = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
      const ssize_t written = ::write(file_.descriptor(), data, left);
      if (written < 0) {
        if (errno == EINTR) continue;
        fail_write(file_.path(), errno);
      }
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    buffer_.clear();
  }
  // Overwrites 4 bytes at `offset` after everything was flushed.
  void patch_u32(off_t offset, std::uint32_t value) {
    // The target bytes may still be in the buffer, for a small file even the header. pwrite then
    // changes them without moving the file position.
    flush();
    if (::pwrite(file_.descriptor(), &value, sizeof value, offset) != static_cast<ssize_t>(sizeof value)) {
      fail_write(file_.path(), errno ? errno : EIO);
    }
  }

 private:
  const vgr_v2::TemporarySibling& file_;
  std::string buffer_;
};

// Writes 50 bytes per face: 3 floats of normal, 9 of corners and a 2-byte attribute, 48 + 2. The
// order and the absence of padding are fixed by the format.
void write_records(RecordWriter& writer, const vgr_v2::Points& vertices, const vgr_v2::Indices& faces) {
  const std::uint16_t attribute = 0;
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    const Eigen::RowVector3d p0 = vertices.row(faces(f, 0));
    const Eigen::RowVector3d p1 = vertices.row(faces(f, 1));
    const Eigen::RowVector3d p2 = vertices.row(faces(f, 2));
    Eigen::RowVector3d normal = (p1 - p0).cross(p2 - p0);
    const double length = normal.norm();
    // A degenerate triangle gets a zero normal instead of a division by almost zero. It is still
    // written, so the records match the count.
    normal = length <= NORMAL_EPS ? Eigen::RowVector3d::Zero() : Eigen::RowVector3d(normal / length);
    for (int c = 0; c < 3; ++c) writer.append_float(normal(c));
    for (const auto* point : {&p0, &p1, &p2}) {
      for (int c = 0; c < 3; ++c) writer.append_float((*point)(c));
    }
    writer.append(&attribute, sizeof attribute);
  }
}

}  // namespace

// 84 is the 80-byte header plus the 4-byte count. Two triangles give 84 + 100 = 184 bytes.
std::uint64_t binary_stl_size(std::uint64_t triangles) { return 84 + 50 * triangles; }

TiledStlExport export_tiled_surface_stl(const std::filesystem::path& output_path, const vgr_v2::TriangleMesh& mesh,
                                        const vgr_v2::Points& fractional_origins,
                                        const vgr_v2::CellMatrix& cell_matrix,
                                        const FractionalBound& fractional_lower,
                                        const FractionalBound& fractional_upper,
                                        const vgr_v2::ProgressCallback& progress, const CancellationQuery& cancelled) {
  const auto origin_count = static_cast<std::uint64_t>(fractional_origins.rows());
  const auto face_count = static_cast<std::uint64_t>(mesh.faces.rows());
  // Dividing avoids an overflow of the product. With 2 origins the limit is 4294967295 / 2 =
  // 2147483647 faces; one more is refused before a file is created. The test for 0 origins guards
  // the division.
  if (origin_count > 0 && face_count > MAX_BINARY_STL_TRIANGLES / origin_count) {
    throw std::invalid_argument(TOO_MANY_TRIANGLES);
  }
  // In fractional coordinates a copy is a plain shift and the box sides are axis planes, also for
  // a skewed cell.
  const vgr_v2::Points fractional = vgr_v2::transform_points(mesh.vertices, cell_matrix.inverse());

  vgr_v2::TemporarySibling temporary(output_path, ".stl.part");
  RecordWriter writer(temporary);
  char header[80] = {};
  // The rest of the 80 bytes stays zero. The text must fit into them, and should not start with
  // "solid", which many readers take as the mark of an ASCII STL.
  std::memcpy(header, CURRENT_MODEL_STL_HEADER, std::strlen(CURRENT_MODEL_STL_HEADER));
  writer.append(header, sizeof header);
  const std::uint32_t provisional_count = 0;
  writer.append(&provisional_count, sizeof provisional_count);

  std::uint64_t written = 0;
  const Eigen::Index n = fractional_origins.rows();
  for (Eigen::Index i = 0; i < n; ++i) {
    // Checked before each copy. No check follows the last one, so a request made during it does
    // not stop the commit.
    vgr_v2::throw_if_interrupted(cancelled);
    vgr_v2::IndexedMesh piece{fractional.rowwise() + fractional_origins.row(i), mesh.faces};
    // Each axis clips the result of the one before, lower side first. Once nothing is left, the
    // remaining cuts are skipped and the copy adds no records.
    for (int c = 0; c < 3 && piece.faces.rows() > 0; ++c) {
      const auto axis = static_cast<std::size_t>(c);
      piece = vgr_v2::clip_indexed_mesh_axis(piece.vertices, piece.faces, c, fractional_lower[axis], true);
      if (piece.faces.rows() == 0) break;
      piece = vgr_v2::clip_indexed_mesh_axis(piece.vertices, piece.faces, c, fractional_upper[axis], false);
    }
    if (piece.faces.rows() > 0) {
      piece = vgr_v2::clean_fractional_mesh(piece.vertices, piece.faces, cell_matrix);
      // Counted after cleaning, because these are the faces that get written. The second limit
      // check is needed since clipping can split triangles and exceed the first estimate.
      written += static_cast<std::uint64_t>(piece.faces.rows());
      if (written > MAX_BINARY_STL_TRIANGLES) throw std::invalid_argument(TOO_MANY_TRIANGLES);
      write_records(writer, vgr_v2::transform_points(piece.vertices, cell_matrix), piece.faces);
    }
    if (progress) {
      // An exact half goes to the even number: with 8 copies the first gives 12.5 and reports 12,
      // the third gives 37.5 and reports 38.
      progress(static_cast<int>(vgr_v2::round_half_even(100.0 * static_cast<double>(i + 1) /
                                                        static_cast<double>(std::max<Eigen::Index>(1, n)))));
    }
  }
  // Byte 80 is where the count follows the header. This call also flushes the last records, so it
  // has to come before commit().
  writer.patch_u32(80, static_cast<std::uint32_t>(written));
  temporary.commit();
  return {written, static_cast<std::uint64_t>(std::filesystem::file_size(output_path))};
}

StlExportWorker::StlExportWorker(const QString& output_path, std::shared_ptr<const vgr_v2::TriangleMesh> mesh,
                                 vgr_v2::Points fractional_origins, const vgr_v2::CellMatrix& cell_matrix,
                                 const FractionalBound& fractional_lower, const FractionalBound& fractional_upper)
    : ProcessingWorker("Exporting the current model as binary STL"),
      output_path_(output_path),
      mesh_(std::move(mesh)),
      origins_(std::move(fractional_origins)),
      cell_matrix_(cell_matrix),
      lower_(fractional_lower),
      upper_(fractional_upper) {}

void StlExportWorker::execute() {
  const auto start = std::chrono::steady_clock::now();
  set_step("writing " + output_path_.toStdString());
  // Thrown before the export starts, so a missing mesh leaves no temporary file and emits no
  // signal.
  if (!mesh_) throw std::invalid_argument("There is no smoothed surface to export.");
  const TiledStlExport result = export_tiled_surface_stl(output_path_.toStdString(), *mesh_, origins_, cell_matrix_,
                                                         lower_, upper_, progress_sink(), cancellation_query());
  emit exported(output_path_, seconds_since(start), static_cast<qint64>(result.triangle_count),
                static_cast<qint64>(result.byte_count));
}

}  // namespace vgr_app
