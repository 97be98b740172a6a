"""qdprojectdb: the projects of the engineering package, from Python.

Pure Python over the C interface of the shared library (``libqdprojectdb``),
which is found through the environment variable ``QDPROJECTDB_LIBRARY``,
beside this package, or on the system's library path.

- :class:`Project`: create, open and delete projects; read, write, list,
  count, copy and delete their data items.
- :class:`ToolProject`: the projects of the tools Maple, Birch and Cedar.
- :class:`Database`: the tables of SQLite and Jet database files, read-only,
  as :class:`Row` objects (tuples that also take a field's name), queries
  with ``?`` parameters; :func:`set_query_limits` sets the bounds of their
  queries. :mod:`qdprojectdb.dbapi` offers them through the DB-API 2.0.
- :class:`Error` and its subclasses: every failure, with the library's
  result code, its name and meaning (from the library) and its cause.

Text crosses as ``str`` in the locale's encoding (``bytes`` are accepted as
they are); data items and comments are ``bytes``.
"""

from .database import (
    DATE_EPOCH,
    FIELD_TYPES,
    Database,
    Field,
    QueryLimits,
    Row,
    Rows,
    query_limits,
    set_query_limits,
)
from .errors import (
    CODES,
    AlreadyExists,
    BadName,
    DatabaseError,
    DataError,
    DiskFull,
    Error,
    IntegrityError,
    InterfaceError,
    InternalError,
    NotFound,
    NotSupportedError,
    OperationalError,
    ProgrammingError,
    code_name,
    code_text,
)
from .project import TOOL_KINDS, FileInfo, Project, ToolProject

__version__ = "1.0.0"

__all__ = [
    "AlreadyExists",
    "BadName",
    "CODES",
    "DATE_EPOCH",
    "Database",
    "DataError",
    "DatabaseError",
    "DiskFull",
    "Error",
    "FIELD_TYPES",
    "Field",
    "FileInfo",
    "IntegrityError",
    "InterfaceError",
    "InternalError",
    "NotFound",
    "NotSupportedError",
    "OperationalError",
    "Project",
    "ProgrammingError",
    "QueryLimits",
    "Row",
    "Rows",
    "TOOL_KINDS",
    "ToolProject",
    "code_name",
    "code_text",
    "query_limits",
    "set_query_limits",
]
