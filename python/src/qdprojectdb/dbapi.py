"""The tables of database files through the Python DB-API 2.0 (PEP 249).

    from qdprojectdb import dbapi

    with dbapi.connect("/srv/plc/P1/ProjectDB.mdb") as connection:
        cursor = connection.cursor()
        cursor.execute("SELECT Name, Size FROM Parts WHERE Size > ?", (10,))
        for row in cursor:
            print(row["Name"], row[1])

A connection reads a SQLite or Jet file (:class:`qdprojectdb.Database`) and
never changes it: ``commit()`` and ``rollback()`` have nothing to do. One made
with ``connect(path, writable=True)`` also runs INSERT, UPDATE and DELETE
statements (``rowcount`` is the rows each changed); the first of them begins a
transaction that ``commit()`` puts into the file and ``rollback()``, or
closing the connection, drops. Queries
are SELECT, WITH or VALUES statements, or a table's name alone; their
parameters are ``?`` (``paramstyle`` "qmark"; SQLite's ``?NNN`` and ``:name``
forms also count in order), bound by the library as values. Rows are
:class:`qdprojectdb.Row` objects: tuples that also take a field's name, with
``as_dict()``. ``pandas.read_sql_query(sql, connection)`` reads into a data
frame (pandas warns that it has tested SQLAlchemy and sqlite3 connections
only).

The exception classes are the package's: :class:`Error` is
``qdprojectdb.Error`` and :class:`DatabaseError` ``qdprojectdb.DatabaseError``,
so a failure carries its ``code``, ``name`` and ``cause`` whichever way it is
caught. A connection may be shared by threads (``threadsafety`` 2): the calls
of a connection and its cursors run one at a time.
"""

from __future__ import annotations

import datetime
import time
from typing import Any, Iterator, List, Optional, Sequence, Tuple

from ._library import TextArg
from .database import Database, Field, Row, Rows
from .errors import (
    CODES,
    DatabaseError,
    DataError,
    Error,
    IntegrityError,
    InterfaceError,
    InternalError,
    NotSupportedError,
    OperationalError,
    ProgrammingError,
)

apilevel = "2.0"
threadsafety = 2
paramstyle = "qmark"


class Warning(Exception):  # noqa: A001 (the name the DB-API gives it)
    """Never raised: the DB-API's class of warnings."""


__all__ = [
    "BINARY", "Binary", "Connection", "Cursor", "DATETIME", "DataError", "DatabaseError",
    "Date", "DateFromTicks", "Error", "IntegrityError", "InterfaceError", "InternalError",
    "NUMBER", "NotSupportedError", "OperationalError", "ProgrammingError", "ROWID", "STRING",
    "Time", "TimeFromTicks", "Timestamp", "TimestampFromTicks", "Warning", "apilevel",
    "connect", "paramstyle", "threadsafety",
]

# The DB-API's constructors of values.
Date = datetime.date
Time = datetime.time
Timestamp = datetime.datetime
Binary = bytes


def DateFromTicks(ticks: float) -> datetime.date:  # noqa: N802
    return Date(*time.localtime(ticks)[:3])


def TimeFromTicks(ticks: float) -> datetime.time:  # noqa: N802
    return Time(*time.localtime(ticks)[3:6])


def TimestampFromTicks(ticks: float) -> datetime.datetime:  # noqa: N802
    return Timestamp(*time.localtime(ticks)[:6])


class _TypeGroup(frozenset):
    """A DB-API type object: equal to each DAO type code of its group, so
    that ``description[i][1] == NUMBER`` tells a numeric field."""

    def __eq__(self, other: object) -> bool:
        if isinstance(other, int):
            return other in self
        return frozenset.__eq__(self, other)

    def __ne__(self, other: object) -> bool:
        return not self.__eq__(other)

    __hash__ = frozenset.__hash__


STRING = _TypeGroup({10, 12})                              # Text, Memo
BINARY = _TypeGroup({9, 11, 15})                           # Binary, LongBinary, GUID
NUMBER = _TypeGroup({1, 2, 3, 4, 5, 6, 7, 16, 20})         # Boolean ... BigInt, Decimal
DATETIME = _TypeGroup({8})                                 # Date
ROWID = _TypeGroup()                                       # no field is one


