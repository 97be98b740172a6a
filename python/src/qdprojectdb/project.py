"""Projects and their data items, and the projects of the three programming
tools, over the exported project calls."""

from __future__ import annotations

import ctypes
import datetime
import os
from dataclasses import dataclass
from typing import List, Optional, Sequence, Type, TypeVar, Union

from . import _library as native
from ._library import TextArg
from .errors import CODES

_ATTEMPTS = 3  # size, then data: again when the item grew in between
# The most bytes of a data item asked for in one call: an item up to this size
# is read under one open of its file; a larger one in pieces of this size.
_PIECE = 16 << 20
_INT32_MAX = 2**31 - 1

#: The tool names of :meth:`ToolProject.open` and their kind numbers.
TOOL_KINDS = {"maple": 1, "birch": 2, "cedar": 3}


def _kind_words() -> List[str]:
    """The kinds a data path can name, as the library's layout gives them."""
    lib = native.library()
    words = []
    for index in range(lib.QDLayoutKindCount()):
        word = native.char_p()
        lib.QDLayoutKind(index, ctypes.byref(word), None, None)
        words.append(word.value.decode("ascii"))
    return words


def _type_word(code: int, tool: Optional[str]) -> str:
    # The listing is 0 for a project's, the tool's kind number for a tool's.
    word = native.library().QDFileTypeWord(code, TOOL_KINDS[tool] if tool else 0)
    return word.decode("ascii") if word else "type %d" % code


def _fat_time(date: int, time: int) -> datetime.datetime:
    stamp = native.QDFATSTAMP()
    native.library().QDFatStampFields(date, time, ctypes.byref(stamp))
    try:
        return datetime.datetime(
            stamp.year, stamp.month, stamp.day,
            stamp.hour, stamp.minute, min(stamp.second, 59),
        )
    except ValueError:
        return datetime.datetime(1980, 1, 1)  # a stamp that is no date


@dataclass(frozen=True)
class FileInfo:
    """One listed data file.

    Attributes:
        name: the file name, without folder.
        type: the file type code of its extension (1 program, 2 parameter,
            ... 12 trace, 10 any other file).
        type_name: the type's word ("parameter").
        attributes: the file's attributes in a project listing (0x20 archive,
            0x01 read-only, ...); 0 in a tool project's listing.
        modified: the time of the last write, local time, to two seconds
            (1980-01-01 when the stamp is no date).
        size: the file's bytes, whole (also past 2 GiB).
        comment: the 32 comment bytes of the file's header, as stored.
        comment_text: the comment as text, without the blanks and NULs
            that pad it.
        sub_type: the sub-type code in a tool project's listing; 0 in a
            project listing.
    """

    name: str
    type: int
    type_name: str
    attributes: int
    modified: datetime.datetime
    size: int
    comment: bytes
    comment_text: str
    sub_type: int = 0

    @classmethod
    def _from_record(cls, record: native.STFILEINFO, tool: Optional[str],
                     size: int) -> "FileInfo":
        comment = bytes(record.comment)[:32]
        return cls(
            name=native.from_c(bytes(record.fileName).split(b"\0", 1)[0]),
            type=record.fileType,
            type_name=_type_word(record.fileType, tool),
            attributes=0 if tool else record.subType,
            modified=_fat_time(record.fileDate, record.fileTime),
            size=size,
            comment=comment,
            comment_text=native.from_c(comment.split(b"\0", 1)[0]).rstrip(" "),
            sub_type=record.subType if tool else 0,
        )


def _new_handle() -> int:
    pointer = native.library().ObjectNew()
    if not pointer:
        raise MemoryError("no project handle can be allocated")
    return pointer


def _data_bytes(data: Union[bytes, bytearray, memoryview], what: str) -> bytes:
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError("%s must be bytes, not %s" % (what, type(data).__name__))
    data = bytes(data)
    if len(data) > native.INT32_MAX:
        raise native.refuse("DBERR_BUFFER_SIZE", "%s is larger than 2 GiB" % what)
    return data


_P = TypeVar("_P", bound="Project")


