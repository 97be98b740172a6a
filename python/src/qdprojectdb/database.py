"""Database files through the exported table calls: SQLite files and the Jet
files of existing projects, read, and opened with ``writable=True`` changed
by statements, alone or in transactions."""

from __future__ import annotations

import contextlib
import ctypes
import datetime
import decimal
import struct
import uuid
from dataclasses import dataclass
from typing import (TYPE_CHECKING, Any, Dict, Iterable, Iterator, List, Mapping, Optional,
                    Sequence, Tuple, Type, TypeVar)

from . import _library as native
from ._library import TextArg
from .errors import (CODES, DatabaseError, IntegrityError, NotSupportedError, OperationalError,
                     ProgrammingError)

if TYPE_CHECKING:
    from .schema import TableSchema

# Kinds of STTABLEVALUE.kind.
_NULL, _BOOLEAN, _INTEGER, _CURRENCY, _DOUBLE, _DATE, _TEXT, _BINARY, _GUID, _DECIMAL = range(10)

#: Day 0 of the date values: dates count days (and fractions) from it.
DATE_EPOCH = datetime.datetime(1899, 12, 30)

#: The DAO type codes of :attr:`Field.type` by name.
FIELD_TYPES = {
    1: "Boolean", 2: "Byte", 3: "Integer", 4: "Long", 5: "Currency", 6: "Single",
    7: "Double", 8: "Date", 9: "Binary", 10: "Text", 11: "LongBinary", 12: "Memo",
    15: "GUID", 16: "BigInt", 20: "Decimal",
}

_TEN_THOUSAND = decimal.Decimal(10000)
_CURRENCY_PLACES = decimal.Decimal("0.0001")
_EXACT = decimal.Context(prec=60)  # wider than every value the engine holds


@dataclass(frozen=True)
class Field:
    """One field of a table or query.

    Attributes:
        name: the field's name.
        type: its DAO type code (1 Boolean, 4 Long, 10 Text, ...; see FIELD_TYPES).
        size: bytes of fixed types, characters of Text, 0 for long types.
    """

    name: str
    type: int
    size: int

    @property
    def type_name(self) -> str:
        """The type's name ("Long"), or its code as text for one not known here."""
        return FIELD_TYPES.get(self.type, str(self.type))


def date_value(days: float) -> datetime.datetime:
    """A date value (days since 1899-12-30, the time of day as the fraction's
    absolute value, as the engine keeps dates) as a datetime, to the
    microsecond. Raises DatabaseError for a value outside years 1..9999."""
    whole = int(days)  # towards zero: -1.25 is the day before, at 06:00
    seconds_of_day = abs(days - whole) * 86400.0
    try:
        return (DATE_EPOCH + datetime.timedelta(days=whole)
                + datetime.timedelta(microseconds=round(seconds_of_day * 1e6)))
    except (OverflowError, ValueError):
        raise native.refuse("DBERR_FILE_READ", "a date outside the years 1 to 9999: %r" % days,
                            database=True) from None


def date_days(moment: datetime.date) -> float:
    """A date (midnight) or datetime as a date value: days since 1899-12-30,
    the time of day as the fraction's absolute value (the reverse of
    date_value). Raises ValueError for a datetime with a time zone."""
    if not isinstance(moment, datetime.datetime):
        moment = datetime.datetime(moment.year, moment.month, moment.day)
    if moment.tzinfo is not None:
        raise ValueError("a date with a time zone: give it as local time, without tzinfo")
    delta = moment - DATE_EPOCH
    fraction = (delta.seconds + delta.microseconds / 1e6) / 86400.0
    return delta.days + fraction if delta.days >= 0 else delta.days - fraction


@dataclass(frozen=True)
class QueryLimits:
    """The bounds of every query and table read (QDSetQueryLimits); 0 is none.

    Attributes:
        steps: the engine's steps of one run of a query.
        milliseconds: the time one run spends in the engine.
        value_bytes: the longest text or binary value.
        heap_bytes: all the memory the engine may hold in the process.
    """

    steps: int
    milliseconds: int
    value_bytes: int
    heap_bytes: int


