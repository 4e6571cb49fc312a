"""Shared fixtures: the sample directory and the engine tool, given by CTest."""
import json
import os
import subprocess
from pathlib import Path

import pytest

SAMPLES = Path(os.environ.get("VGR_SAMPLES_DIR", Path(__file__).resolve().parents[2] / "samples"))


def engine_tool():
    tool = os.environ.get("VGR_ENGINE_TOOL")
    if not tool or not Path(tool).exists():
        pytest.skip("the engine tool is not built (VGR_ENGINE_TOOL)")
    return tool


def run_engine(*arguments):
    """The engine tool's JSON lines for one command, and its exit status."""
    completed = subprocess.run([engine_tool(), *map(str, arguments)], capture_output=True, text=True, check=False)
    lines = [json.loads(line) for line in completed.stdout.splitlines() if line.strip()]
    return completed.returncode, lines


@pytest.fixture
def samples():
    return SAMPLES