class Project(native.Closable):
    """An open project: a folder with its data items.

    Made by :meth:`create` or :meth:`open`; use it as a context manager (or
    call :meth:`close`) to close the project and free its handle. One call
    at a time: a call from a second thread while one is running raises
    :class:`~qdprojectdb.Error` (``DBERR_ALREADY_OPEN``), and any call after
    :meth:`close` raises :class:`~qdprojectdb.NotFound`.
    """

    def __init__(self, pointer: int, folder: str, name: str) -> None:
        """Use :meth:`create` or :meth:`open`."""
        self._handle = native.Handle(
            pointer, "DBERR_NOT_FOUND", "the project is closed", "DBERR_ALREADY_OPEN")
        self._folder = folder
        self._name = name

    @classmethod
    def _start(cls: Type[_P], operation: str, folder: TextArg, name: TextArg) -> _P:
        lib = native.library()
        folder_c = native.to_c(folder, "folder")
        name_c = native.to_c(name, "name")
        pointer = _new_handle()
        code = getattr(lib, operation)(pointer, folder_c, name_c)
        if code != 0:
            try:
                native.check(code)
            finally:
                lib.ObjectDelete(pointer)
        return cls(pointer, native.from_c(folder_c), native.from_c(name_c))

    @classmethod
    def create(cls: Type[_P], folder: TextArg, name: TextArg) -> _P:
        """Creates the project ``name`` in ``folder`` (its layout, marker and
        database) and returns it open."""
        return cls._start("DBProjectCreate", folder, name)

    @classmethod
    def open(cls: Type[_P], folder: TextArg, name: TextArg) -> _P:
        """Opens the existing project ``name`` in ``folder``."""
        return cls._start("DBProjectOpen", folder, name)

    @staticmethod
    def delete(folder: TextArg, name: TextArg) -> None:
        """Removes the project ``name`` in ``folder`` from the disk."""
        lib = native.library()
        folder_c = native.to_c(folder, "folder")
        name_c = native.to_c(name, "name")
        pointer = _new_handle()
        try:
            native.check(lib.DBProjectDelete(pointer, folder_c, name_c))
        finally:
            lib.ObjectDelete(pointer)

    @property
    def path(self) -> str:
        """The project's folder on disk, in the system's form."""
        return os.path.join(self._folder, self._name) if self._folder else self._name

    @property
    def folder(self) -> str:
        """The folder that holds the project."""
        return self._folder

    @property
    def name(self) -> str:
        """The project's name."""
        return self._name

    @property
    def closed(self) -> bool:
        """Whether :meth:`close` has run."""
        return self._handle.closed

    def close(self) -> None:
        """Closes the project and frees its handle; closing again does nothing."""
        pointer = self._handle.take()
        if pointer is not None:
            lib = native.library()
            lib.DBProjectClose(pointer)
            lib.ObjectDelete(pointer)

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return "<qdprojectdb.Project %r %s>" % (self.path, state)

    def read(self, data_path: TextArg) -> bytes:
        """The bytes of a data item: ``"Parameter!Body!DATA1.MPM"`` (the body),
        ``"Parameter!Header!DATA1.MPM"`` (the 64-byte header),
        ``"Parameter!All!DATA1.MPM"`` (the whole file), or one file name of the
        project folder (``"PROJECT.TXT"``)."""
        path_c = native.to_c(data_path, "data_path")
        lib = native.library()
        with self._handle as pointer:
            item_size = ctypes.c_uint64(0)
            code = lib.QDProjectReadAt(pointer, path_c, 0, None, None, ctypes.byref(item_size))
            if code == CODES["DBERR_BAD_DATA_PATH"]:
                return self._read_whole(pointer, path_c)  # no item: a query, say
            native.check(code)
            return self._read_pieces(pointer, path_c, item_size.value)

    @staticmethod
    def _read_pieces(pointer: int, path_c: bytes, item_size: int) -> bytes:
        # Each piece asks for a byte more than the item has left, so that the
        # last one shows the end without another call.
        lib = native.library()
        pieces = []
        offset = 0
        while True:
            wanted = min(_PIECE, max(item_size - offset, 0) + 1, _INT32_MAX)
            buffer = ctypes.create_string_buffer(wanted)
            size = native.int32(wanted)
            native.check(lib.QDProjectReadAt(pointer, path_c, offset, buffer, ctypes.byref(size),
                                             None))
            got = max(0, min(size.value, wanted))
            pieces.append(buffer.raw[:got])
            offset += got
            if got < wanted:
                return b"".join(pieces)

    @staticmethod
    def _read_whole(pointer: int, path_c: bytes) -> bytes:
        lib = native.library()
        for attempt in range(_ATTEMPTS):
            size = native.int32(0)
            native.check(lib.DBProjectRead(pointer, path_c, ctypes.byref(size), None))
            capacity = max(size.value, 0)
            buffer = ctypes.create_string_buffer(max(capacity, 1))
            # The capacity, not the buffer's length: an SQL statement
            # leaves the size as it is and delivers nothing.
            size.value = capacity
            code = lib.DBProjectRead(pointer, path_c, ctypes.byref(size), buffer)
            if code == CODES["DBERR_BUFFER_SIZE"] and attempt + 1 < _ATTEMPTS:
                continue  # it grew since it was measured
            native.check(code)
            return buffer.raw[: max(0, min(size.value, capacity))]
        raise AssertionError("unreachable")

    def size(self, data_path: TextArg) -> int:
        """The size in bytes of the data item that :meth:`read` reads, whole
        (also past 2 GiB), without reading it."""
        path_c = native.to_c(data_path, "data_path")
        with self._handle as pointer:
            item_size = ctypes.c_uint64(0)
            native.check(native.library().QDProjectReadAt(pointer, path_c, 0, None, None,
                                                          ctypes.byref(item_size)))
            return item_size.value

    def write(self, data_path: TextArg, data: Union[bytes, bytearray, memoryview]) -> None:
        """Writes a data item: the body (``"Parameter!Body!DATA1.MPM"``, behind
        the header that is there or a blank one), the 64-byte header, or the
        whole file (``"...!All!..."``). The file is replaced whole."""
        path_c = native.to_c(data_path, "data_path")
        data = _data_bytes(data, "data")
        with self._handle as pointer:
            native.check(native.library().DBProjectWrite(pointer, path_c, len(data), data))

    @staticmethod
    def _kind(kind: TextArg) -> bytes:
        kind_c = native.to_c(kind, "kind")
        if b"!" in kind_c:
            raise native.refuse("DBERR_BAD_DATA_PATH", "a kind holds no '!'")
        # The library lists a word that names no kind as the files of the
        # Others folder; here it is the mistake it mostly is.
        words = _kind_words()
        # As the data path lexer takes it: without the blanks around it.
        if kind_c.strip(b" \t").upper() not in (w.upper().encode("ascii") for w in words):
            raise ValueError("unknown kind %r; the kinds are %s" % (kind, ", ".join(words)))
        return kind_c

    def list(self, kind: TextArg) -> List[FileInfo]:
        """The data files of a kind ("Parameter", "Program", "DeviceComment",
        ..., "Trace", in any case; "Project" lists the parameter, program and
        other folders together), in the folder's order. A word that is no kind
        raises ValueError, which names the kinds."""
        kind_c = self._kind(kind)
        lib = native.library()
        with self._handle as pointer:
            count = native.int32(0)
            native.check(lib.QDProjectListRead(pointer, kind_c, None, None, ctypes.byref(count)))
            # A few records to spare for files that appear meanwhile; the
            # library never writes more than the count given.
            capacity = max(count.value, 0) + 16
            records = (native.STFILEINFO * capacity)()
            sizes = (ctypes.c_uint64 * capacity)()
            count.value = capacity
            native.check(lib.QDProjectListRead(pointer, kind_c, records, sizes,
                                               ctypes.byref(count)))
            listed = min(max(count.value, 0), capacity)
            return [FileInfo._from_record(records[i], None, sizes[i]) for i in range(listed)]

    def count(self, kind: TextArg) -> int:
        """How many data files of a kind there are (as :meth:`list` lists them).
        A word that is no kind raises ValueError, as for :meth:`list`."""
        path_c = self._kind(kind) + b"!Count"
        with self._handle as pointer:
            size = native.int32(4)
            count = native.int32(0)
            native.check(native.library().DBProjectRead(
                pointer, path_c, ctypes.byref(size), ctypes.byref(count)))
            return count.value

    def copy(self, data_path: TextArg, dest_folder: TextArg, dest_name: TextArg,
             mode: int = 1) -> None:
        """Copies from this project to the project ``dest_name`` in
        ``dest_folder``: one data file (``"Parameter!All!DATA1.MPM"``; the
        destination's kind folder must exist), or the whole project
        (``"Project"`` or a single token). Mode 1 copies only when the
        destination is not there (else :class:`AlreadyExists`), 2 overwrites,
        0 copies nothing and tells whether the destination exists
        (:class:`AlreadyExists`) or not (:class:`NotFound`)."""
        path_c = native.to_c(data_path, "data_path")
        folder_c = native.to_c(dest_folder, "dest_folder")
        name_c = native.to_c(dest_name, "dest_name")
        mode = native.check_int(mode, "mode", -(2**31), native.INT32_MAX)
        source_folder = native.to_c(self._folder, "folder")
        source_name = native.to_c(self._name, "name")
        with self._handle as pointer:
            native.check(native.library().DBProjectCopy(
                pointer, source_folder, source_name, path_c, folder_c, name_c, mode))

    def delete_item(self, data_path: TextArg) -> None:
        """Removes one data file of the project (``"Parameter!All!DATA1.MPM"``).
        ``"Project"`` or a single token removes the whole project."""
        path_c = native.to_c(data_path, "data_path")
        with self._handle as pointer:
            native.check(native.library().DBDataDelete(pointer, path_c))


