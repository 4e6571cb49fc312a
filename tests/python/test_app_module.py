"""The generator module: solids from Python, their records and failures."""
import re
import struct
from pathlib import Path

import numpy as np
import pytest

import vgr_v2

vgr_app = pytest.importorskip("vgr_app")
from conftest import run_engine

README = Path(__file__).resolve().parents[2] / "README.md"


@pytest.fixture(scope="module")
def smoothed(request):
    from conftest import SAMPLES
    surface = vgr_v2.Parser(str(SAMPLES / "schwarz_p.lqx")).surfaces[0]
    surface.smooth_no_pce()
    return surface


def read_binary_stl(path):
    data = Path(path).read_bytes()
    (count,) = struct.unpack_from("<I", data, 80)
    assert len(data) == 84 + 50 * count
    records = np.frombuffer(data, dtype=np.dtype([("normal", "<f4", 3), ("corners", "<f4", (3, 3)),
                                                  ("attribute", "<u2")]), offset=84)
    corners = records["corners"].reshape(-1, 3)
    vertices, faces = np.unique(corners, axis=0, return_inverse=True)
    return vertices, faces.reshape(-1, 3)


def directed_edges_pair_up(faces):
    """Every edge used by two faces, in opposite directions."""
    directed = np.concatenate([faces[:, [0, 1]], faces[:, [1, 2]], faces[:, [2, 0]]])
    pairs, counts = np.unique(np.sort(directed, axis=1), axis=0, return_counts=True)
    unique_directed = np.unique(directed, axis=0)
    return bool((counts == 2).all()) and len(unique_directed) == len(directed)


def test_solid_written_from_python_reads_back_watertight(smoothed, tmp_path):
    progress = []
    solid, info = vgr_app.generate_mesh_solidification(smoothed.s_mesh, 0.5, smoothed.ocs,
                                                       progress_callback=progress.append)
    assert progress[-1] == 100 and progress == sorted(progress)
    assert list(info)[:3] == ["method_key", "method", "thickness_mm"] and info["watertight"] is True
    assert solid.faces.shape == (info["triangle_count"], 3)
    path = tmp_path / "solid.stl"
    vgr_v2.write_binary_stl(solid, str(path))
    _, faces = read_binary_stl(path)
    assert len(faces) == info["triangle_count"]
    assert directed_edges_pair_up(faces)
    components = vgr_app.split_solid_components(solid)
    assert len(components) == info["component_count"]


def mesh_area(mesh):
    corners = mesh.vertices[mesh.faces]
    return 0.5 * np.linalg.norm(np.cross(corners[:, 1] - corners[:, 0], corners[:, 2] - corners[:, 0]), axis=1).sum()


def test_print_metrics_reach_python_records(smoothed):
    """Volume fraction and specific surface per window, and the area of one cell of the surface."""
    cell_volume = abs(np.linalg.det(smoothed.ocs))
    solid, info = vgr_app.generate_mesh_solidification(smoothed.s_mesh, 0.5, smoothed.ocs)
    assert list(info)[-2:] == ["volume_fraction", "specific_surface_mm_inv"]
    assert info["volume_fraction"] == pytest.approx(info["volume_mm3"] / cell_volume, rel=1e-12)
    assert info["specific_surface_mm_inv"] == pytest.approx(mesh_area(solid) / cell_volume, rel=1e-9)
    assert 0 < info["volume_fraction"] < 1
    assert smoothed.smoothing_info["surface_area_per_cell_mm2"] == pytest.approx(mesh_area(smoothed.s_mesh),
                                                                                 rel=1e-9)


def test_solid_record_matches_engine_tool(smoothed, samples):
    _, info = vgr_app.generate_mesh_solidification(smoothed.s_mesh, 0.5, smoothed.ocs)
    status, lines = run_engine("solid", samples / "schwarz_p.lqx", "--thickness", "0.5", "--json")
    assert status == 0
    expected = lines[0]["info"]
    # The tool's job adds facts about its mid-surface after the generator's keys.
    assert list(expected)[:len(info)] == list(info)
    for key in info:
        if key != "elapsed_seconds":
            assert info[key] == pytest.approx(expected[key]), key


def test_faceted_solid_matches_engine_tool(samples):
    surface = vgr_v2.Parser(str(samples / "petrie_coxeter.lqx")).surfaces[0]
    mid = surface.smooth_no_pce()
    progress = []
    solid, info = vgr_app.generate_faceted_solid(mid, 2.0, surface.ocs, progress_callback=progress.append)
    assert progress[-1] == 100 and progress == sorted(progress)
    assert solid.faces.shape == (info["triangle_count"], 3) and directed_edges_pair_up(solid.faces)
    status, lines = run_engine("solid", samples / "petrie_coxeter.lqx", "--thickness", "2", "--method", "faceted",
                               "--json")
    assert status == 0
    assert list(lines[0]["info"])[:len(info)] == list(info)



CUBE_VERTICES = np.array([[x, y, z] for x in (0.0, 1.0) for y in (0.0, 1.0) for z in (0.0, 1.0)])
CUBE_FACES = np.array([[0, 1, 3], [0, 3, 2], [4, 6, 7], [4, 7, 5], [0, 4, 5], [0, 5, 1],
                       [2, 3, 7], [2, 7, 6], [0, 2, 6], [0, 6, 4], [1, 5, 7], [1, 7, 3]])


