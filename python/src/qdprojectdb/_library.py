"""Loading the shared library, the prototypes of its C calls, and the
conversions of text and results that every module shares."""

from __future__ import annotations

import ctypes
import ctypes.util
import locale
import os
import sys
import threading
from pathlib import Path
from typing import Optional, Tuple, TypeVar, Union

from .errors import CODES, Error, error_for

TextArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

if sys.platform == "win32":
    _FILE_NAMES = ("qdprojectdb.dll", "libqdprojectdb.dll")
else:
    _FILE_NAMES = ("libqdprojectdb.so.1", "libqdprojectdb.so")

_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None

int32 = ctypes.c_int32
P_int32 = ctypes.POINTER(ctypes.c_int32)
void_p = ctypes.c_void_p
char_p = ctypes.c_char_p


class STFILEINFO(ctypes.Structure):
    """One listed file: the packed 57-byte record of the C interface."""

    _pack_ = 1
    _fields_ = [
        ("fileType", ctypes.c_uint16),
        ("fileName", ctypes.c_char * 13),
        ("subType", ctypes.c_uint8),
        ("fileTime", ctypes.c_uint16),
        ("fileDate", ctypes.c_uint16),
        ("fileSize", ctypes.c_int32),
        ("comment", ctypes.c_char * 33),
    ]


class STGROVEDATA(ctypes.Structure):
    """One file of a tool project's data item: its size and buffer."""

    _fields_ = [("size", ctypes.c_int32), ("data", ctypes.c_void_p)]


class STTABLEVALUE(ctypes.Structure):
    """One value of a row: its kind, bytes, integer and real parts."""

    _fields_ = [
        ("kind", ctypes.c_int32),
        ("size", ctypes.c_int32),
        ("integer", ctypes.c_int64),
        ("real", ctypes.c_double),
    ]


class QDFATSTAMP(ctypes.Structure):
    """The fields of a FAT stamp, as stored: year, month, day, hour, minute,
    second."""

    _fields_ = [
        ("year", ctypes.c_int32),
        ("month", ctypes.c_int32),
        ("day", ctypes.c_int32),
        ("hour", ctypes.c_int32),
        ("minute", ctypes.c_int32),
        ("second", ctypes.c_int32),
    ]


assert ctypes.sizeof(STFILEINFO) == 57
assert ctypes.sizeof(STTABLEVALUE) == 24