def _refused(error_class: type, name: str, cause: str) -> Error:
    return error_class(CODES[name], cause)


def connect(path: TextArg, password: Optional[TextArg] = None,
            writable: bool = False) -> "Connection":
    """Opens the database file at ``path`` to read it (with ``writable``, to
    change it too); ``password`` is the database password of a Jet file that
    has one. Raises OperationalError when the file cannot be opened."""
    return Connection(Database.open(path, password, writable))


# The first words of the statements a writable connection runs as changes.
_CHANGES = ("INSERT", "UPDATE", "DELETE", "REPLACE")


def _is_change(sql: TextArg) -> bool:
    text = sql.decode("latin-1") if isinstance(sql, (bytes, bytearray)) else str(sql)
    words = text.split(None, 1)
    return bool(words) and words[0].upper() in _CHANGES


class Connection:
    """A database file opened to read it, as the DB-API's connection. Use
    it as a context manager (it closes on leaving the block) or call
    :meth:`close`."""

    # The exception classes as attributes of the connection (an optional
    # extension of the DB-API that some callers use).
    Warning = Warning
    Error = Error
    InterfaceError = InterfaceError
    DatabaseError = DatabaseError
    DataError = DataError
    OperationalError = OperationalError
    IntegrityError = IntegrityError
    InternalError = InternalError
    ProgrammingError = ProgrammingError
    NotSupportedError = NotSupportedError

    def __init__(self, database: Database) -> None:
        """Use :func:`connect`."""
        self._database = database
        self._in_transaction = False

    @property
    def database(self) -> Database:
        """The :class:`qdprojectdb.Database` read through this connection."""
        return self._database

    @property
    def closed(self) -> bool:
        return self._database.closed

    def close(self) -> None:
        """Closes the file and every cursor's rows, dropping changes not
        committed; closing again does nothing."""
        self._in_transaction = False
        self._database.close()

    def commit(self) -> None:
        """Puts the changes since the last commit into the file (nothing to
        do on a read-only connection)."""
        self._check_open()
        if self._in_transaction:
            self._in_transaction = False
            self._database.commit()

    def rollback(self) -> None:
        """Drops the changes since the last commit (nothing to do on a
        read-only connection)."""
        self._check_open()
        if self._in_transaction:
            self._in_transaction = False
            self._database.rollback()

    def _change(self, sql: TextArg, parameters: Sequence[Any]) -> int:
        """Runs a change inside the connection's transaction, begun by the first."""
        if not self._in_transaction:
            self._database.begin()
            self._in_transaction = True
        return self._database.execute(sql, parameters)

    def cursor(self) -> "Cursor":
        self._check_open()
        return Cursor(self)

    def execute(self, sql: TextArg, parameters: Sequence[Any] = ()) -> "Cursor":
        """A new cursor with the rows of sql (as sqlite3's shortcut)."""
        return self.cursor().execute(sql, parameters)

    def _check_open(self) -> None:
        if self._database.closed:
            raise _refused(ProgrammingError, "DBERR_DB_NOT_OPEN", "the connection is closed")

    def __enter__(self) -> "Connection":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        return "<qdprojectdb.dbapi.Connection %r %s>" % (
            self._database.path, "closed" if self.closed else "open")


