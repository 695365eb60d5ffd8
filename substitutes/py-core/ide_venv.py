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
import sys

# Where the environment notes what it was built from and where its packages were found; a later start that
# finds all of that unchanged needs no interpreter to tell it so.
READY_FILE = ".substitute-ready"

# Run once in a new environment: where its interpreter finds the packages (looked up without importing them).
REQUIRED_MODULES = (
    "import importlib.util as u\n"
    "for m in ('fastapi', 'uvicorn'):\n"
    "    s = u.find_spec(m)\n"
    "    print(s.origin if s and s.origin else '')"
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


def _identity(path):
    """What a file is, as far as a rebuild cares: its resolved path, size and modification time."""
    try:
        real = os.path.realpath(path)
        info = os.stat(real)
    except OSError:
        return None
    return f"{real}\t{info.st_size}\t{info.st_mtime_ns}"


def _ready_lines(base, modules):
    """The record of a usable environment: the interpreters it was built from and runs, then the packages'
    files; one a line."""
    lines = [_identity(base), _identity(ide_python_executable())]
    return None if None in lines else lines + list(modules)


def _still_ready(base):
    try:
        with open(os.path.join(ide_venv_dir(), READY_FILE), encoding="utf-8") as f:
            noted = f.read().split("\n")
    except OSError:
        return False
    modules = noted[2:]
    return (
        len(modules) > 0
        and noted == _ready_lines(base, modules)
        and all(origin and os.path.exists(origin) for origin in modules)
    )


def _probe(python):
    """The files of the packages as the interpreter finds them, or nothing when it lacks one of them."""
    import subprocess

    if not os.path.exists(python):
        return None
    run = subprocess.run([python, "-c", REQUIRED_MODULES], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    modules = run.stdout.splitlines()
    return modules if run.returncode == 0 and modules and all(modules) else None


def _note_ready(base, modules):
    lines = _ready_lines(base, modules)
    if lines is None:
        return
    path = os.path.join(ide_venv_dir(), READY_FILE)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    os.replace(path + ".tmp", path)


def bootstrap_venv_if_needed():
    base = _base_python()
    if _still_ready(base):
        print(f"ide-venv up to date: {ide_venv_dir()}", flush=True)
        return
    python = ide_python_executable()
    modules = _probe(python)
    if modules:
        _note_ready(base, modules)
        print(f"ide-venv up to date: {ide_venv_dir()}", flush=True)
        return
    import shutil
    import subprocess

    folder = ide_venv_dir()
    if os.path.isdir(folder):
        for entry in os.listdir(folder):
            path = os.path.join(folder, entry)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
    print(f"creating ide-venv {folder} from {base}", flush=True)
    subprocess.run(
        [base, "-m", "venv", "--system-site-packages", "--without-pip", folder],
        stdin=subprocess.DEVNULL,
        check=True,
    )
    modules = _probe(python)
    if not modules:
        raise SystemExit(f"ide-venv at {folder} lacks fastapi/uvicorn (base interpreter {base})")
    _note_ready(base, modules)


def main():
    forced = os.environ.get("PY_CORE_SUBSTITUTE_BOOTSTRAP_EXIT")
    if forced:
        return int(forced)
    bootstrap_venv_if_needed()
    print(ide_python_executable())
    return 0


if __name__ == "__main__":
    sys.exit(main())
