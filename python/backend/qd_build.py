"""Build backend of the package: setuptools, and a wheel of its own without it.

setuptools (66, as Debian 12 ships it) needs the separate ``wheel`` package to
build a wheel, which a new virtual environment does not have and which no
package index may be asked for here. The package is pure Python, so where
``wheel`` is missing this backend writes the wheel itself: the modules of
src/qdprojectdb, the metadata of pyproject.toml and the RECORD of hashes.
"""

import base64
import hashlib
import os
import re
import zipfile

from setuptools import build_meta as _setuptools

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_PACKAGE = "qdprojectdb"

try:
    import wheel  # noqa: F401  (setuptools builds the wheel with it)
except ImportError:
    _HAVE_WHEEL = False
else:
    _HAVE_WHEEL = True


def _project_field(text, name):
    found = re.search(r'^%s\s*=\s*"([^"]*)"' % re.escape(name), text, re.MULTILINE)
    return found.group(1) if found else ""


def _metadata():
    with open(os.path.join(_ROOT, "pyproject.toml"), encoding="utf-8") as f:
        text = f.read()
    with open(os.path.join(_ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    version = _project_field(text, "version")
    lines = [
        "Metadata-Version: 2.1",
        "Name: " + _project_field(text, "name"),
        "Version: " + version,
        "Summary: " + _project_field(text, "description"),
        "Requires-Python: " + _project_field(text, "requires-python"),
        "Description-Content-Type: text/markdown",
        "",
        readme,
    ]
    return version, "\n".join(lines)


def _dist_info_files():
    version, metadata = _metadata()
    dist_info = "%s-%s.dist-info" % (_PACKAGE, version)
    wheel_text = (
        "Wheel-Version: 1.0\nGenerator: qd_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"
    )
    return version, dist_info, {"METADATA": metadata, "WHEEL": wheel_text}


def _package_files():
    source = os.path.join(_ROOT, "src", _PACKAGE)
    for name in sorted(os.listdir(source)):
        if name.endswith(".py") or name == "py.typed":
            with open(os.path.join(source, name), "rb") as f:
                yield "%s/%s" % (_PACKAGE, name), f.read()


def _write_wheel(wheel_directory, files):
    version, dist_info, info = _dist_info_files()
    entries = list(files) + [
        ("%s/%s" % (dist_info, name), text.encode("utf-8")) for name, text in info.items()
    ]
    record = []
    for name, data in entries:
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
        record.append("%s,sha256=%s,%d" % (name, digest.decode("ascii"), len(data)))
    record.append("%s/RECORD,," % dist_info)
    entries.append(("%s/RECORD" % dist_info, ("\n".join(record) + "\n").encode("utf-8")))
    wheel_name = "%s-%s-py3-none-any.whl" % (_PACKAGE, version)
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w",
                         zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            archive.writestr(name, data)
    return wheel_name


def get_requires_for_build_sdist(config_settings=None):
    return _setuptools.get_requires_for_build_sdist(config_settings)


def build_sdist(sdist_directory, config_settings=None):
    return _setuptools.build_sdist(sdist_directory, config_settings)


if _HAVE_WHEEL:
    get_requires_for_build_wheel = _setuptools.get_requires_for_build_wheel
    prepare_metadata_for_build_wheel = _setuptools.prepare_metadata_for_build_wheel
    build_wheel = _setuptools.build_wheel
    get_requires_for_build_editable = _setuptools.get_requires_for_build_editable
    prepare_metadata_for_build_editable = _setuptools.prepare_metadata_for_build_editable
    build_editable = _setuptools.build_editable
else:

    def get_requires_for_build_wheel(config_settings=None):
        return []

    def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
        return _write_wheel(wheel_directory, _package_files())

    def get_requires_for_build_editable(config_settings=None):
        return []

    def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
        # An editable install is a path file that puts src/ on sys.path.
        path_file = (_PACKAGE + ".pth", (os.path.join(_ROOT, "src") + "\n").encode("utf-8"))
        return _write_wheel(wheel_directory, [path_file])