_T = TypeVar("_T", bound="ToolProject")


class ToolProject(native.Closable):
    """An open project of one of the programming tools Maple, Birch and Cedar.

    Made by :meth:`open`; use it as a context manager (or call
    :meth:`close`). A data item is named by a data name, a file type code
    and a sub-type code, and is one or more files of the tool.
    """

    def __init__(self, pointer: int, tool: str, folder: str, name: str) -> None:
        """Use :meth:`open`."""
        self._handle = native.Handle(
            pointer, "DBERR_NOT_FOUND", "the tool project is closed", "DBERR_ALREADY_OPEN")
        self._tool = tool
        self._folder = folder
        self._name = name

    @classmethod
    def open(cls: Type[_T], tool: str, folder: TextArg, name: TextArg) -> _T:
        """Opens the project ``name`` in ``folder`` of ``tool``: ``"maple"``,
        ``"birch"`` or ``"cedar"`` (anything else raises :class:`BadName`).
        Nothing on disk is looked at yet."""
        if not isinstance(tool, str):
            raise TypeError("tool must be str, not %s" % type(tool).__name__)
        if tool not in TOOL_KINDS:
            raise native.refuse(
                "DBERR_BAD_PROJECT_KIND", "tool must be one of maple, birch, cedar: %r" % (tool,))
        lib = native.library()
        folder_c = native.to_c(folder, "folder")
        name_c = native.to_c(name, "name")
        pointer = _new_handle()
        code = lib.DBApplicationProjectOpen(pointer, folder_c, name_c, TOOL_KINDS[tool])
        if code != 0:
            try:
                native.check(code)
            finally:
                lib.DBApplicationProjectClose(pointer)
                lib.ObjectDelete(pointer)
        return cls(pointer, tool, native.from_c(folder_c), native.from_c(name_c))

    @property
    def tool(self) -> str:
        """The tool: "maple", "birch" or "cedar"."""
        return self._tool

    @property
    def path(self) -> str:
        """The project's folder on disk, in the system's form."""
        return os.path.join(self._folder, self._name) if self._folder else self._name

    @property
    def closed(self) -> bool:
        """Whether :meth:`close` has run."""
        return self._handle.closed

    def close(self) -> None:
        """Closes the tool project and frees its handle; again does nothing."""
        pointer = self._handle.take()
        if pointer is not None:
            lib = native.library()
            lib.DBApplicationProjectClose(pointer)
            lib.ObjectDelete(pointer)

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return "<qdprojectdb.ToolProject %s %r %s>" % (self._tool, self.path, state)

    def list(self) -> List[FileInfo]:
        """The tool's files in the project, with their type and sub-type codes."""
        lib = native.library()
        with self._handle as pointer:
            count = native.int32(0)
            native.check(lib.QDApplicationProjectListRead(pointer, None, None, ctypes.byref(count)))
            capacity = max(count.value, 0) + 16  # room for files that appear meanwhile
            records = (native.STFILEINFO * capacity)()
            sizes = (ctypes.c_uint64 * capacity)()
            count.value = capacity
            native.check(lib.QDApplicationProjectListRead(pointer, records, sizes,
                                                          ctypes.byref(count)))
            listed = min(max(count.value, 0), capacity)
            return [FileInfo._from_record(records[i], self._tool, sizes[i])
                    for i in range(listed)]

    @staticmethod
    def _item(data_name: TextArg, type: int, sub_type: int) -> tuple:
        return (
            native.to_c(data_name, "data_name"),
            native.check_int(type, "type", 0, 0xFFFF),
            native.check_int(sub_type, "sub_type", 0, 0xFF),
        )

    def read(self, data_name: TextArg, type: int, sub_type: int = 0) -> List[bytes]:
        """The files of one data item, in the tool's order; an optional
        companion file that is missing reads as empty bytes."""
        name_c, type, sub_type = self._item(data_name, type, sub_type)
        lib = native.library()
        with self._handle as pointer:
            for attempt in range(_ATTEMPTS):
                count = native.int32(0)
                native.check(lib.DBApplicationProjectRead(
                    pointer, name_c, type, sub_type, ctypes.byref(count), None))
                files = max(count.value, 0)
                entries = (native.STGROVEDATA * max(files, 1))()
                native.check(lib.DBApplicationProjectRead(
                    pointer, name_c, type, sub_type, ctypes.byref(count), entries))
                buffers = []
                for i in range(files):
                    buffer = ctypes.create_string_buffer(max(entries[i].size, 1))
                    buffers.append(buffer)
                    entries[i].data = ctypes.cast(buffer, ctypes.c_void_p)
                    entries[i].size = len(buffer)
                code = lib.DBApplicationProjectRead(
                    pointer, name_c, type, sub_type, ctypes.byref(count), entries)
                if code == CODES["DBERR_BUFFER_SIZE"] and attempt + 1 < _ATTEMPTS:
                    continue  # a file grew since it was measured
                native.check(code)
                return [buffers[i].raw[: max(0, min(entries[i].size, len(buffers[i])))]
                        for i in range(files)]
        raise AssertionError("unreachable")

    def write(self, data_name: TextArg, type: int, sub_type: int,
              entries: Sequence[Optional[Union[bytes, bytearray, memoryview]]]) -> None:
        """Writes the files of one data item, one entry per file in the order
        :meth:`read` gives them; an entry of None leaves that file alone."""
        name_c, type, sub_type = self._item(data_name, type, sub_type)
        if isinstance(entries, (bytes, bytearray, memoryview, str)):
            raise TypeError("entries must be a sequence of bytes, one per file")
        datas = [None if entry is None else _data_bytes(entry, "entry") for entry in entries]
        if len(datas) > native.INT32_MAX:
            raise native.refuse("DBERR_BUFFER_SIZE", "too many entries")
        array = (native.STGROVEDATA * max(len(datas), 1))()
        keep = []
        for i, data in enumerate(datas):
            if data is None:
                continue
            buffer = ctypes.create_string_buffer(data, max(len(data), 1))
            keep.append(buffer)
            array[i].data = ctypes.cast(buffer, ctypes.c_void_p)
            array[i].size = len(data)
        with self._handle as pointer:
            native.check(native.library().DBApplicationProjectWrite(
                pointer, name_c, type, sub_type, len(datas), array))