def query_limits() -> QueryLimits:
    """The bounds of queries in force."""
    steps, milliseconds = ctypes.c_int64(0), native.int32(0)
    value_bytes, heap_bytes = native.int32(0), ctypes.c_int64(0)
    native.library().QDGetQueryLimits(ctypes.byref(steps), ctypes.byref(milliseconds),
                                      ctypes.byref(value_bytes), ctypes.byref(heap_bytes))
    return QueryLimits(steps.value, milliseconds.value, value_bytes.value, heap_bytes.value)


def set_query_limits(steps: Optional[int] = None, milliseconds: Optional[int] = None,
                     value_bytes: Optional[int] = None,
                     heap_bytes: Optional[int] = None) -> QueryLimits:
    """Sets the bounds of queries given (the others stay), for the whole
    process and the databases opened from now on, and returns the bounds
    that were in force before. A query that reaches one raises DatabaseError
    naming the bound. Raises TypeError or ValueError for a bad value."""
    before = query_limits()
    int64_max = 2**63 - 1
    new = QueryLimits(
        before.steps if steps is None else native.check_int(steps, "steps", 0, int64_max),
        before.milliseconds if milliseconds is None
        else native.check_int(milliseconds, "milliseconds", 0, native.INT32_MAX),
        before.value_bytes if value_bytes is None
        else native.check_int(value_bytes, "value_bytes", 0, native.INT32_MAX),
        before.heap_bytes if heap_bytes is None
        else native.check_int(heap_bytes, "heap_bytes", 0, int64_max))
    native.library().QDSetQueryLimits(new.steps, new.milliseconds, new.value_bytes,
                                      new.heap_bytes)  # 0 for values within range
    return before


class Row(tuple):
    """One row: a tuple of its values in the order of the fields, which also
    takes a field's name as index (``row["Name"]``; exactly, else without
    regard to case, the first field of that name), like ``sqlite3.Row``.

    ``keys()`` gives the names, ``fields()`` the fields, ``as_dict()`` a dict
    of name to value (``dict(zip(row.keys(), row))`` is the same). A row
    compares, hashes and pickles as the plain tuple of its values.
    """

    __slots__ = ()
    _row_fields: Tuple[Field, ...] = ()
    _positions: Dict[str, int] = {}

    @classmethod
    def _of(cls, fields: Sequence[Field]) -> Type["Row"]:
        """The row class of one set of fields."""
        positions: Dict[str, int] = {}
        for index, field in enumerate(fields):
            positions.setdefault(field.name, index)
        for index, field in enumerate(fields):
            positions.setdefault(field.name.casefold(), index)
        return type("Row", (cls,), {"__slots__": (), "_row_fields": tuple(fields),
                                    "_positions": positions})

    def __getitem__(self, key: Any) -> Any:  # type: ignore[override]
        if isinstance(key, str):
            position = self._positions.get(key)
            if position is None:
                position = self._positions.get(key.casefold())
            if position is None:
                raise KeyError("no field named %r; the fields are %s"
                               % (key, ", ".join(self.keys()) or "none"))
            key = position
        return tuple.__getitem__(self, key)

    def keys(self) -> List[str]:
        """The names of the fields, in order."""
        return [field.name for field in self._row_fields]

    def fields(self) -> List[Field]:
        """The fields, in the order of the values."""
        return list(self._row_fields)

    def as_dict(self) -> Dict[str, Any]:
        """The values by field name (of fields with the same name, the first)."""
        values: Dict[str, Any] = {}
        for field, value in zip(self._row_fields, self):
            values.setdefault(field.name, value)
        return values

    def __reduce__(self) -> tuple:
        return (tuple, (tuple(self),))


_D = TypeVar("_D", bound="Database")


# The engine's codes of a refused change (QDTableEngineCode), and the DB-API
# class of each.
ENGINE_CONSTRAINT = 19
_ENGINE_ERRORS = {1: ProgrammingError, 5: OperationalError, 8: NotSupportedError,
                  19: IntegrityError, 21: ProgrammingError, 25: ProgrammingError}


