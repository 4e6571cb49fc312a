"""The NURBS Surface from Python: the fit against the engine tool, its model and
STEP file, the re-placement over cells, and its failures."""
import numpy as np
import pytest

import vgr_v2

vgr_app = pytest.importorskip("vgr_app")
from conftest import run_engine

CELL_LOWER, CELL_UPPER = [-0.5] * 3, [0.5] * 3


def canonical_midsurface(surface):
    return vgr_app.materialize_periodic_mesh(surface.s_mesh, np.zeros((1, 3)), surface.ocs, CELL_LOWER, CELL_UPPER)


@pytest.fixture(scope="module")
def fitted():
    from conftest import SAMPLES
    surface = vgr_v2.Parser(str(SAMPLES / "petrie_coxeter.lqx")).surfaces[0]
    assert vgr_app.periodic_patch_source(surface) is None, "no ring atlas before smoothing"
    surface.smooth_no_pce()
    source = vgr_app.periodic_patch_source(surface)
    mid = canonical_midsurface(surface)
    progress = []
    preview, model, info = vgr_app.generate_nurbs_surface(mid, source, surface.ocs, progress_callback=progress.append)
    return surface, source, mid, progress, preview, model, info


def test_fit_matches_engine_tool(fitted, samples):
    surface, source, mid, progress, preview, model, info = fitted
    assert progress[0] == 5 and progress[-1] == 100 and progress == sorted(progress)
    status, lines = run_engine("nurbs", samples / "petrie_coxeter.lqx", "--json")
    assert status == 0
    expected = lines[0]["info"]
    assert list(info) == list(expected)
    for key in info:
        if key != "elapsed_seconds":
            assert info[key] == pytest.approx(expected[key]), key
    # The model and the preview agree with the record.
    assert model.patch_count == model.b_spline_face_count == info["nurbs_patch_count"]
    assert model.shape_count == 1 and model.construction_mesh_faces == mid.faces.shape[0]
    assert isinstance(preview, vgr_v2.TriangleMesh)
    assert preview.vertices.shape == (info["vertex_count"], 3) and preview.faces.dtype == np.int64
    assert np.array_equal(model.preview.faces, preview.faces)
    assert len(model.patch_boundaries) == info["patch_edge_count"]
    assert model.info == info and model.canonical_model is None and model.canonical_cell_matrix is None
    assert len(source.regions) == source.faces.shape[0] and source.shifts.shape == (source.faces.shape[0], 9)


def test_model_arrays_are_read_only_views(fitted):
    surface, _, mid, _, _, model, _ = fitted
    ids = model.source_patch_ids
    assert ids.shape == (mid.faces.shape[0],) and ids.dtype == np.int64 and ids.max() + 1 == model.patch_count
    assert not ids.flags.writeable and np.shares_memory(ids, model.source_patch_ids)
    with pytest.raises(ValueError):
        ids[0] = 1
    assert np.allclose(model.source_fractional_vertices @ surface.ocs, mid.vertices)


def test_changed_cell_refits_the_stored_patches_and_tiles(fitted):
    surface, _, mid, _, _, model, info = fitted
    larger = 1.1 * surface.ocs
    # The view of a model no name refers to keeps that model alive.
    vertices = vgr_app.rebuild_nurbs_surface_cell(model, larger)[1].source_fractional_vertices
    assert np.allclose(vertices, model.source_fractional_vertices)
    # Two cells along a in the changed cell: re-fitted once, the same patches
    # copied twice before the window trims them; the canonical model comes along.
    origins = np.array([[-0.5, 0.0, 0.0], [0.5, 0.0, 0.0]])
    progress = []
    _, tiled, tiled_info = vgr_app.transform_nurbs_surface(model, surface.ocs, larger, origins,
                                                           [-1.0, -0.5, -0.5], CELL_UPPER,
                                                           progress_callback=progress.append)
    assert progress[-1] == 100
    assert tiled_info["periodic_instance_count"] == 2 and tiled_info["affine_cell_transform"] is True
    assert tiled.patch_count >= model.patch_count
    assert tiled.canonical_model.patch_count == model.patch_count
    assert np.array_equal(tiled.canonical_model.source_patch_ids, model.source_patch_ids)
    assert np.allclose(tiled.canonical_cell_matrix, larger)


def test_surface_step_written_from_python_reads_back(fitted, tmp_path):
    model = fitted[5]
    target = tmp_path / "surface.step"
    progress = []
    record = vgr_app.export_nurbs_surface_step(model, target, progress_callback=progress.append)
    assert record == {"surface_count": 1, "nurbs_patch_count": model.patch_count,
                      "b_spline_face_count": model.patch_count, "brep_valid": True}
    assert list(record) == ["surface_count", "nurbs_patch_count", "b_spline_face_count", "brep_valid"]
    assert progress[-1] == 100 and target.stat().st_size > 0
    assert [p.name for p in tmp_path.iterdir()] == ["surface.step"]


def test_fit_failures(fitted):
    surface, source, mid, _, _, _, _ = fitted
    cases = [
        (dict(periodic_source=None), "Periodic ring data is required for NURBS Surface fitting."),
        (dict(periodic_source=None, patch_ids=np.zeros(5, dtype=np.int64)),
         "Stored NURBS patch topology does not match the source surface."),
        (dict(periodic_source=source, mid_surface=vgr_v2.TriangleMesh(np.zeros((0, 3)), np.zeros((0, 3), np.int64))),
         "The NURBS midsurface is empty."),
    ]
    for arguments, message in cases:
        call = {"mid_surface": mid, "cell_matrix": surface.ocs, **arguments}
        with pytest.raises(RuntimeError) as raised:
            vgr_app.generate_nurbs_surface(**call)
        assert str(raised.value) == message

    # An exception raised by the progress callback stops the fit and comes back.
    def stop(value):
        if value > 5:
            raise KeyError("stop")

    with pytest.raises(KeyError, match="stop"):
        vgr_app.generate_nurbs_surface(mid, source, surface.ocs, progress_callback=stop)
