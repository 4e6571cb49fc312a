"""The NURBS solid, its inversion and STEP file, the thickness job, the
volume-fraction search and the 3MF writer from Python, on small B-Spline
sheets fitted from grid meshes and on schwarz_p."""
import numpy as np
import pytest

import vgr_v2

vgr_app = pytest.importorskip("vgr_app")
from conftest import SAMPLES, run_engine

PREFIX = vgr_app.NURBS_OFFSET_FAILURE_PREFIX


def grid_sheet(height, n):
    """An n x n grid over [-1, 1]^2 lifted by height(x, y), as one patch."""
    xs = np.linspace(-1.0, 1.0, n)
    vertices = np.array([[x, y, height(x, y)] for y in xs for x in xs])
    faces = []
    for j in range(n - 1):
        for i in range(n - 1):
            a = j * n + i
            faces += [[a, a + 1, a + n + 1], [a, a + n + 1, a + n]]
    faces = np.array(faces, dtype=np.int64)
    return vgr_v2.TriangleMesh(vertices, faces), np.zeros(len(faces), dtype=np.int64)


def mesh_area(mesh):
    v, f = mesh.vertices, mesh.faces
    return 0.5 * np.linalg.norm(np.cross(v[f[:, 1]] - v[f[:, 0]], v[f[:, 2]] - v[f[:, 0]]), axis=1).sum()


def fitted_sheet(height, n, cell):
    mesh, ids = grid_sheet(height, n)
    _, model, _ = vgr_app.generate_nurbs_surface(mesh, None, cell, None, None, patch_ids=ids)
    return mesh, model


@pytest.fixture(scope="module")
def saddle():
    return fitted_sheet(lambda x, y: 0.1 * (x * x - y * y), 6, np.eye(3))


@pytest.fixture(scope="module")
def flat_wall():
    # A flat sheet across the whole window of a 2 mm cube, off its centre.
    cell = 2.0 * np.eye(3)
    mesh, model = fitted_sheet(lambda x, y: 0.3, 3, cell)
    _, wall, _ = vgr_app.generate_nurbs_surface_solid(mesh, 0.1, None, cell, None, None, surface_model=model)
    return cell, wall


@pytest.fixture(scope="module")
def schwarz_p():
    surface = vgr_v2.Parser(str(SAMPLES / "schwarz_p.lqx")).surfaces[0]
    surface.smooth_no_pce()
    return surface


def test_thin_wall_solid_and_its_step_file(saddle, tmp_path):
    mesh, model = saddle
    thickness = 0.04
    progress = []
    display, solid, info = vgr_app.generate_nurbs_surface_solid(
        mesh, thickness, None, np.eye(3), None, None, progress_callback=progress.append, surface_model=model)
    assert progress == sorted(progress) and progress[-1] == 100
    assert solid.solid_count == 1 and solid.source_surface is not None
    assert solid.source_surface.patch_count == model.patch_count
    assert solid.patch_count == info["nurbs_patch_count"] == solid.b_spline_face_count + solid.exact_offset_face_count
    assert info["brep_valid"] is True and info["component_count"] == 1
    expected = mesh_area(mesh) * thickness
    assert info["volume_mm3"] == pytest.approx(expected, rel=0.02)
    assert display.faces.shape == (info["triangle_count"], 3) and solid.component_previews == []

    target = tmp_path / "wall.step"
    record = vgr_app.export_nurbs_step(solid, target)
    assert list(record) == ["solid_count", "nurbs_patch_count", "b_spline_face_count", "exact_offset_face_count",
                            "planar_face_count", "brep_valid"]
    assert record["solid_count"] == 1 and record["brep_valid"] is True
    assert record["nurbs_patch_count"] == solid.patch_count
    assert vgr_app.step_solid_volumes(str(target)) == [pytest.approx(info["volume_mm3"], rel=0.01)]
    # A directory as the target: nothing is written, the error is an OSError kind or RuntimeError.
    with pytest.raises((RuntimeError, OSError)):
        vgr_app.export_nurbs_step(solid, tmp_path)


