"""The result codes of the library and the exceptions that carry them.

Every failure of a call raises :class:`Error` or one of its subclasses. The
subclass is chosen by the result code, in groups that scripts catch:

========================  ==================================================
class                     result codes
========================  ==================================================
:class:`NotFound`         ``DBERR_FILE_OPEN``, ``DBERR_FILE_NOT_FOUND``,
                          ``DBERR_NOT_FOUND``: a project, data file, folder
                          or destination that is not there (and a project
                          or tool project object that is already closed)
:class:`AlreadyExists`    ``DBERR_ALREADY_EXISTS``: the destination of a
                          copy exists
:class:`BadName`          ``DBERR_BAD_DATA_PATH``, ``DBERR_NAME_TOO_LONG``,
                          ``DBERR_BAD_FILE_NAME``, ``DBERR_PATH_TOO_LONG``,
                          ``DBERR_BAD_PROJECT_KIND``, ``DBERR_BAD_DATA_TYPE``,
                          ``DBERR_BAD_SUB_TYPE``, ``SIL_TOO_LONG``,
                          ``SIL_TOO_MANY_TOKENS``: a name, data path, kind,
                          type or sub-type that the call does not accept
:class:`DiskFull`         ``DBERR_DISK_FULL``
:class:`DatabaseError`    every ``DBERR_DB_...`` code, and any other failure
                          of :class:`~qdprojectdb.Database` and its rows
                          (``DBERR_FILE_READ`` for a damaged file, for one),
                          as one of the DB-API's subclasses where it is one:
                          :class:`ProgrammingError` (``DBERR_DB_RECORDSET_OPEN``,
                          ``DBERR_DB_NOT_OPEN``), :class:`OperationalError`
                          (``DBERR_DB_OPEN``, ``DBERR_DB_ENGINE``,
                          ``DBERR_DB_WORKSPACE``, ``DBERR_FILE_READ``,
                          ``DBERR_NO_MEMORY``, ``DBERR_DB_NOT_READY``),
                          :class:`InternalError` (``DBERR_BUFFER_SIZE``)
:class:`Error` itself     the rest: ``DBERR_NO_MEMORY``, ``DBERR_FILE_CREATE``,
                          ``DBERR_BUFFER_SIZE``, ``DBERR_FILE_TOO_SHORT``,
                          ``DBERR_REMOVE``, ``DBERR_ALREADY_OPEN`` (also: an
                          object in use by another thread), ``DBERR_FILE_READ``,
                          ``DBERR_WRITE``, ``DBERR_FOLDER_CREATE``,
                          ``DBERR_COPY`` and the others
========================  ==================================================
"""

from __future__ import annotations

from typing import Dict, Tuple, Type

#: Every result code of the library by its name: the values that
#: ``qdprojectdb.h`` defines, for scripts to compare with and for the groups
#: below. The names and meanings of messages are the library's own
#: (``QDResultName``).
CODES: Dict[str, int] = {
    "DBERR_NONE": 0x00000000,
    "SIL_TOO_LONG": 1,
    "SIL_TOO_MANY_TOKENS": 2,
    "DBERR_NO_MEMORY": 0x03000002,
    "DBERR_FILE_CREATE": 0x03010001,
    "DBERR_FILE_OPEN": 0x03010002,
    "DBERR_BUFFER_SIZE": 0x03010003,
    "DBERR_BAD_DATA_PATH": 0x03010004,
    "DBERR_NAME_TOO_LONG": 0x03010005,
    "DBERR_FILE_NOT_FOUND": 0x03010006,
    "DBERR_FILE_TOO_SHORT": 0x03010007,
    "DBERR_ALREADY_EXISTS": 0x03010008,
    "DBERR_NOT_FOUND": 0x03010009,
    "DBERR_REMOVE": 0x0301000A,
    "DBERR_ALREADY_OPEN": 0x0301000B,
    "DBERR_BAD_FILE_NAME": 0x0301000C,
    "DBERR_FILE_READ": 0x0301000D,
    "DBERR_WRITE": 0x0301000E,
    "DBERR_FILE_SEEK": 0x0301000F,
    "DBERR_FILE_CLOSE": 0x03010010,
    "DBERR_FOLDER_CREATE": 0x03010011,
    "DBERR_COPY": 0x03010012,
    "DBERR_PATH_TOO_LONG": 0x03010013,
    "DBERR_BAD_PROJECT_KIND": 0x03010014,
    "DBERR_BAD_DATA_TYPE": 0x03010015,
    "DBERR_BAD_SUB_TYPE": 0x03010016,
    "DBERR_DISK_FULL": 0x03010017,
    "DBERR_DB_NOT_READY": 0x03FF0001,
    "DBERR_DB_ALREADY_OPEN": 0x03FF0002,
    "DBERR_DB_WORKSPACE": 0x03FF0003,
    "DBERR_DB_OPEN": 0x03FF0004,
    "DBERR_DB_NO_RECORDSET": 0x03FF0005,
    "DBERR_DB_CLOSE": 0x03FF0006,
    "DBERR_DB_RECORDSET_CLOSE": 0x03FF0007,
    "DBERR_DB_NOT_OPEN": 0x03FF0008,
    "DBERR_DB_RECORDSET_OPEN": 0x03FF0009,
    "DBERR_DB_ENGINE": 0x03FF0112,
}

