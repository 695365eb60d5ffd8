"""Bootstrap of the IDE's Python environment, as the shell runs it before starting the engine.

The environment is built from Debian's own interpreter with its system packages (FastAPI and uvicorn come
from there; no package index is reachable), so the shell can then start the engine with the environment's
interpreter whatever `python3` comes first on PATH.

Knobs (environment):
    VASKEL_DOR_IDE_VENV_DIR            the environment folder (set by the shell)
    PY_CORE_SUBSTITUTE_BASE_PYTHON     interpreter to build the environment from (default /usr/bin/python3)
    PY_CORE_SUBSTITUTE_BOOTSTRAP_EXIT  end with this status without doing anything (failure tests)
"""

import os
import shutil
import subprocess
import sys

# Looked up without importing them, which would cost a second at every start.
REQUIRED_MODULES = (
    "import importlib.util as u, sys; "
    "sys.exit(0 if u.find_spec('fastapi') and u.find_spec('uvicorn') else 1)"
)


def ide_venv_dir():
    folder = os.environ.get("VASKEL_DOR_IDE_VENV_DIR")
    if folder:
        return folder
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, "com.tavrendo.vaskel-dor", "ide-venv")


def ide_python_executable():
    return os.path.join(ide_venv_dir(), "bin", "python")


def _base_python():
    chosen = os.environ.get("PY_CORE_SUBSTITUTE_BASE_PYTHON")
    if chosen:
        return chosen
    return "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def _usable(python):
    if not os.path.exists(python):
        return False
    probe = subprocess.run([python, "-c", REQUIRED_MODULES], stdin=subprocess.DEVNULL, capture_output=True)
    return probe.returncode == 0


def bootstrap_venv_if_needed():
    python = ide_python_executable()
    if _usable(python):
        print(f"ide-venv up to date: {ide_venv_dir()}", flush=True)
        return
    folder = ide_venv_dir()
    if os.path.isdir(folder):
        for entry in os.listdir(folder):
            path = os.path.join(folder, entry)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
    base = _base_python()
    print(f"creating ide-venv {folder} from {base}", flush=True)
    subprocess.run(
        [base, "-m", "venv", "--system-site-packages", "--without-pip", folder],
        stdin=subprocess.DEVNULL,
        check=True,
    )
    if not _usable(python):
        raise SystemExit(f"ide-venv at {folder} lacks fastapi/uvicorn (base interpreter {base})")


def main():
    forced = os.environ.get("PY_CORE_SUBSTITUTE_BOOTSTRAP_EXIT")
    if forced:
        return int(forced)
    bootstrap_venv_if_needed()
    print(ide_python_executable())
    return 0


if __name__ == "__main__":
    sys.exit(main())