def test_solid_refusals_keep_prefix_and_kind(saddle):
    mesh, model = saddle
    for thickness in (0.0, -0.1, float("nan")):
        with pytest.raises(ValueError) as raised:
            vgr_app.generate_nurbs_surface_solid(mesh, thickness, None, np.eye(3), None, None, surface_model=model)
        assert str(raised.value) == PREFIX + "NURBS Solid thickness must be positive."
    with pytest.raises(vgr_v2.Interrupted):
        vgr_app.generate_nurbs_surface_solid(mesh, 0.04, None, np.eye(3), None, None, surface_model=model,
                                             cancelled=lambda: True)
    # A missing model is refused before it is used.
    for call in (lambda: vgr_app.export_nurbs_step(None, "unused.step"),
                 lambda: vgr_app.nurbs_component_model(None, 0),
                 lambda: vgr_app.generate_nurbs_inversion(None, 0.1, np.eye(3)),
                 lambda: vgr_app.export_nurbs_surface_step(None, "unused.step"),
                 lambda: vgr_app.rebuild_nurbs_surface_cell(None, np.eye(3))):
        with pytest.raises(TypeError):
            call()


def test_fit_from_ring_data_reports_the_engine_tools_failure():
    # The flat polyhedron's joined offsets leave no matching boundary loops:
    # the fit from the ring atlas runs, the offset fails as in the engine tool.
    status, lines = run_engine("solid", SAMPLES / "petrie_coxeter.lqx", "--method", "nurbs", "--thickness", "0.1",
                               "--json")
    assert status != 0 and lines[0]["kind"] == "std::runtime_error"
    surface = vgr_v2.Parser(str(SAMPLES / "petrie_coxeter.lqx")).surfaces[0]
    surface.smooth_no_pce()
    progress = []
    with pytest.raises(RuntimeError) as raised:
        vgr_app.generate_thickness_solid(surface.s_mesh, surface.ocs, 0.1, method="nurbs_surface_solid",
                                         periodic_source=vgr_app.periodic_patch_source(surface),
                                         progress_callback=progress.append)
    assert str(raised.value) == lines[0]["error"] and str(raised.value).startswith(PREFIX)
    assert progress and progress[-1] < 100


def test_inversion_parts_balance_the_window(flat_wall, tmp_path):
    cell, wall = flat_wall
    progress = []
    display, inverted, info = vgr_app.generate_nurbs_inversion(wall, 0.1, cell, progress_callback=progress.append)
    assert progress[-1] == 100
    assert inverted.solid_count == info["component_count"] == len(inverted.component_previews) == 2
    volumes = [part["volume_mm3"] for part in info["components"]]
    # Below the sheet 2 x 2 x (1.3 - 0.05), above it 2 x 2 x (0.7 - 0.05); larger part first.
    assert volumes == [pytest.approx(5.0, rel=1e-3), pytest.approx(2.6, rel=1e-3)]
    assert info["volume_mm3"] == pytest.approx(sum(volumes))
    part = vgr_app.nurbs_component_model(inverted, 1)
    assert part.solid_count == 1
    record = vgr_app.export_nurbs_step(part, tmp_path / "upper.step")
    assert record["solid_count"] == 1 and record["planar_face_count"] == info["components"][1]["planar_face_count"]
    assert vgr_app.step_solid_volumes(str(tmp_path / "upper.step")) == [pytest.approx(2.6, rel=1e-3)]
    for index in (-1, 2):
        with pytest.raises(IndexError, match="NURBS component index is out of range."):
            vgr_app.nurbs_component_model(inverted, index)