def test_step_export_verified_and_atomic(tmp_path):
    cube = vgr_v2.TriangleMesh(CUBE_VERTICES, CUBE_FACES)
    target = tmp_path / "solid.step"
    target.write_text("old")
    record = vgr_app.export_solid_step(cube, str(target))
    assert record == {"source_triangles": 12, "step_triangles": 12, "solid_count": 1, "verified_solid_count": 1,
                      "brep_valid": True}
    assert list(record) == ["source_triangles", "step_triangles", "solid_count", "verified_solid_count", "brep_valid"]
    assert vgr_app.step_solid_volumes(str(target)) == [pytest.approx(1.0)]
    # A mesh that is not closed is refused; the old file stays and no temporary is left.
    with pytest.raises(RuntimeError):
        vgr_app.export_solid_step(vgr_v2.TriangleMesh(CUBE_VERTICES, CUBE_FACES[1:]), str(target))
    assert vgr_app.step_solid_volumes(str(target)) == [pytest.approx(1.0)]
    assert [p.name for p in tmp_path.iterdir()] == ["solid.step"]


def test_generator_failures(smoothed):
    for generate in (vgr_app.generate_mesh_solidification, vgr_app.generate_faceted_solid):
        with pytest.raises(ValueError):
            generate(smoothed.s_mesh, -1.0, smoothed.ocs)
    with pytest.raises(vgr_v2.Interrupted):
        vgr_app.generate_faceted_solid(smoothed.s_mesh, 0.5, smoothed.ocs, cancelled=lambda: True)
    # The engine module's classes, raised from the other module.
    with pytest.raises(vgr_v2.Interrupted):
        vgr_app.maximum_safe_thickness(smoothed.s_mesh, smoothed.ocs, cancelled=lambda: True)
    with pytest.raises(ValueError, match="1,500,000|triangles"):
        vgr_app.check_mid_surface_size(vgr_app.MAX_MID_SURFACE_TRIANGLES, 2)


def test_readme_example_runs(samples, tmp_path, capsys):
    code = re.search(r"```python\n(.*?)```", README.read_text(encoding="utf-8"), re.S).group(1)
    code = code.replace('"samples/', f'"{samples}/').replace('"schwarz_p_solid.stl"', f'"{tmp_path}/solid.stl"')
    exec(compile(code, "README example", "exec"), {})
    output = capsys.readouterr().out
    assert "Сглаживание VGR V2 завершено." in output and "watertight: True" in output
    assert (tmp_path / "solid.stl").stat().st_size > 84


# The engine tool's report keys that the fitted model gives directly.
FORMULA_FIGURES = ["quality", "maximum_order", "harmonic_count", "coefficient_count", "sample_count",
                   "offset_distance_mm", "rms_error_mm", "maximum_error_mm", "relative_rms_error",
                   "relative_maximum_error", "median_normal_alignment", "quality_level", "quality_label"]


@pytest.fixture(scope="module")
def gyroid_formula():
    from conftest import SAMPLES
    surface = vgr_v2.Parser(str(SAMPLES / "gyroid.lqx")).surfaces[0]
    mesh = surface.smooth()
    progress = []
    model = vgr_app.fit_periodic_fourier(mesh, surface.ocs, vgr_app.FourierFormulaSettings(),
                                         source_name="gyroid.lqx", surface_name=surface.name,
                                         progress_callback=progress.append)
    return surface, mesh, model, progress


def test_formula_fit_matches_engine_tool(gyroid_formula, samples):
    surface, _, model, progress = gyroid_formula
    assert progress == [5, 18, 38, 72, 100]
    status, lines = run_engine("formula", samples / "gyroid.lqx", "--json")
    assert status == 0
    expected = lines[0]
    assert (model.surface_name, model.source_name) == (expected["name"], expected["source"])
    for key in FORMULA_FIGURES:
        assert getattr(model, key) == pytest.approx(expected[key]), key
    n = model.harmonic_count
    assert model.wave_vectors.shape == (n, 3) and model.cosine_coefficients.shape == (n,)
    assert model.coefficient_count == 1 + 2 * n
    np.testing.assert_array_equal(model.cell_matrix, surface.ocs)
    # A fit's result cannot be changed from Python.
    with pytest.raises(AttributeError):
        model.rms_error_mm = 0.0
    with pytest.raises(ValueError):
        model.cosine_coefficients[0] = 1.0
    assert vgr_app.formula_error_text(model).startswith("RMS ")


def test_exported_wolfram_file_equals_text(gyroid_formula, tmp_path):
    _, mesh, model, _ = gyroid_formula
    for reference in (None, mesh):
        target = tmp_path / "sub" / "gyroid.wl"
        size = vgr_app.export_wolfram_language(model, target, reference)
        text = vgr_app.wolfram_language_text(model, reference)
        assert target.read_bytes() == text.encode("utf-8") and size == len(text.encode("utf-8"))
    assert len(vgr_app.wolfram_language_text(model, mesh)) > len(vgr_app.wolfram_language_text(model))
    assert [p.name for p in (tmp_path / "sub").iterdir()] == ["gyroid.wl"]


def test_formula_settings_and_failures(gyroid_formula):
    surface, mesh, _, _ = gyroid_formula
    settings = vgr_app.FourierFormulaSettings(quality="compact", include_reference_mesh=True)
    assert settings == vgr_app.FourierFormulaSettings("compact", True) != vgr_app.FourierFormulaSettings()
    assert [p["key"] for p in vgr_app.QUALITY_PROFILES] == ["compact", "balanced", "detailed"]
    with pytest.raises(vgr_v2.Interrupted):
        vgr_app.fit_periodic_fourier(mesh, surface.ocs, settings, cancelled=lambda: True)
    with pytest.raises(ValueError):
        vgr_app.fit_periodic_fourier(vgr_v2.TriangleMesh(CUBE_VERTICES[:3], CUBE_FACES[:1]), surface.ocs)