class Database(native.Closable):
    """A database file opened to read its tables (nothing in it changes), or
    with ``writable=True`` to change its rows with :meth:`execute`.

    Use it as a context manager (or call :meth:`close`). Rows are read
    lazily by :meth:`rows`; closing the database ends its rows as well. A
    database may be shared by threads: its calls and those of its rows run
    one at a time, a second thread waiting for the first one's call to end.
    """

    def __init__(self, pointer: int, path: str, writable: bool = False) -> None:
        """Use :meth:`open`."""
        self._handle = native.Handle(pointer, "DBERR_DB_NOT_OPEN", "the database is closed",
                                     "DBERR_DB_NOT_READY", database=True, wait=True)
        self._path = path
        self._writable = writable

    @classmethod
    def open(cls: Type[_D], path: TextArg, password: Optional[TextArg] = None,
             writable: bool = False) -> _D:
        """Opens the database file at ``path``; ``password`` is the database
        password of a Jet file that has one. With ``writable`` its rows can
        be changed (a file that cannot be written still opens, and its
        changes are refused)."""
        path_c = native.to_c(path, "path")
        password_c = None if password is None else native.to_c(password, "password")
        pointer = ctypes.c_void_p()
        lib = native.library()
        opener = lib.QDTableDatabaseOpenWritable if writable else lib.QDTableDatabaseOpen
        native.check(opener(path_c, password_c, ctypes.byref(pointer)), database=True)
        return cls(pointer.value or 0, native.from_c(path_c), writable)

    @property
    def writable(self) -> bool:
        """Whether it was opened with ``writable=True``."""
        return self._writable

    def _check_change(self, pointer: int, code: int) -> None:
        """Raises for a failed change call, of the class its engine code
        calls for (IntegrityError for a unique key or a required field),
        with the code as ``engine_code``."""
        if code == 0:
            return
        error = native.error_for(code, native.last_error_text(), True)
        engine_code = native.int32(0)
        native.library().QDTableEngineCode(pointer, ctypes.byref(engine_code))
        error_class = _ENGINE_ERRORS.get(engine_code.value)
        if error_class is None and code == CODES["DBERR_WRITE"]:
            error_class = OperationalError
        if error_class is not None:
            error = error_class(code, error.cause)
        error.engine_code = engine_code.value
        raise error

    def execute(self, sql: TextArg, parameters: Optional[Sequence[Any]] = None) -> int:
        """Runs one INSERT, UPDATE or DELETE statement (on a SQLite file any
        statement), all or nothing, with the values of its ``?`` parameters
        (as :meth:`rows` takes them), and returns the rows it changed.
        Raises IntegrityError when a unique key or a required field refuses
        it, NotSupportedError for a read-only database or a statement the
        file does not take, ProgrammingError for bad SQL."""
        sql_c = native.to_c(sql, "sql")
        bound = _Parameters(parameters)
        changed = ctypes.c_int64(0)
        with self._handle as pointer:
            self._check_change(pointer, native.library().QDTableExecute(
                pointer, sql_c, bound.values, bound.bytes, bound.count, ctypes.byref(changed)))
        return changed.value

    def begin(self) -> None:
        """Begins a transaction (see :meth:`transaction`)."""
        with self._handle as pointer:
            self._check_change(pointer, native.library().QDTableBegin(pointer))

    def commit(self) -> None:
        """Puts the transaction's changes into the file; a commit that fails
        ends the transaction too, the file as before."""
        with self._handle as pointer:
            self._check_change(pointer, native.library().QDTableCommit(pointer))

    def rollback(self) -> None:
        """Drops the transaction's changes."""
        with self._handle as pointer:
            self._check_change(pointer, native.library().QDTableRollback(pointer))

    @contextlib.contextmanager
    def transaction(self) -> Iterator["Database"]:
        """A transaction for a ``with`` block: its statements go into the
        file together when the block ends, or not at all when it raises. A
        statement that fails inside it is undone alone. Other connections
        see the changes after the commit; on a Jet file, this one sees them
        at once."""
        self.begin()
        try:
            yield self
        except BaseException:
            self.rollback()
            raise
        self.commit()

    @property
    def path(self) -> str:
        """The path the file was opened with."""
        return self._path

    @property
    def closed(self) -> bool:
        """Whether :meth:`close` has run."""
        return self._handle.closed

    def close(self) -> None:
        """Closes the database and its rows; closing again does nothing."""
        pointer = self._handle.take()
        if pointer is not None:
            native.check(native.library().QDTableDatabaseClose(pointer), database=True)

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return "<qdprojectdb.Database %r %s>" % (self._path, state)

    def tables(self, system: bool = False) -> List[str]:
        """The names of the tables, in the order they were made: the user
        tables, and with ``system`` the engine's own too."""
        lib = native.library()
        names = []
        with self._handle as pointer:
            count = native.int32(0)
            native.check(lib.QDTableCount(pointer, ctypes.byref(count)), database=True)
            for index in range(count.value):
                size = native.int32(0)
                native.check(lib.QDTableInfo(pointer, index, None, ctypes.byref(size), None),
                             database=True)
                buffer = ctypes.create_string_buffer(max(size.value, 1))
                own = native.int32(0)
                native.check(lib.QDTableInfo(pointer, index, buffer, ctypes.byref(size),
                                             ctypes.byref(own)), database=True)
                if system or own.value == 0:
                    names.append(native.from_c(buffer.value))
        return names

    def schema(self, table: TextArg) -> "TableSchema":
        """The definition of a table: fields and indexes (see :mod:`.schema`)."""
        from .schema import table_schema
        return table_schema(self, table)

    def _open_rows(self, pointer: int, source: bytes, parameters: "_Parameters") -> int:
        rows = ctypes.c_void_p()
        lib = native.library()
        if parameters.count:
            code = lib.QDTableRowsOpenWith(pointer, source, parameters.values, parameters.bytes,
                                           parameters.count, ctypes.byref(rows))
        else:
            code = lib.QDTableRowsOpen(pointer, source, ctypes.byref(rows))
        native.check(code, database=True)
        return rows.value or 0

    @staticmethod
    def _fields_of(lib: ctypes.CDLL, rows: int) -> List[Field]:
        count = native.int32(0)
        native.check(lib.QDTableFieldCount(rows, ctypes.byref(count)), database=True)
        fields = []
        for index in range(count.value):
            size = native.int32(0)
            native.check(lib.QDTableFieldInfo(rows, index, None, ctypes.byref(size), None, None),
                         database=True)
            buffer = ctypes.create_string_buffer(max(size.value, 1))
            type_code = native.int32(0)
            field_size = native.int32(0)
            native.check(lib.QDTableFieldInfo(rows, index, buffer, ctypes.byref(size),
                                              ctypes.byref(type_code), ctypes.byref(field_size)),
                         database=True)
            fields.append(Field(native.from_c(buffer.value), type_code.value, field_size.value))
        return fields

    def fields(self, table_or_query: TextArg,
               parameters: Optional[Sequence[Any]] = None) -> List[Field]:
        """The fields of a table (or of the rows of an SQL query, with the
        values of its parameters), in order."""
        with self.rows(table_or_query, parameters) as rows:
            return rows.fields()

    def rows(self, table_or_query: TextArg,
             parameters: Optional[Sequence[Any]] = None, raw: bool = False) -> "Rows":
        """The rows of a table, or of an SQL query (text that begins with
        SELECT, WITH or VALUES), as an iterator of :class:`Row` objects (tuples
        that also take a field's name) read as they are asked for. Values:
        None, bool, int, decimal.Decimal (Currency and Decimal), float,
        datetime.datetime (Date), str (Text and Memo), bytes (Binary and
        LongBinary), uuid.UUID (GUID).

        ``parameters`` are the values of the query's parameters (``?``, or
        SQLite's ``?NNN`` and ``:name`` forms, in order), bound as values by
        the library, never put into the text: None, bool, int, float, str,
        bytes, decimal.Decimal, datetime.date or datetime.datetime (bound as
        days since 1899-12-30, as dates are kept), uuid.UUID. A table takes
        none.

        The table is opened at once (a missing table raises here); its rows
        stay open until the iterator is exhausted, closed (it is also a
        context manager) or collected, or the database closes.
        """
        source = native.to_c(table_or_query, "table_or_query")
        bound = _Parameters(parameters)
        lib = native.library()
        with self._handle as pointer:
            rows = self._open_rows(pointer, source, bound)
            try:
                fields = self._fields_of(lib, rows)
            except BaseException:
                lib.QDTableRowsClose(rows)
                raise
        return Rows(self, rows, fields, raw)