def test_thickness_job_runs_every_method_path(schwarz_p, saddle, flat_wall):
    assert vgr_app.available_solid_methods()[0] == "mesh"
    assert vgr_app.solid_method_supports_inversion("nurbs_surface_solid")
    mesh_solid, info, model = vgr_app.generate_thickness_solid(schwarz_p.s_mesh, schwarz_p.ocs, 0.5)
    assert model is None and info["method_key"] == "mesh" and info["watertight"] is True
    assert mesh_solid.faces.shape[0] == info["triangle_count"]
    assert info["mid_surface_triangles"] > 0

    # The NURBS method with the user's surface uses it as it is.
    mesh, surface = saddle
    direct = vgr_app.generate_nurbs_surface_solid(mesh, 0.04, None, np.eye(3), None, None, surface_model=surface)
    _, job_info, job_model = vgr_app.generate_thickness_solid(mesh, np.eye(3), 0.04, method="nurbs_surface_solid",
                                                              surface_model=surface)
    assert job_model is not None and job_model.source_surface.patch_count == surface.patch_count
    assert job_info["volume_mm3"] == pytest.approx(direct[2]["volume_mm3"], rel=1e-6)

    # With an inversion the inversion's record wins.
    cell, wall = flat_wall
    sheet, _ = grid_sheet(lambda x, y: 0.3, 3)
    _, inverted_info, inverted = vgr_app.generate_thickness_solid(
        sheet, cell, 0.1, method="nurbs_surface_solid", inversion=True, surface_model=wall.source_surface)
    assert inverted.solid_count == inverted_info["component_count"] == 2
    assert inverted_info["inversion"] is True and inverted_info["volume_mm3"] == pytest.approx(7.6, rel=1e-3)

    with pytest.raises(ValueError):
        vgr_app.generate_thickness_solid(schwarz_p.s_mesh, schwarz_p.ocs, 0.5, method="no such method")
    with pytest.raises(vgr_v2.Interrupted):
        vgr_app.generate_thickness_solid(schwarz_p.s_mesh, schwarz_p.ocs, 0.5, cancelled=lambda: True)


def test_volume_fraction_search_matches_engine_tool_and_writes_3mf(schwarz_p, tmp_path):
    progress = []
    thickness, (solid, info, model), search = vgr_app.find_thickness_for_volume_fraction(
        schwarz_p.s_mesh, schwarz_p.ocs, 0.2, progress_callback=progress.append)
    # One step per probe after the safe-thickness search's share.
    probes = [value for value in progress if value > 50]
    assert probes == sorted(probes) and len(probes) >= 2 and progress[-1] == 100
    assert thickness == pytest.approx(0.856, abs=0.005) and model is None
    assert abs(search["volume_fraction"] - 0.2) <= vgr_app.VOLUME_FRACTION_TOLERANCE
    status, lines = run_engine("solid", SAMPLES / "schwarz_p.lqx", "--volume-fraction", "0.2", "--json")
    assert status == 0
    expected = lines[0]["volume_fraction_search"]
    assert list(search) == list(expected)
    for key in search:
        if key != "elapsed_seconds":
            assert search[key] == pytest.approx(expected[key]), key
    assert info["volume_mm3"] == pytest.approx(lines[0]["info"]["volume_mm3"])

    target = tmp_path / "p.3mf"
    written = vgr_app.write_3mf(target, [("schwarz_p", solid)])
    assert written["byte_count"] == target.stat().st_size > 0
    assert written["object_count"] == 1 and written["triangle_count"] == solid.faces.shape[0]
    read = vgr_app.read_3mf(target)
    assert read["millimetres"] is True and read["build_item_count"] == 1
    (part,) = read["objects"]
    assert part["name"] == "schwarz_p" and part["type"] == "model" and part["manifold_and_oriented"] is True
    assert part["mesh"].faces.shape == solid.faces.shape

    for target_fraction in (0.0, 1.5, 0.9):
        with pytest.raises(ValueError):
            vgr_app.find_thickness_for_volume_fraction(schwarz_p.s_mesh, schwarz_p.ocs, target_fraction)
    with pytest.raises(vgr_v2.Interrupted):
        vgr_app.find_thickness_for_volume_fraction(schwarz_p.s_mesh, schwarz_p.ocs, 0.2, cancelled=lambda: True)


def test_3mf_refusals_leave_no_file(tmp_path):
    target = tmp_path / "bad.3mf"
    empty = vgr_v2.TriangleMesh(np.zeros((0, 3)), np.zeros((0, 3), dtype=np.int64))
    for objects in ([], [("empty", empty)]):
        with pytest.raises(ValueError):
            vgr_app.write_3mf(target, objects)
    mesh, _ = grid_sheet(lambda x, y: 0.0, 2)
    with pytest.raises(ValueError):
        vgr_app.write_3mf(target, [("sheet", mesh, "lattice")])
    assert list(tmp_path.iterdir()) == []
    with pytest.raises(RuntimeError):
        vgr_app.read_3mf(target)
