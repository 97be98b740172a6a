"""A table's definition as the file holds it: its fields (type, size,
precision and scale, autonumber, required, default) and its indexes, read
through the exported schema calls. :meth:`Database.schema` is the way in."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import TYPE_CHECKING, Callable, List, Optional, Tuple

from . import _library as native
from ._library import TextArg

if TYPE_CHECKING:
    from .database import Database

# Bits of STTABLEFIELD.flags and STTABLEINDEX.flags.
_AUTONUMBER, _REQUIRED, _HAS_DEFAULT, _PROPERTIES_UNREAD = 0x01, 0x02, 0x04, 0x08
_UNIQUE, _PRIMARY, _IGNORE_NULLS, _INDEX_REQUIRED = 0x01, 0x02, 0x04, 0x08


class STTABLEFIELD(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int32), ("size", ctypes.c_int32),
                ("precision", ctypes.c_int32), ("scale", ctypes.c_int32),
                ("flags", ctypes.c_int32), ("reserved", ctypes.c_int32)]


class STTABLEINDEX(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_int32), ("fieldCount", ctypes.c_int32)]


assert ctypes.sizeof(STTABLEFIELD) == 24
assert ctypes.sizeof(STTABLEINDEX) == 8

_P = ctypes.POINTER
_PROTOTYPES = {
    "QDTableSchemaCounts": [native.void_p, native.char_p, native.P_int32, native.P_int32],
    "QDTableSchemaField": [native.void_p, native.char_p, native.int32, native.char_p,
                           native.P_int32, _P(STTABLEFIELD)],
    "QDTableSchemaFieldDefault": [native.void_p, native.char_p, native.int32, native.char_p,
                                  native.P_int32],
    "QDTableSchemaIndex": [native.void_p, native.char_p, native.int32, native.char_p,
                           native.P_int32, _P(STTABLEINDEX)],
    "QDTableSchemaIndexField": [native.void_p, native.char_p, native.int32, native.int32,
                                native.char_p, native.P_int32, native.P_int32],
}


_bound: Optional[ctypes.CDLL] = None


def _library() -> ctypes.CDLL:
    """The library with the prototypes of the schema calls set (once)."""
    global _bound
    lib = native.library()
    if _bound is not lib:
        for name, arguments in _PROTOTYPES.items():
            function = getattr(lib, name)
            function.restype = native.int32
            function.argtypes = arguments
        _bound = lib
    return lib


@dataclass(frozen=True)
class FieldSchema:
    """One field of a table's definition.

    Attributes:
        name: the field's name.
        type: its DAO type code (see ``FIELD_TYPES``).
        size: bytes of fixed types, characters of Text, 0 for long types.
        precision, scale: the digits of a Decimal (or of a declared
            NUMERIC(p,s)) and those after the point; 0 otherwise.
        autonumber: the engine numbers new rows.
        required: NOT NULL; None where the file's properties could not be
            read (a Jet file keeps required and defaults in the column
            properties of its catalog).
        default: the default as SQL text; None for none, or where unread.
    """

    name: str
    type: int
    size: int
    precision: int
    scale: int
    autonumber: bool
    required: Optional[bool]
    default: Optional[str]


@dataclass(frozen=True)
class IndexSchema:
    """One index: its name (empty for a key on SQLite's row ids), its key
    fields in order as (name, descending) pairs, and its flags."""

    name: str
    fields: Tuple[Tuple[str, bool], ...]
    unique: bool
    primary: bool
    ignore_nulls: bool
    required: bool


@dataclass(frozen=True)
class TableSchema:
    """A table's definition: its name as it was asked for, its fields in
    order and its indexes."""

    name: str
    fields: Tuple[FieldSchema, ...]
    indexes: Tuple[IndexSchema, ...]


def _text(call: Callable[[Optional[ctypes.Array], ctypes.c_int32], int]) -> str:
    """Text through the size protocol: asks the size, then fills a buffer."""
    size = native.int32(0)
    native.check(call(None, size), database=True)
    buffer = ctypes.create_string_buffer(max(size.value, 1))
    native.check(call(buffer, size), database=True)
    return native.from_c(buffer.value)


def table_schema(database: "Database", table: TextArg) -> TableSchema:
    """The definition of ``table`` (name compared without regard to ASCII
    case) of an open database. Raises DatabaseError (``DBERR_NOT_FOUND``)
    for a table the database does not have."""
    table_c = native.to_c(table, "table")
    lib = _library()
    with database._handle as pointer:
        field_count, index_count = native.int32(0), native.int32(0)
        native.check(lib.QDTableSchemaCounts(pointer, table_c, ctypes.byref(field_count),
                                             ctypes.byref(index_count)), database=True)
        fields: List[FieldSchema] = []
        for index in range(field_count.value):
            info = STTABLEFIELD()

            def field_name(buffer, size, index=index, info=info):
                return lib.QDTableSchemaField(pointer, table_c, index, buffer,
                                              ctypes.byref(size), ctypes.byref(info))

            name = _text(field_name)
            known = not info.flags & _PROPERTIES_UNREAD
            default = None
            if known and info.flags & _HAS_DEFAULT:
                default = _text(lambda buffer, size, index=index: lib.QDTableSchemaFieldDefault(
                    pointer, table_c, index, buffer, ctypes.byref(size)))
            fields.append(FieldSchema(
                name, info.type, info.size, info.precision, info.scale,
                bool(info.flags & _AUTONUMBER),
                bool(info.flags & _REQUIRED) if known else None, default))
        indexes: List[IndexSchema] = []
        for index in range(index_count.value):
            info = STTABLEINDEX()

            def index_name(buffer, size, index=index, info=info):
                return lib.QDTableSchemaIndex(pointer, table_c, index, buffer,
                                              ctypes.byref(size), ctypes.byref(info))

            name = _text(index_name)
            keys = []
            for position in range(info.fieldCount):
                descending = native.int32(0)

                def key_name(buffer, size, index=index, position=position,
                             descending=descending):
                    return lib.QDTableSchemaIndexField(pointer, table_c, index, position,
                                                       buffer, ctypes.byref(size),
                                                       ctypes.byref(descending))

                keys.append((_text(key_name), bool(descending.value)))
            indexes.append(IndexSchema(
                name, tuple(keys), bool(info.flags & _UNIQUE), bool(info.flags & _PRIMARY),
                bool(info.flags & _IGNORE_NULLS), bool(info.flags & _INDEX_REQUIRED)))
        return TableSchema(native.from_c(table_c), tuple(fields), tuple(indexes))
