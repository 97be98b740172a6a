"""Projects and their data items through the package: create, write, list,
count, copy, read, delete, and the tool projects."""

import datetime
import os
import shutil

import pytest

import qdprojectdb
from qdprojectdb import FileInfo, Project, ToolProject

BODY = b"\x01\x02 body bytes \x00\xff"


def header(comment: bytes) -> bytes:
    """A 64-byte data file header with a comment."""
    return b"HOST" + comment.ljust(32, b" ") + bytes(range(28))


@pytest.mark.parametrize("kind", ["Programs", "Bogus", "", "Para meter", "\u00e9"])
def test_a_word_that_is_no_kind_is_a_value_error(tmp_path, kind):
    with Project.create(tmp_path, "P1") as project:
        for call in (project.list, project.count):
            with pytest.raises(ValueError, match="the kinds are Project, Program, Parameter"):
                call(kind)
        assert project.count("parameter") == 0  # kinds in any case
        assert project.list(" Parameter\t") == []  # the blanks around are no part of it


def test_create_write_list_copy_read(tmp_path):
    with Project.create(tmp_path, "P1") as project:
        assert project.path == os.path.join(str(tmp_path), "P1")
        project.write("Parameter!All!DATA1.MPM", header(b"first parameter") + BODY)
        project.write("Parameter!Body!DATA2.MPM", b"")  # a blank header, no body
        project.write("Program!All!MAIN.MPR", header(b"main") + b"ladder")
        project.write("DeviceComment!All!C.MCM", header(b"") + b"x")

        assert project.read("Parameter!Body!DATA1.MPM") == BODY
        assert project.read("Parameter!Header!DATA1.MPM") == header(b"first parameter")
        assert project.read("parameter!all!DATA1.MPM") == header(b"first parameter") + BODY
        assert project.read("Parameter!Body!DATA2.MPM") == b""
        assert project.read("SELECT * FROM Anything") == b""  # accepted, ignored

        listed = project.list("Parameter")
        assert [info.name for info in listed] == ["DATA1.MPM", "DATA2.MPM"]
        first = listed[0]
        assert isinstance(first, FileInfo)
        assert (first.type, first.type_name, first.size) == (2, "parameter", 64 + len(BODY))
        assert first.comment == b"first parameter".ljust(32, b" ")
        assert first.comment_text == "first parameter"
        assert first.attributes & 0x20
        assert abs(first.modified - datetime.datetime.now()) < datetime.timedelta(minutes=5)
        with pytest.raises(Exception):
            first.name = "changed"  # frozen

        assert [(i.name, i.type) for i in project.list("Project")] == [
            ("DATA1.MPM", 2), ("DATA2.MPM", 2), ("MAIN.MPR", 1), ("C.MCM", 3)]
        assert project.count("Parameter") == 2
        assert project.count("Project") == 4
        assert project.count("Trace") == 0 and project.list("Trace") == []

        with Project.create(tmp_path, "P2"):
            pass
        project.copy("Parameter!All!DATA1.MPM", tmp_path, "P2")
        with pytest.raises(qdprojectdb.AlreadyExists):
            project.copy("Parameter!All!DATA1.MPM", tmp_path, "P2")
        project.write("Parameter!Body!DATA1.MPM", b"changed")
        project.copy("Parameter!All!DATA1.MPM", tmp_path, "P2", mode=2)
        with pytest.raises(qdprojectdb.NotFound):
            project.copy("Parameter!All!DATA2.MPM", tmp_path, "P2", mode=0)
        project.copy("Project", tmp_path, "WHOLE")

        project.delete_item("Parameter!All!DATA2.MPM")
        assert project.count("Parameter") == 1
    assert project.closed
    project.close()  # again: nothing

    with Project.open(tmp_path, "P2") as copied:
        assert copied.read("Parameter!Body!DATA1.MPM") == b"changed"
        assert [i.name for i in copied.list("Parameter")] == ["DATA1.MPM"]
    with Project.open(tmp_path, "WHOLE") as whole:
        assert whole.read("Program!Body!MAIN.MPR") == b"ladder"
        assert whole.count("Project") == 4

    Project.delete(tmp_path, "WHOLE")
    with pytest.raises(qdprojectdb.NotFound):
        Project.open(tmp_path, "WHOLE")


def test_text_and_bytes_arguments(tmp_path):
    name = "Projekt-\u00e4"  # the locale's encoding (UTF-8 here)
    with Project.create(str(tmp_path).encode(), name) as project:
        project.write(b"Other!All!A.TXT", bytearray(header(b"") + b"1"))
        project.write("Other!All!B.TXT", memoryview(header(b"") + b"2"))
        assert project.read("Other!Body!B.TXT") == b"2"
        assert project.name == name
    assert (tmp_path / name / "Resource" / "Others" / "A.TXT").is_file()