_NAMES: Dict[int, str] = {code: name for name, code in CODES.items()}


def _described(code: int) -> Tuple[str, str]:
    """The code's name and meaning as the library gives them; without the
    library, the name of CODES and no meaning."""
    from ._library import result_name  # that module needs this one loaded first

    try:
        found = result_name(code)
    except OSError:  # the library cannot be loaded
        found = (_NAMES[code], "") if code in _NAMES else None
    return found or ("0x%08x" % (code & 0xFFFFFFFF), "")


def code_name(code: int) -> str:
    """The name of a result code ("DBERR_FILE_OPEN"), or its hexadecimal value."""
    return _described(code)[0]


def code_text(code: int) -> str:
    """What a result code means, in a few English words, or empty text for
    a code that the library does not know."""
    return _described(code)[1]


class Error(Exception):
    """A call of the library failed.

    Attributes:
        code: the library's result code (an ``int``).
        name: the code's name, such as ``"DBERR_FILE_OPEN"``.
        text: what the code means, in a few words (``"the drive has not room
            for the data"``), or empty text for a code unknown to the library.
        cause: why, as the library tells it (the path and the system's
            reason), or empty text when it tells nothing beyond the code.
    """

    def __init__(self, code: int, cause: str = "") -> None:
        self.code: int = code
        name, text = _described(code)
        self.name: str = name
        self.text: str = text
        self.cause: str = cause
        super().__init__(self.__str__())

    def __reduce__(self) -> tuple:
        return (self.__class__, (self.code, self.cause))

    def __str__(self) -> str:
        text = "%s (0x%08x)" % (self.name, self.code & 0xFFFFFFFF)
        return "%s: %s" % (text, self.cause) if self.cause else text


class NotFound(Error):
    """What the call needs is not there: a project, a data file, a folder."""


class AlreadyExists(Error):
    """The destination of a copy already exists."""


class BadName(Error):
    """A name, data path, tool, type or sub-type that the call does not accept."""


class DiskFull(Error):
    """The drive has not enough free space for the write."""


class DatabaseError(Error):
    """A database file or one of its tables cannot be opened or read."""


# The finer classes of database failures that the DB-API (PEP 249) names;
# qdprojectdb.dbapi offers them under those names, and Database raises them.


class InterfaceError(Error):
    """The package was used wrongly (DB-API InterfaceError)."""


class OperationalError(DatabaseError):
    """The file cannot be opened or read, the engine cannot start, a query
    ran into a bound or out of memory (DB-API OperationalError)."""


class ProgrammingError(DatabaseError):
    """Bad SQL, a missing table or field, parameters that do not fit the
    query, a statement that would change the database, a closed database
    (DB-API ProgrammingError)."""


class InternalError(DatabaseError):
    """The library refused a call of this package (DB-API InternalError)."""


class DataError(DatabaseError):
    """A value that cannot be handed over (DB-API DataError)."""


class IntegrityError(DatabaseError):
    """Never raised: nothing here changes a database (DB-API IntegrityError)."""


class NotSupportedError(DatabaseError):
    """What a database opened to read does not do (DB-API NotSupportedError)."""


_GROUPS: Dict[int, Type[Error]] = {}
for _class, _names in (
    (NotFound, ("DBERR_FILE_OPEN", "DBERR_FILE_NOT_FOUND", "DBERR_NOT_FOUND")),
    (AlreadyExists, ("DBERR_ALREADY_EXISTS",)),
    (
        BadName,
        (
            "DBERR_BAD_DATA_PATH",
            "DBERR_NAME_TOO_LONG",
            "DBERR_BAD_FILE_NAME",
            "DBERR_PATH_TOO_LONG",
            "DBERR_BAD_PROJECT_KIND",
            "DBERR_BAD_DATA_TYPE",
            "DBERR_BAD_SUB_TYPE",
            "SIL_TOO_LONG",
            "SIL_TOO_MANY_TOKENS",
        ),
    ),
    (DiskFull, ("DBERR_DISK_FULL",)),
):
    for _name in _names:
        _GROUPS[CODES[_name]] = _class


_DATABASE_GROUPS: Dict[int, Type[DatabaseError]] = {}
for _class, _names in (
    (ProgrammingError, ("DBERR_DB_RECORDSET_OPEN", "DBERR_DB_NOT_OPEN")),
    (OperationalError, ("DBERR_DB_OPEN", "DBERR_DB_ENGINE", "DBERR_DB_WORKSPACE",
                        "DBERR_FILE_READ", "DBERR_NO_MEMORY", "DBERR_DB_NOT_READY")),
    (InternalError, ("DBERR_BUFFER_SIZE",)),
):
    for _name in _names:
        _DATABASE_GROUPS[CODES[_name]] = _class


def error_for(code: int, cause: str = "", database: bool = False) -> Error:
    """The exception for a result code; ``database`` is set for failures of
    the database calls, which are :class:`DatabaseError` (or one of its DB-API
    subclasses) unless their code belongs to another group."""
    group = _GROUPS.get(code)
    if group is None and (database or (code >> 16) == 0x03FF):
        group = _DATABASE_GROUPS.get(code, DatabaseError)
    return (group or Error)(code, cause)
