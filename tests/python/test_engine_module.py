"""The engine module against the engine tool, and its Python conventions."""
import gc
import threading

import numpy as np
import pytest

import vgr_v2
from conftest import run_engine

SMALL_SAMPLES = ["schwarz_p.lqx", "schwarz_d.lqx", "gyroid.lqx", "oblique_gyroid.lqx", "two_structures.lqx",
                 "petrie_coxeter.lqx"]


@pytest.mark.parametrize("name", SMALL_SAMPLES)
def test_reading_matches_engine_tool(samples, name):
    status, lines = run_engine("info", samples / name)
    assert status == 0
    expected = lines[0]
    parser = vgr_v2.Parser(str(samples / name))
    assert parser.path == expected["path"]
    assert len(parser.surfaces) == len(expected["surfaces"])
    for surface, record in zip(parser.surfaces, expected["surfaces"]):
        assert surface.name == record["name"]
        assert surface.rings == record["rings"]
        assert surface.ring_types == record["ring_types"]
        assert surface.ring_sizes == record["ring_sizes"]
        assert surface.bound_sizes == record["bound_sizes"]
        assert surface.bound_degrees == record["bound_degrees"]
        assert surface.ocs.tolist() == record["ocs"]
        assert surface.fractional_vertices.shape == (record["fractional_vertices"], 3)
        assert surface.facets.shape == (record["facets"], 3)
        # Same keys in the same order, same values.
        assert list(surface.topology_info.items()) == list(record["topology_info"].items())
        cell = vgr_v2.PeriodicMesh.from_surface(surface).to_cell_mesh()
        assert [cell.vertex_count(), cell.face_count()] == list(record["centered_cell"].values())
        source = vgr_v2.centered_source_mesh(surface)
        assert [source.vertex_count(), source.face_count()] == list(record["centered_source"].values())
        assert source.point_data["absolute_mean_curvature"].shape == (source.vertex_count(),)
    assert str(parser) == "".join(f"{s.name} {s.rings}\n" for s in parser.surfaces)


PARSE_ERRORS = [
    ("data.lqx", "1 2 3\n", "Строка 1: данные находятся перед заголовком '3D surface'."),
    ("empty.lqx", "# nothing\n\n", "В файле не найдено ни одной поверхности '3D surface'."),
    ("angles.lqx", "3D surface x: 1 ring\n10 10 10\n90 90 180\nRING 3\n0 0 0\n0.1 0 0\n0 0.1 0\n",
     "Углы ячейки должны лежать строго между 0 и 180 градусами."),
    ("ring.lqx", "3D surface x: 1 ring\n10 10 10\n90 90 90\nRING 2\n0 0 0\n0.1 0 0\n",
     "Строка 4: кольцо должно иметь не менее трёх вершин."),
]


@pytest.mark.parametrize("file_name,text,message", PARSE_ERRORS)
def test_parse_error_is_a_value_error_with_the_engine_message(tmp_path, file_name, text, message):
    path = tmp_path / file_name
    path.write_text(text, encoding="utf-8")
    with pytest.raises(vgr_v2.LQXParseError) as raised:
        vgr_v2.Parser(str(path))
    assert isinstance(raised.value, ValueError)
    assert str(raised.value) == message
    status, lines = run_engine("info", path)
    assert status == 1 and lines[0]["error"] == message and lines[0]["kind"] == "LQXParseError"


def test_failure_kinds(tmp_path, samples):
    missing = tmp_path / "missing.lqx"
    with pytest.raises(FileNotFoundError, match="LQX-файл не найден"):
        vgr_v2.Parser(str(missing))
    with pytest.raises(vgr_v2.LQXParseError, match="Длины векторов ячейки должны быть положительными."):
        vgr_v2.cell_matrix_from_parameters([10, 0, 10], [90, 90, 90])
    assert not issubclass(vgr_v2.Interrupted, (ValueError, RuntimeError))
    (tmp_path / "plain").write_text("")
    with pytest.raises(RuntimeError):
        vgr_v2.write_binary_stl(vgr_v2.TriangleMesh(np.zeros((3, 3)), [[0, 1, 2]]), str(tmp_path / "plain" / "x.stl"))
    # Faces must refer to existing vertices: the engine does not check them.
    with pytest.raises(ValueError, match="outside"):
        vgr_v2.TriangleMesh(np.zeros((3, 3)), [[0, 1, 3]])
    periodic = vgr_v2.PeriodicMesh.from_surface(vgr_v2.Parser(str(samples / "petrie_coxeter.lqx")).surfaces[0])
    with pytest.raises(IndexError):
        periodic.refine([periodic.face_count()])