def test_tool_projects(tmp_path):
    with ToolProject.open("birch", tmp_path, "B1") as birch:
        assert birch.list() == []
        birch.write("", 1, 1, [b"ladders", b"detail", None, b"setup"])
        files = birch.read("", 1, 1)
        assert files == [b"ladders", b"detail", b"", b"setup"]  # no memo: excused
        birch.write("", 1, 1, [None, b"new detail"])  # None leaves the file alone
        assert birch.read("", 1, 1)[:2] == [b"ladders", b"new detail"]
        listed = {info.name: info for info in birch.list()}
        assert (listed["MLADDERS.BIN"].type, listed["MLADDERS.BIN"].sub_type) == (1, 1)
        assert listed["MLADDERS.BIN"].size == len(b"ladders")
        assert listed["SETUP.BIN"].type == 2
        assert listed["MLADDERS.BIN"].type_name == "program"

    with ToolProject.open("cedar", tmp_path, "C1") as cedar:
        cedar.write("MEM", 4, 0, [b"memory", None, None, None])
        assert cedar.read("MEM", 4, 0) == [b"memory", b"", b"", b""]
        cedar.write("Q", 9, 0, [b"q"])
        assert {i.name: i.type_name for i in cedar.list()}["Q.CQF"] == "CQF file"

    with ToolProject.open("maple", tmp_path, "M1") as maple:
        maple.write("PROG", 1, 0, [b"program"])
        assert maple.read("PROG", 1, 0) == [b"program"]
        assert (tmp_path / "M1" / "Resource" / "POU" / "Body" / "PROG.mpr").is_file()
        assert "PROG.mpr" in [info.name for info in maple.list()]
    assert maple.closed


GIB = 1 << 30


def sparse_item(path, size: int, head: bytes) -> None:
    """A file of size bytes that takes next to no room: head, then zeros;
    the test skips where the file system cannot hold it so."""
    with open(path, "wb") as out:
        out.write(head)
    free = shutil.disk_usage(path).free
    try:
        os.truncate(path, size)
    except OSError as error:
        os.remove(path)
        pytest.skip("the file system refuses a file of %d bytes: %s" % (size, error))
    if free - shutil.disk_usage(path).free > 64 << 20:
        os.remove(path)
        pytest.skip("the file system keeps no sparse files")


def test_items_past_2_gib_keep_their_whole_size(tmp_path):
    with Project.create(tmp_path, "P1") as project:
        others = os.path.join(project.path, "Resource", "Others")
        sizes = {"A.MDM": 2 * GIB - 2, "B.MDM": 3 * GIB, "C.MDM": 4 * GIB + 200, "D.MDM": 8 * GIB}
        for name, size in sizes.items():
            sparse_item(os.path.join(others, name), size, header(b"big"))
        with open(os.path.join(others, "C.MDM"), "r+b") as item:
            item.seek(4 * GIB + 197)
            item.write(b"END")

        listed = project.list("DeviceMemory")
        assert [(info.name, info.size) for info in listed] == list(sizes.items())
        assert [info.comment_text for info in listed] == ["big"] * 4
        assert [info.size for info in project.list("Project")] == list(sizes.values())
        assert project.count("DeviceMemory") == 4

        assert project.size("DeviceMemory!All!D.MDM") == 8 * GIB
        assert project.size("DeviceMemory!Body!C.MDM") == 4 * GIB + 136
        assert project.size("DeviceMemory!Header!D.MDM") == 64
        assert project.read("DeviceMemory!Header!C.MDM") == header(b"big")
        with pytest.raises(qdprojectdb.Error):
            project.size("DeviceMemory!List")

        # An item of several pieces reads whole, every byte in its place.
        pieces = os.path.join(others, "E.MDM")
        sparse_item(pieces, 40 << 20, header(b"pieces"))
        with open(pieces, "r+b") as item:
            item.seek(16 << 20)
            item.write(b"second piece")
        with open(pieces, "rb") as item:
            assert project.read("DeviceMemory!Body!E.MDM") == item.read()[64:]

    with ToolProject.open("maple", tmp_path, "M1") as maple:
        os.makedirs(os.path.join(str(tmp_path), "M1", "Resource", "Others"))
        sparse_item(os.path.join(str(tmp_path), "M1", "Resource", "Others", "D.mdm"), 8 * GIB,
                    header(b"tool"))
        assert [(info.name, info.size) for info in maple.list()] == [("D.mdm", 8 * GIB)]