# name: (result type, argument types)
_PROTOTYPES = {
    "ObjectNew": (void_p, []),
    "ObjectDelete": (None, [void_p]),
    "DBProjectCreate": (int32, [void_p, char_p, char_p]),
    "DBProjectOpen": (int32, [void_p, char_p, char_p]),
    "DBProjectClose": (int32, [void_p]),
    "DBProjectCopy": (int32, [void_p, char_p, char_p, char_p, char_p, char_p, int32]),
    "DBProjectDelete": (int32, [void_p, char_p, char_p]),
    "DBDataDelete": (int32, [void_p, char_p]),
    "DBProjectRead": (int32, [void_p, char_p, P_int32, void_p]),
    "DBProjectWrite": (int32, [void_p, char_p, int32, void_p]),
    "QDProjectReadAt": (
        int32, [void_p, char_p, ctypes.c_uint64, void_p, P_int32, ctypes.POINTER(ctypes.c_uint64)]
    ),
    "QDProjectListRead": (
        int32,
        [void_p, char_p, ctypes.POINTER(STFILEINFO), ctypes.POINTER(ctypes.c_uint64), P_int32],
    ),
    "QDApplicationProjectListRead": (
        int32, [void_p, ctypes.POINTER(STFILEINFO), ctypes.POINTER(ctypes.c_uint64), P_int32]
    ),
    "DBApplicationProjectOpen": (int32, [void_p, char_p, char_p, int32]),
    "DBApplicationProjectClose": (int32, [void_p]),
    "DBApplicationProjectFileListRead": (int32, [void_p, P_int32, ctypes.POINTER(STFILEINFO)]),
    "DBApplicationProjectRead": (
        int32,
        [void_p, char_p, ctypes.c_uint16, ctypes.c_uint8, P_int32, ctypes.POINTER(STGROVEDATA)],
    ),
    "DBApplicationProjectWrite": (
        int32,
        [void_p, char_p, ctypes.c_uint16, ctypes.c_uint8, int32, ctypes.POINTER(STGROVEDATA)],
    ),
    "QDGetLastErrorText": (int32, [char_p, P_int32]),
    "QDResultName": (int32, [int32, int32, ctypes.POINTER(char_p), ctypes.POINTER(char_p)]),
    "QDTableDatabaseOpen": (int32, [char_p, char_p, ctypes.POINTER(void_p)]),
    "QDTableDatabaseClose": (int32, [void_p]),
    "QDTableCount": (int32, [void_p, P_int32]),
    "QDTableInfo": (int32, [void_p, int32, char_p, P_int32, P_int32]),
    "QDTableRowsOpen": (int32, [void_p, char_p, ctypes.POINTER(void_p)]),
    "QDTableRowsOpenWith": (
        int32,
        [void_p, char_p, ctypes.POINTER(STTABLEVALUE), ctypes.POINTER(void_p), int32,
         ctypes.POINTER(void_p)],
    ),
    "QDTableRowsClose": (int32, [void_p]),
    "QDTableDatabaseOpenWritable": (int32, [char_p, char_p, ctypes.POINTER(void_p)]),
    "QDTableExecute": (
        int32,
        [void_p, char_p, ctypes.POINTER(STTABLEVALUE), ctypes.POINTER(void_p), int32,
         ctypes.POINTER(ctypes.c_int64)],
    ),
    "QDTableBegin": (int32, [void_p]),
    "QDTableCommit": (int32, [void_p]),
    "QDTableRollback": (int32, [void_p]),
    "QDTableEngineCode": (int32, [void_p, P_int32]),
    "QDTableFieldCount": (int32, [void_p, P_int32]),
    "QDTableFieldInfo": (int32, [void_p, int32, char_p, P_int32, P_int32, P_int32]),
    "QDTableNext": (int32, [void_p, P_int32]),
    "QDTableValue": (int32, [void_p, int32, ctypes.POINTER(STTABLEVALUE)]),
    "QDTableValueBytes": (int32, [void_p, int32, void_p, P_int32]),
    "QDTableNextRows": (
        int32, [void_p, int32, ctypes.POINTER(STTABLEVALUE), void_p, P_int32, P_int32]),
    "QDSetQueryLimits": (int32, [ctypes.c_int64, int32, int32, ctypes.c_int64]),
    "QDGetQueryLimits": (
        int32,
        [ctypes.POINTER(ctypes.c_int64), P_int32, P_int32, ctypes.POINTER(ctypes.c_int64)],
    ),
    "QDLayoutFolder": (char_p, [int32]),
    "QDLayoutMarker": (char_p, [int32]),
    "QDLayoutKindCount": (int32, []),
    "QDLayoutKind": (int32, [int32, ctypes.POINTER(char_p), ctypes.POINTER(char_p),
                             ctypes.POINTER(char_p)]),
    "QDLayoutToolFolder": (char_p, [int32, int32]),
    "QDLayoutToolFolderOfType": (char_p, [int32, ctypes.c_uint16]),
    "QDFileTypeWord": (char_p, [ctypes.c_uint16, int32]),
    "QDFatStampFields": (None, [ctypes.c_uint16, ctypes.c_uint16, ctypes.POINTER(QDFATSTAMP)]),
}


_VARIABLE = "QDPROJECTDB_LIBRARY"


def _candidates() -> Tuple[list, list]:
    """The files to try in order, and the places they stand for (for the
    message when none loads)."""
    explicit = os.environ.get(_VARIABLE)
    if explicit:
        return [explicit], ["%s=%s" % (_VARIABLE, explicit)]
    here = Path(__file__).resolve().parent
    folders = [here]
    places = ["beside the package in %s" % here]
    try:  # written by cmake --install with QD_INSTALL_PYTHON: where the library went
        from ._location import LIBRARY_FOLDER
    except ImportError:
        pass
    else:
        folders.append((here / LIBRARY_FOLDER).resolve())
        places.append("the library folder of its installation, %s" % folders[-1])
    beside = [str(folder / name) for folder in folders for name in _FILE_NAMES
              if (folder / name).is_file()]
    found = ctypes.util.find_library("qdprojectdb")
    places.append("the system's library path (%s)" % ", ".join(_FILE_NAMES))
    return beside + ([found] if found else []) + list(_FILE_NAMES), places


def library() -> ctypes.CDLL:
    """The shared library with its prototypes set, loaded on first use.

    Looked for, in this order: the file that the environment variable
    ``QDPROJECTDB_LIBRARY`` names (and only that one when it is set), a
    library file beside this package, in the library folder of the
    installation that put the package there (``QD_INSTALL_PYTHON``), then
    the system's library path.
    Raises OSError when none can be loaded, naming the places looked and the
    variable.
    """
    global _library
    with _lock:
        if _library is not None:
            return _library
        candidates, places = _candidates()
        reasons = []
        for candidate in candidates:
            try:
                loaded = ctypes.CDLL(candidate)
            except OSError as error:
                reasons.append(str(error))
                continue
            for name, (result, arguments) in _PROTOTYPES.items():
                function = getattr(loaded, name)
                function.restype = result
                function.argtypes = arguments
            _library = loaded
            return loaded
        unique = list(dict.fromkeys(reasons))
        raise OSError("the qdprojectdb library cannot be loaded; looked at %s (%s); set %s to "
                      "the library's file (libqdprojectdb.so.1, qdprojectdb.dll)"
                      % ("; ".join(places), "; ".join(unique), _VARIABLE))