def test_smoothing_matches_engine_tool_with_monotone_progress(samples):
    parser = vgr_v2.Parser(str(samples / "schwarz_p.lqx"))
    surface = parser.surfaces[0]
    values = []
    s_mesh = surface.smooth(values.append)
    assert values and values[-1] == 100
    assert all(a <= b for a, b in zip(values, values[1:])) and all(0 <= v <= 100 for v in values)
    # The list holds the parser's own surfaces.
    assert parser.surfaces[0].is_smoothed()

    status, lines = run_engine("smooth", samples / "schwarz_p.lqx", "--json")
    assert status == 0
    record = lines[0]
    assert list(surface.smoothing_info.items()) == list(record["smoothing_info"].items())
    assert (s_mesh.vertex_count(), s_mesh.face_count()) == (record["s_mesh"]["vertices"], record["s_mesh"]["faces"])
    report = vgr_v2.format_smoothing_report(surface.smoothing_info, 1.5)
    assert report.startswith("Сглаживание VGR V2 завершено.") and "\nВремя: 1.500 с\n" in report
    # The report reads the record back from the dict.
    assert vgr_v2.format_smoothing_report(record["smoothing_info"]) == vgr_v2.format_smoothing_report(
        surface.smoothing_info)


def test_progress_object_with_emit_and_stopping(samples):
    surface = vgr_v2.Parser(str(samples / "petrie_coxeter.lqx")).surfaces[0]

    class Signal:
        def __init__(self):
            self.values = []

        def emit(self, value):
            self.values.append(value)

    signal = Signal()
    surface.smooth(signal)
    assert signal.values[-1] == 100

    fresh = vgr_v2.Parser(str(samples / "petrie_coxeter.lqx")).surfaces[0]
    with pytest.raises(vgr_v2.Interrupted):
        fresh.smooth(cancelled=lambda: True)
    assert not fresh.is_smoothed() and fresh.s_mesh is None and fresh.smoothing_info is None

    def failing(value):
        raise KeyError("from the callback")

    with pytest.raises(KeyError, match="from the callback"):
        fresh.smooth(failing)
    assert not fresh.is_smoothed()


def test_gil_is_released_while_smoothing(samples):
    """Another thread runs between the progress calls of a smoothing."""
    surface = vgr_v2.Parser(str(samples / "schwarz_p.lqx")).surfaces[0]
    ticks = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks[0] += 1

    seen = []
    counter = threading.Thread(target=count)
    counter.start()
    try:
        surface.smooth(lambda value: seen.append(ticks[0]))
    finally:
        stop.set()
        counter.join()
    assert seen[-1] - seen[0] > 1000


def test_mesh_arrays_are_views_that_outlive_their_owner():
    vertices = np.array([[0.0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]])
    faces = np.array([[0, 2, 1], [0, 1, 3], [0, 3, 2], [1, 2, 3]])
    mesh = vgr_v2.TriangleMesh(vertices, faces, {"value": np.arange(4.0)})
    view = mesh.vertices
    assert view.dtype == np.float64 and mesh.faces.dtype == np.int64 and mesh.faces.shape == (4, 3)
    # No copy per access, and no writes into the engine's memory.
    assert np.shares_memory(view, mesh.vertices)
    assert not view.flags.writeable
    with pytest.raises(ValueError):
        view[0, 0] = 5.0
    # The constructor copies: later changes of the inputs do not reach the mesh.
    vertices[0, 0] = 9.0
    assert mesh.vertices[0, 0] == 0.0
    del mesh
    gc.collect()
    np.testing.assert_array_equal(view[1], [1.0, 0.0, 0.0])
    with pytest.raises(ValueError, match="point_data"):
        vgr_v2.TriangleMesh(vertices, faces, {"value": np.arange(3.0)})


def test_tps_views_and_copies(samples):
    surface = vgr_v2.Parser(str(samples / "petrie_coxeter.lqx")).surfaces[0]
    vertices = surface.vertices
    assert np.shares_memory(vertices, surface.vertices) and not vertices.flags.writeable
    np.testing.assert_allclose(vertices, surface.fractional_vertices @ surface.ocs)
    first = surface.smooth_no_pce()
    copy = surface.s_mesh
    # s_mesh is replaced by every smoothing, so it is handed out as a copy.
    assert not np.shares_memory(copy.vertices, surface.s_mesh.vertices)
    np.testing.assert_array_equal(copy.vertices, first.vertices)
    a, b, c = surface.true_coords()
    np.testing.assert_array_equal(np.vstack([a, b, c]), surface.ocs)
    cell = surface.create_cell()
    assert cell.face_count() == 12