class Cursor:
    """The rows of one query at a time, read as they are fetched."""

    #: Rows that fetchmany() takes when it is given no size.
    arraysize = 1

    def __init__(self, connection: Connection) -> None:
        """Use :meth:`Connection.cursor`."""
        self._connection = connection
        self._rows: Optional[Rows] = None
        self._fields: Optional[List[Field]] = None
        self._fetched = 0
        self._closed = False
        self.rowcount = -1
        self.lastrowid = None

    @property
    def connection(self) -> Connection:
        return self._connection

    @property
    def description(self) -> Optional[Tuple[Tuple[Any, ...], ...]]:
        """Per field of the last query: (name, type_code, display_size,
        internal_size, precision, scale, null_ok), the type code being the
        DAO one (compare it with STRING, BINARY, NUMBER, DATETIME) and the
        internal size the field's size; None before a query."""
        if self._fields is None:
            return None
        return tuple((field.name, field.type, None, field.size or None, None, None, None)
                     for field in self._fields)

    def execute(self, sql: TextArg, parameters: Sequence[Any] = ()) -> "Cursor":
        """Runs a query (SELECT, WITH or VALUES, or a table's name) with the
        values of its ``?`` parameters; its rows are fetched afterwards.
        ``rowcount`` is -1 until they have all been fetched, then their
        number. On a writable connection an INSERT, UPDATE or DELETE
        statement changes rows instead, and ``rowcount`` is how many.
        Returns the cursor."""
        self._check_open()
        self._end_rows()
        if self._connection.database.writable and _is_change(sql):
            try:
                changed = self._connection._change(sql, parameters)
            except (TypeError, ValueError) as error:
                raise _refused(ProgrammingError, "DBERR_WRITE", str(error)) from None
            self._fields, self.rowcount = None, changed
            return self
        try:
            rows = self._connection.database.rows(sql, parameters)
        except (TypeError, ValueError) as error:
            raise _refused(ProgrammingError, "DBERR_DB_RECORDSET_OPEN", str(error)) from None
        self._rows, self._fields, self._fetched, self.rowcount = rows, rows.fields(), 0, -1
        return self

    def executemany(self, sql: TextArg, seq_of_parameters: Sequence[Sequence[Any]]) -> None:
        """Runs a change once for each set of values, ``rowcount`` the rows
        they changed together; refused on a read-only connection."""
        if not self._connection.database.writable:
            raise _refused(NotSupportedError, "DBERR_DB_RECORDSET_OPEN",
                           "executemany runs statements that change the database, which is "
                           "only read here")
        if not _is_change(sql):
            raise _refused(ProgrammingError, "DBERR_DB_RECORDSET_OPEN",
                           "executemany runs INSERT, UPDATE or DELETE statements")
        total = 0
        for parameters in seq_of_parameters:
            self.execute(sql, parameters)
            total += self.rowcount
        self.rowcount = total

    def fetchone(self) -> Optional[Row]:
        """The next row, or None after the last."""
        rows = self._current_rows()
        if rows is None:
            return None
        row = next(rows, None)
        if row is None:
            self.rowcount = self._fetched
            self._rows = None
        else:
            self._fetched += 1
        return row

    def fetchmany(self, size: Optional[int] = None) -> List[Row]:
        """The next rows, ``size`` of them (arraysize by default) or fewer at
        the end."""
        count = self.arraysize if size is None else size
        fetched = []
        while len(fetched) < count:
            row = self.fetchone()
            if row is None:
                break
            fetched.append(row)
        return fetched

    def fetchall(self) -> List[Row]:
        """Every row not fetched yet."""
        fetched = []
        while True:
            row = self.fetchone()
            if row is None:
                return fetched
            fetched.append(row)

    def __iter__(self) -> Iterator[Row]:
        return iter(self.fetchone, None)

    def setinputsizes(self, sizes: Any) -> None:
        """Does nothing, as the DB-API allows."""

    def setoutputsize(self, size: Any, column: Optional[int] = None) -> None:
        """Does nothing, as the DB-API allows."""

    def close(self) -> None:
        """Ends the rows of the cursor; a closed cursor refuses every call."""
        self._end_rows()
        self._closed = True

    def __enter__(self) -> "Cursor":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def _current_rows(self) -> Optional[Rows]:
        self._check_open()
        if self._fields is None:
            raise _refused(ProgrammingError, "DBERR_DB_NO_RECORDSET", "no query was executed")
        return self._rows

    def _check_open(self) -> None:
        if self._closed:
            raise _refused(ProgrammingError, "DBERR_DB_NOT_OPEN", "the cursor is closed")
        self._connection._check_open()

    def _end_rows(self) -> None:
        rows, self._rows = self._rows, None
        if rows is not None:
            rows.close()