def encoding() -> str:
    """The encoding in which text crosses to and from the library: the locale's."""
    return locale.getpreferredencoding(False)


def to_c(text: TextArg, what: str) -> bytes:
    """Text for the library: str in the locale's encoding, bytes as they are.

    Raises TypeError for anything else and ValueError for text that holds a
    NUL (the library would see it cut short).
    """
    if isinstance(text, os.PathLike):
        text = os.fspath(text)
    if isinstance(text, str):
        data = text.encode(encoding(), "surrogateescape")
    elif isinstance(text, (bytes, bytearray)):
        data = bytes(text)
    else:
        raise TypeError("%s must be str or bytes, not %s" % (what, type(text).__name__))
    if b"\0" in data:
        raise ValueError("%s holds a NUL character" % what)
    return data


def from_c(data: bytes) -> str:
    """Text from the library, in the locale's encoding; bytes that do not
    decode are kept as surrogates, so the text goes back unchanged."""
    return data.decode(encoding(), "surrogateescape")


def check_int(value: int, what: str, low: int, high: int) -> int:
    """An integer argument within low..high; TypeError or ValueError otherwise."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be an int, not %s" % (what, type(value).__name__))
    if not low <= value <= high:
        raise ValueError("%s must lie in %d..%d" % (what, low, high))
    return value


INT32_MAX = 2**31 - 1


def last_error_text() -> str:
    """Why this thread's last failed call failed, as the library tells it."""
    lib = library()
    size = int32(0)
    if lib.QDGetLastErrorText(None, ctypes.byref(size)) != 0 or size.value <= 1:
        return ""
    buffer = ctypes.create_string_buffer(size.value)
    if lib.QDGetLastErrorText(buffer, ctypes.byref(size)) != 0:
        return ""
    return from_c(buffer.value)


QD_RESULTS_DATA = 0  # the codes of every call this package makes


def result_name(code: int) -> Optional[Tuple[str, str]]:
    """The library's name and meaning of a result code, or None when it has
    none; asking leaves the last failure's text as it is."""
    name, text = char_p(), char_p()
    if library().QDResultName(code, QD_RESULTS_DATA, ctypes.byref(name), ctypes.byref(text)) != 0:
        return None
    return (name.value or b"").decode("ascii"), (text.value or b"").decode("ascii")


def check(code: int, database: bool = False) -> None:
    """Raises the exception for a failed call's result code, with its cause."""
    if code != 0:
        raise error_for(code, last_error_text(), database)


def refuse(name: str, cause: str, database: bool = False) -> Error:
    """The exception for a refusal made here rather than by the library."""
    return error_for(CODES[name], cause, database)



_C = TypeVar("_C", bound="Closable")


class Closable:
    """What an object that owns a library handle does on leaving a ``with``
    block and when it is collected: it closes. Subclasses give close()."""

    def close(self) -> None:
        """Releases what the object holds; closing again does nothing."""
        raise NotImplementedError

    def __enter__(self: _C) -> _C:
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:  # a finaliser has no one to report to
            pass


class Handle:
    """A handle of the library owned by one Python object.

    Each use holds it for one call, and a closed handle is never handed to
    the library again. A second thread that wants it meanwhile waits its
    turn when the handle is made with ``wait`` (the calls of that object are
    serialised), and is refused otherwise.
    """

    def __init__(self, pointer: int, closed_code: str, closed_text: str, busy_code: str,
                 database: bool = False, wait: bool = False) -> None:
        self._pointer: Optional[int] = pointer
        # Re-entrant: a finaliser that closes rows may run inside a call.
        self._lock = threading.RLock() if wait else threading.Lock()
        self._wait = wait
        self._closed = (closed_code, closed_text)
        self._busy = busy_code
        self._database = database

    @property
    def closed(self) -> bool:
        """Whether the handle has been released."""
        return self._pointer is None

    def _hold(self, blocking: bool) -> None:
        if not self._lock.acquire(blocking=self._wait and blocking):
            raise refuse(self._busy, "in use by another thread", self._database)

    def acquire(self, blocking: bool = True) -> int:
        """Takes the handle for one call and returns it; pair with release().
        blocking False never waits (for finalisers)."""
        self._hold(blocking)
        if self._pointer is None:
            self._lock.release()
            raise refuse(self._closed[0], self._closed[1], self._database)
        return self._pointer

    def release(self) -> None:
        """Gives the handle back after a call."""
        self._lock.release()

    def __enter__(self) -> int:
        return self.acquire()

    def __exit__(self, *exc_info: object) -> None:
        self.release()

    def take(self, blocking: bool = True) -> Optional[int]:
        """Takes the handle for good (to free it): None when already released.
        Raises when another thread is using it and the handle does not wait
        (or blocking is False)."""
        self._hold(blocking)
        try:
            pointer, self._pointer = self._pointer, None
            return pointer
        finally:
            self._lock.release()
