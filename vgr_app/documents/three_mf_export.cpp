/*
 * Writes named triangle meshes to a 3MF package through lib3mf's C interface and reads such
 * packages back into plain structures. Every instance lib3mf hands out is obtained through
 * created(), which puts it in an owning pointer, and check() turns failing results into
 * exceptions, so an early exit releases whatever was open. write_3mf validates its input first,
 * fills a model object by object, and lets lib3mf write a temporary that is committed last.
 * read_3mf walks the mesh objects and then counts the build items.
 */
#include "vgr_app/documents/three_mf_export.hpp"

#include <Model/COM/NMR_DLLInterfaces.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "vgr_v2/atomic_file.hpp"

namespace vgr_app {
namespace {

// lib3mf's instances, released once their scope ends.
struct Release {
  // Locals are destroyed in reverse order, so the objects, iterators, reader and writer obtained
  // from a model are released before the model itself.
  void operator()(NMR::PLib3MFBase* instance) const {
    if (instance != nullptr) NMR::lib3mf_release(instance);
  }
};
using Instance = std::unique_ptr<NMR::PLib3MFBase, Release>;

// The failure of a lib3mf call on `instance`, with lib3mf's own message.
void check(LIB3MFRESULT result, NMR::PLib3MFBase* instance, const std::string& what) {
  if (result == LIB3MF_OK) return;
  DWORD code = 0;
  LPCSTR message = nullptr;
  std::string reason;
  // The last error is asked of the instance the failed call worked on. Without an instance, or
  // when lib3mf has no message, the exception carries `what` alone; otherwise it reads "what:
  // message".
  if (instance != nullptr && NMR::lib3mf_getlasterror(instance, &code, &message) == LIB3MF_OK && message != nullptr) {
    reason = message;
  }
  throw std::runtime_error(what + (reason.empty() ? std::string() : ": " + reason));
}

// Calls `get` with the address of an empty pointer and takes ownership of what it fills in. On
// failure no new instance exists to ask for the error, so `owner`, the instance that was to make
// it, is asked instead. Success with a null pointer also counts as a failure.
template <class Get>
Instance created(Get get, NMR::PLib3MFBase* owner, const std::string& what) {
  NMR::PLib3MFBase* instance = nullptr;
  check(get(&instance), owner, what);
  if (instance == nullptr) throw std::runtime_error(what);
  return Instance(instance);
}

// 4294967295, kept as a signed 64-bit number so that it compares with Eigen's signed row counts
// without a conversion to unsigned.
constexpr std::int64_t MAX_INDEX = std::numeric_limits<DWORD>::max();

// Copies the mesh into lib3mf's own vertex and triangle arrays and stores them in one call.
// Coordinates are narrowed to single precision here, so a mesh read back can differ from its
// source in the last digits.
void set_geometry(NMR::PLib3MFModelMeshObject* object, const ThreeMfObject& source) {
  const vgr_v2::TriangleMesh& mesh = source.mesh;
  std::vector<NMR::MODELMESHVERTEX> vertices(static_cast<std::size_t>(mesh.vertices.rows()));
  for (Eigen::Index v = 0; v < mesh.vertices.rows(); ++v) {
    for (int c = 0; c < 3; ++c) {
      vertices[static_cast<std::size_t>(v)].m_fPosition[c] = static_cast<FLOAT>(mesh.vertices(v, c));
    }
  }
  std::vector<NMR::MODELMESHTRIANGLE> triangles(static_cast<std::size_t>(mesh.faces.rows()));
  for (Eigen::Index f = 0; f < mesh.faces.rows(); ++f) {
    for (int c = 0; c < 3; ++c) {
      const std::int64_t index = mesh.faces(f, c);
      // Tested before the cast to DWORD, which would turn -1 into 4294967295 and hide the bad
      // index.
      if (index < 0 || index >= mesh.vertices.rows()) {
        throw std::invalid_argument("The mesh of " + source.name + " has a face with an invalid vertex index.");
      }
      triangles[static_cast<std::size_t>(f)].m_nIndices[c] = static_cast<DWORD>(index);
    }
  }
  // The casts of both counts lose nothing, because write_3mf has already refused meshes above
  // MAX_INDEX.
  check(NMR::lib3mf_meshobject_setgeometry(object, vertices.data(), static_cast<DWORD>(vertices.size()),
                                           triangles.data(), static_cast<DWORD>(triangles.size())),
        object, "Cannot store the mesh of " + source.name + " in the 3MF model");
}

// Asks twice: first without a buffer for the length, then for the text. A length of 5 gives a
// buffer of 6, one more for the terminating zero, which the resize cuts off again. An unnamed
// object, or a failed length query, gives an empty string.
std::string object_name(NMR::PLib3MFModelObjectResource* object) {
  ULONG needed = 0;
  if (NMR::lib3mf_object_getnameutf8(object, nullptr, 0, &needed) != LIB3MF_OK || needed == 0) return {};
  std::string name(needed + 1, '\0');
  check(NMR::lib3mf_object_getnameutf8(object, name.data(), needed + 1, &needed), object, "Cannot read an object name");
  name.resize(needed);
  return name;
}

}  // namespace

ThreeMfExport write_3mf(const std::filesystem::path& target, const std::vector<ThreeMfObject>& objects) {
  if (objects.empty()) throw std::invalid_argument("A 3MF file needs at least one object.");
  ThreeMfExport result;
  // All objects are checked before lib3mf or the disk is touched, so a bad last object costs no
  // work on the earlier ones. The triangle total is summed in the same pass.
  for (const ThreeMfObject& object : objects) {
    if (object.mesh.faces.rows() == 0) throw std::invalid_argument("The mesh of " + object.name + " has no triangles.");
    if (object.mesh.vertices.rows() > MAX_INDEX || object.mesh.faces.rows() > MAX_INDEX) {
      throw std::invalid_argument("The mesh of " + object.name + " has more vertices or triangles than 3MF allows.");
    }
    result.triangle_count += object.mesh.faces.rows();
  }

  // There is no instance yet that could be asked for an error message, hence the null owner.
  const Instance model = created([](auto** out) { return NMR::lib3mf_createmodel(out); }, nullptr,
                                 "Cannot create a 3MF model");
  // Only labels the numbers: the coordinates are stored unscaled, so the meshes must already be in
  // millimetres.
  check(NMR::lib3mf_model_setunit(model.get(), NMR::MODELUNIT_MILLIMETER), model.get(),
        "Cannot set the 3MF unit to millimetres");
  for (const ThreeMfObject& source : objects) {
    const Instance object = created([&](auto** out) { return NMR::lib3mf_model_addmeshobject(model.get(), out); },
                                    model.get(), "Cannot add an object to the 3MF model");
    check(NMR::lib3mf_object_setnameutf8(object.get(), source.name.c_str()), object.get(),
          "Cannot name the 3MF object " + source.name);
    const DWORD type =
        source.type == ThreeMfObjectType::surface ? NMR::MODELOBJECTTYPE_SURFACE : NMR::MODELOBJECTTYPE_MODEL;
    check(NMR::lib3mf_object_settype(object.get(), type), object.get(), "Cannot set the type of " + source.name);
    set_geometry(object.get(), source);
    // An object is a mere resource until a build item refers to it. The null transform places it
    // at its own coordinates, so parts keep their relative positions.
    const Instance item = created(
        [&](auto** out) { return NMR::lib3mf_model_addbuilditem(model.get(), object.get(), nullptr, out); },
        model.get(), "Cannot add " + source.name + " to the 3MF build");
    ++result.object_count;
  }
  const Instance writer = created([&](auto** out) { return NMR::lib3mf_model_querywriter(model.get(), "3mf", out); },
                                  model.get(), "Cannot create the 3MF writer");

  // lib3mf opens the file by name: it writes the temporary created here.
  vgr_v2::TemporarySibling temporary(target, ".3mf.part");
  check(NMR::lib3mf_writer_writetofileutf8(writer.get(), temporary.path().string().c_str()), writer.get(),
        "Cannot write the 3MF file " + target.string());
  // Reached only when the writer has succeeded. The size is taken afterwards, from the file under
  // its final name.
  temporary.commit();
  result.byte_count = static_cast<std::uint64_t>(std::filesystem::file_size(target));
  return result;
}

ThreeMfModel read_3mf(const std::filesystem::path& path) {
  const Instance model = created([](auto** out) { return NMR::lib3mf_createmodel(out); }, nullptr,
                                 "Cannot create a 3MF model");
  const Instance reader = created([&](auto** out) { return NMR::lib3mf_model_queryreader(model.get(), "3mf", out); },
                                  model.get(), "Cannot create the 3MF reader");
  check(NMR::lib3mf_reader_readfromfileutf8(reader.get(), path.string().c_str()), reader.get(),
        "Cannot read the 3MF file " + path.string());
  ThreeMfModel result;
  DWORD unit = 0;
  check(NMR::lib3mf_model_getunit(model.get(), &unit), model.get(), "Cannot read the 3MF unit");
  // The unit is only reported: coordinates are returned as stored, so a caller must look at this
  // flag before treating them as millimetres.
  result.millimetres = unit == NMR::MODELUNIT_MILLIMETER;

  const Instance objects = created([&](auto** out) { return NMR::lib3mf_model_getmeshobjects(model.get(), out); },
                                   model.get(), "Cannot list the 3MF objects");
  BOOL has_next = 0;
  // The iterator starts in front of the first object, so it has to be advanced before each read of
  // the current one.
  while (NMR::lib3mf_resourceiterator_movenext(objects.get(), &has_next) == LIB3MF_OK && has_next) {
    const Instance object =
        created([&](auto** out) { return NMR::lib3mf_resourceiterator_getcurrent(objects.get(), out); },
                objects.get(), "Cannot read a 3MF object");
    ThreeMfReadObject read;
    read.name = object_name(object.get());
    DWORD type = 0;
    check(NMR::lib3mf_object_gettype(object.get(), &type), object.get(), "Cannot read an object type");
    // Any type other than surface is reported as a model.
    read.type = type == NMR::MODELOBJECTTYPE_SURFACE ? ThreeMfObjectType::surface : ThreeMfObjectType::model;
    DWORD vertex_count = 0, triangle_count = 0;
    check(NMR::lib3mf_meshobject_getvertexcount(object.get(), &vertex_count), object.get(), "Cannot count vertices");
    check(NMR::lib3mf_meshobject_gettrianglecount(object.get(), &triangle_count), object.get(),
          "Cannot count triangles");
    std::vector<NMR::MODELMESHVERTEX> vertices(vertex_count);
    std::vector<NMR::MODELMESHTRIANGLE> triangles(triangle_count);
    // An empty vector may have a null data pointer, so lib3mf is not asked to fill one; such an
    // object comes back with zero rows.
    if (vertex_count > 0) {
      check(NMR::lib3mf_meshobject_getvertices(object.get(), vertices.data(), vertex_count, nullptr), object.get(),
            "Cannot read vertices");
    }
    if (triangle_count > 0) {
      check(NMR::lib3mf_meshobject_gettriangleindices(object.get(), triangles.data(), triangle_count, nullptr),
            object.get(), "Cannot read triangles");
    }
    read.mesh.vertices.resize(vertex_count, 3);
    for (DWORD v = 0; v < vertex_count; ++v) {
      for (int c = 0; c < 3; ++c) read.mesh.vertices(v, c) = vertices[v].m_fPosition[c];
    }
    read.mesh.faces.resize(triangle_count, 3);
    for (DWORD f = 0; f < triangle_count; ++f) {
      for (int c = 0; c < 3; ++c) read.mesh.faces(f, c) = triangles[f].m_nIndices[c];
    }
    BOOL manifold = 0;
    check(NMR::lib3mf_meshobject_ismanifoldandoriented(object.get(), &manifold), object.get(),
          "Cannot check an object's mesh");
    read.manifold_and_oriented = manifold != 0;
    result.objects.push_back(std::move(read));
  }
  const Instance items = created([&](auto** out) { return NMR::lib3mf_model_getbuilditems(model.get(), out); },
                                 model.get(), "Cannot list the 3MF build");
  // Reuses `has_next`, which each advance sets anew. The items are counted without being opened.
  while (NMR::lib3mf_builditemiterator_movenext(items.get(), &has_next) == LIB3MF_OK && has_next) {
    ++result.build_item_count;
  }
  return result;
}

}  // namespace vgr_app