# One STTABLEVALUE as the library fills it: kind, size, integer, real.
_RECORD = struct.Struct("=iiqd")
_BUFFER_SIZE = CODES["DBERR_BUFFER_SIZE"]
_BATCH_RECORDS = 4096  # values per batch
_BATCH_BYTES = 65536  # the first size of the buffer of their bytes


def _decode(records: Iterable[Tuple[int, int, int, float]], data: bytes, raw: bool) -> List[Any]:
    """The values of a batch's records, whose bytes lie back to back in data."""
    text = native.encoding()
    values: List[Any] = []
    append = values.append
    offset = 0
    for kind, size, integer, real in records:
        if kind == _INTEGER:
            append(integer)
        elif kind == _TEXT:
            append(data[offset:offset + size].decode(text, "surrogateescape"))
            offset += size
        elif kind == _DOUBLE:
            append(real)
        elif kind == _NULL:
            append(None)
        elif kind == _DATE:
            append(real if raw else date_value(real))
        elif kind == _BOOLEAN:
            append(integer != 0)
        elif kind == _CURRENCY:
            append(integer if raw else _EXACT.divide(decimal.Decimal(integer), _TEN_THOUSAND)
                   .quantize(_CURRENCY_PLACES, context=_EXACT))
        else:
            bytes_ = data[offset:offset + size]
            offset += size
            if raw or kind == _BINARY:
                append(bytes_)
            elif kind == _GUID:
                append(uuid.UUID(bytes_le=bytes_))
            elif kind == _DECIMAL:
                append(decimal.Decimal(bytes_.decode("ascii")))
            else:
                append(bytes_)  # a kind this package does not know: its bytes
    return values