def test_periodic_mesh_round_trip_and_refinement(samples):
    surface = vgr_v2.Parser(str(samples / "schwarz_p.lqx")).surfaces[0]
    periodic = vgr_v2.PeriodicMesh.from_surface(surface)
    faces_before = periodic.faces
    topology = periodic.topology()
    assert topology.edge_descriptors.shape[1] == 5 and topology.face_edge_ids.shape == (periodic.face_count(), 3)
    result = periodic.refine([0, 1])
    assert result.marked_faces == 2 and result.split_edges > 0
    assert periodic.face_count() > faces_before.shape[0]
    # The array read before the refinement is a copy, still whole.
    assert faces_before.shape == (surface.periodic_facets.shape[0], 3)
    cell_mesh = periodic.to_cell_mesh()
    frac = cell_mesh.vertices @ np.linalg.inv(surface.ocs)
    assert frac.min() >= -0.5 - 1e-9 and frac.max() <= 0.5 + 1e-9
    again = vgr_v2.PeriodicMesh.from_mesh(periodic.to_uncut_mesh(), surface.ocs)
    assert again.face_count() == periodic.face_count()
    built = vgr_v2.PeriodicMesh(periodic.master_vertices, periodic.faces, periodic.face_shifts, periodic.cell_matrix)
    np.testing.assert_array_equal(built.triangles(), periodic.triangles())


def test_curvature_functions(samples):
    surface = vgr_v2.Parser(str(samples / "gyroid.lqx")).surfaces[0]
    mesh = vgr_v2.PeriodicMesh.from_surface(surface).to_cell_mesh()
    mean, rms = vgr_v2.curvature_metrics(mesh, surface.ocs)
    assert 0 < mean <= rms
    assert vgr_v2.mean_absolute_curvature(mesh, surface.ocs) == mean
    field = vgr_v2.absolute_mean_curvature_field(mesh, surface.ocs)
    assert field.shape == (mesh.vertex_count(),) and (field >= 0).all()
    # A stored field of the right length is returned as it is.
    marked = vgr_v2.TriangleMesh(mesh.vertices, mesh.faces, {"absolute_mean_curvature": np.full(mesh.vertex_count(), 2.0)})
    assert (vgr_v2.absolute_mean_curvature_field(marked, surface.ocs) == 2.0).all()


def test_thread_count_setting_keeps_the_result(samples):
    path = str(samples / "gyroid.lqx")
    default = vgr_v2.Parser(path).surfaces[0]
    default.smooth_no_pce()
    vgr_v2.set_thread_count(1)
    try:
        assert vgr_v2.thread_count() == 1
        single = vgr_v2.Parser(path).surfaces[0]
        single.smooth_no_pce()
    finally:
        vgr_v2.set_thread_count(0)
    assert single.smoothing_info == default.smoothing_info
    np.testing.assert_array_equal(single.s_mesh.vertices, default.s_mesh.vertices)
    with pytest.raises(ValueError):
        vgr_v2.set_thread_count(-1)


def test_minimal_surface_refinement_matches_engine_tool_and_leaves_the_smoothing(samples):
    path = samples / "schwarz_p.lqx"
    surface = vgr_v2.Parser(str(path)).surfaces[0]
    with pytest.raises(ValueError):
        vgr_v2.refine_minimal_surface(surface)
    surface.smooth()
    info = surface.smoothing_info
    values = []
    record, mesh, periodic = vgr_v2.refine_minimal_surface(surface, progress_callback=values.append)
    assert surface.smoothing_info == info
    assert values[0] == 0 and values[-1] == 100 and values == sorted(values)
    assert record["area_after"] < record["area_before"]
    assert record["output_faces"] == mesh.faces.shape[0] and record["working_faces"] == periodic.face_count()

    status, lines = run_engine("smooth", path, "--minimal", "--json")
    assert status == 0
    tool = lines[0]["minimal_surface"]
    for key in ("iterations", "area_before", "area_after", "max_absolute_curvature_after", "stop_reason"):
        assert tool[key] == record[key]
    assert "Остановка:" in vgr_v2.format_minimal_surface_report(record)

    with pytest.raises(vgr_v2.Interrupted):
        vgr_v2.refine_minimal_surface(periodic, target_faces=0, cancelled=lambda: True)

    # The volume options reach the refinement: a requested change is made,
    # a free volume moves to a balance of its own.
    cell_volume = abs(np.linalg.det(periodic.cell_matrix))
    shifted, _, _ = vgr_v2.refine_minimal_surface(periodic, target_faces=0, max_iterations=2,
                                                  volume_change=0.01 * cell_volume)
    assert shifted["volume_difference"] == pytest.approx(0.01 * cell_volume, rel=1e-3)
    freed, _, _ = vgr_v2.refine_minimal_surface(periodic, target_faces=0, max_iterations=2, free_volume=True,
                                                volume_change=0.01 * cell_volume, tangential_sweeps=False)
    assert abs(freed["volume_difference"]) < 0.005 * cell_volume
    with pytest.raises(ValueError):
        vgr_v2.refine_minimal_surface(periodic, adaptive_faces=-1)