class Rows(native.Closable):
    """The rows of one table or query of a :class:`Database`: an iterator of
    :class:`Row` objects, one value per field, read lazily. Made by
    :meth:`Database.rows`."""

    def __init__(self, database: Database, rows: int, fields: List[Field],
                 raw: bool = False) -> None:
        """Use :meth:`Database.rows`."""
        self._database = database
        self._rows: Optional[int] = rows
        self._fields = fields
        self._row = Row._of(fields)
        self._raw = raw
        # Rows are read a batch at a time (QDTableNextRows): the records of
        # their values into one array, the bytes of text and the like into
        # one buffer, grown when a row does not fit.
        self._batch_rows = max(1, _BATCH_RECORDS // max(len(fields), 1))
        self._records = (native.STTABLEVALUE * (self._batch_rows * max(len(fields), 1)))()
        self._buffer = ctypes.create_string_buffer(_BATCH_BYTES)
        self._size = native.int32(0)
        self._filled = native.int32(0)
        self._ready: List[Row] = []  # read, not yet handed out, last one first

    def fields(self) -> List[Field]:
        """The fields of the rows, in the order of the values of each row."""
        return list(self._fields)

    def __iter__(self) -> "Rows":
        return self

    def __next__(self) -> Row:
        if self._ready and not self._database._handle.closed:
            return self._ready.pop()
        if self._rows is None:
            raise StopIteration
        with self._database._handle:
            if self._rows is None:  # closed by another thread meanwhile
                raise StopIteration
            self._read_batch()
        if self._ready:
            return self._ready.pop()
        self.close()
        raise StopIteration

    def _read_batch(self) -> None:
        lib = native.library()
        size, filled = self._size, self._filled
        while True:
            size.value = len(self._buffer)
            code = lib.QDTableNextRows(self._rows, self._batch_rows, self._records, self._buffer,
                                       ctypes.byref(size), ctypes.byref(filled))
            if code == _BUFFER_SIZE and size.value > len(self._buffer):
                self._buffer = ctypes.create_string_buffer(max(size.value, 2 * len(self._buffer)))
                continue
            native.check(code, database=True)
            break
        count = len(self._fields)
        if filled.value == 0 or count == 0:
            return
        records = _RECORD.iter_unpack(
            ctypes.string_at(self._records, filled.value * count * _RECORD.size))
        values = _decode(records, ctypes.string_at(self._buffer, size.value), self._raw)
        row = self._row
        self._ready = [row(values[start:start + count])
                       for start in range(len(values) - count, -1, -count)]

    def close(self) -> None:
        """Closes the rows; the iterator ends. Closing again does nothing."""
        handle = self._database._handle
        try:
            handle.acquire()
        except native.Error:  # the database closed first: its rows went with it
            self._rows = None
            return
        try:
            rows, self._rows = self._rows, None
            self._ready = []
            if rows is not None:
                native.library().QDTableRowsClose(rows)
        finally:
            handle.release()


class _Parameters:
    """The values of a query's parameters as the records of the C call, with
    the buffers of their bytes kept alive beside them."""

    def __init__(self, parameters: Optional[Sequence[Any]]) -> None:
        if parameters is None:
            parameters = ()
        if isinstance(parameters, (str, bytes, bytearray, Mapping)) or not isinstance(
                parameters, Iterable):
            raise TypeError("parameters must be a sequence of values in the order of the "
                            "query's parameters, not %s" % type(parameters).__name__)
        values = list(parameters)
        self.count = len(values)
        self.values = (native.STTABLEVALUE * max(self.count, 1))()
        self.bytes = (ctypes.c_void_p * max(self.count, 1))()
        self._buffers = []
        for index, value in enumerate(values):
            try:
                kind, integer, real, data = _parameter(value)
            except (TypeError, ValueError) as error:
                raise type(error)("parameter %d: %s" % (index + 1, error)) from None
            record = self.values[index]
            record.kind, record.integer, record.real = kind, integer, real
            if data is not None:
                buffer = ctypes.create_string_buffer(data, max(len(data), 1))
                self._buffers.append(buffer)
                record.size = len(data)
                self.bytes[index] = ctypes.cast(buffer, ctypes.c_void_p)


_INT64 = (-2**63, 2**63 - 1)


def _parameter(value: Any) -> Tuple[int, int, float, Optional[bytes]]:
    """One parameter's kind, integer, real and bytes."""
    if value is None:
        return _NULL, 0, 0.0, None
    if isinstance(value, bool):
        return _BOOLEAN, int(value), 0.0, None
    if isinstance(value, int):
        if not _INT64[0] <= value <= _INT64[1]:
            raise ValueError("%d does not fit 64 bits" % value)
        return _INTEGER, value, 0.0, None
    if isinstance(value, float):
        return _DOUBLE, 0, value, None
    if isinstance(value, str):
        return _TEXT, 0, 0.0, value.encode(native.encoding(), "surrogateescape")
    if isinstance(value, (bytes, bytearray, memoryview)):
        return _BINARY, 0, 0.0, bytes(value)
    if isinstance(value, decimal.Decimal):
        if not value.is_finite():
            raise ValueError("%s is no number a database keeps" % value)
        if len(value.as_tuple().digits) > 38:
            raise ValueError("%s has more than the 38 digits a decimal keeps" % value)
        text = format(value, "f")
        return _DECIMAL, 0, 0.0, text.encode("ascii")
    if isinstance(value, datetime.date):  # datetime.datetime too
        return _DATE, 0, date_days(value), None
    if isinstance(value, uuid.UUID):
        return _GUID, 0, 0.0, value.bytes_le
    raise TypeError("a value of type %s cannot be bound (None, bool, int, float, str, bytes, "
                    "Decimal, date, datetime or UUID)" % type(value).__name__)
