"""Every error class from real failures, the input that Python can give
wrongly, and objects used after close or from two threads at once."""

import pickle
import re
import threading

import pytest

import qdprojectdb
from qdprojectdb import Database, Error, Project, ToolProject
from qdprojectdb import _library as native
from qdprojectdb.errors import error_for


@pytest.fixture
def project(tmp_path):
    with Project.create(tmp_path, "P1") as opened:
        yield opened


@pytest.mark.parametrize("call, error_class, name", [
    (lambda p, t: Project.open(t, "MISSING"), qdprojectdb.NotFound, "DBERR_FILE_OPEN"),
    (lambda p, t: p.read("Parameter!Body!NONE.MPM"), qdprojectdb.NotFound, "DBERR_FILE_NOT_FOUND"),
    (lambda p, t: Project.delete(t, "MISSING"), qdprojectdb.NotFound, "DBERR_NOT_FOUND"),
    (lambda p, t: Project.create(t, "P1"), qdprojectdb.AlreadyExists, "DBERR_ALREADY_EXISTS"),
    (lambda p, t: p.read("Parameter!Body!ABCDEFGHI.MPM"), qdprojectdb.BadName, "DBERR_NAME_TOO_LONG"),
    (lambda p, t: p.write("Parameter!Body!../X.MPM", b""), qdprojectdb.BadName, "DBERR_BAD_FILE_NAME"),
    (lambda p, t: p.read("Parameter!Peek!A.MPM"), qdprojectdb.BadName, "DBERR_BAD_DATA_PATH"),
    (lambda p, t: p.list("Parameter!Body"), qdprojectdb.BadName, "DBERR_BAD_DATA_PATH"),
    (lambda p, t: p.read("!".join(["x"] * 101)), qdprojectdb.BadName, "SIL_TOO_MANY_TOKENS"),
    (lambda p, t: Project.open(t, "N" * 200), qdprojectdb.BadName, "DBERR_PATH_TOO_LONG"),
    (lambda p, t: ToolProject.open("oak", t, "T"), qdprojectdb.BadName, "DBERR_BAD_PROJECT_KIND"),
    (lambda p, t: ToolProject.open("maple", t, "M").read("X", 9, 0), qdprojectdb.BadName,
     "DBERR_BAD_DATA_TYPE"),
    (lambda p, t: ToolProject.open("birch", t, "B").read("", 1, 9), qdprojectdb.BadName,
     "DBERR_BAD_SUB_TYPE"),
    (lambda p, t: Database.open(t / "missing.db"), qdprojectdb.DatabaseError, "DBERR_DB_OPEN"),
    (lambda p, t: p.read("Parameter!Header!SHORT.MPM"), Error, "DBERR_FILE_TOO_SHORT"),
])
def test_failures_raise_their_class(project, tmp_path, call, error_class, name):
    (tmp_path / "P1" / "Resource" / "SHORT.MPM").write_bytes(b"short")
    with pytest.raises(error_class) as caught:
        call(project, tmp_path)
    error = caught.value
    assert error.name == name
    assert error.code == qdprojectdb.CODES[name]
    assert isinstance(error.cause, str)
    assert name in str(error)


def header_codes(header_path):
    """The result codes that the C header defines (DBERR_ and the lexer's
    failures) by name."""
    header = header_path.read_text()
    found = re.findall(r"^#define ((?:DBERR|SIL)_\w+) \(\(int32_t\)(0x[0-9a-fA-F]+|\d+)\)",
                       header, re.MULTILINE)
    return {name: int(value, 0) for name, value in found
            if not name.startswith("SIL_FORM_") and name != "SIL_OK"}


def test_codes_are_the_headers_and_named_by_the_library(public_header):
    codes = header_codes(public_header)
    assert len(codes) >= 37  # the header was read: 35 DBERR_ codes, 2 lexer failures
    assert qdprojectdb.CODES == codes
    for name, code in codes.items():
        assert qdprojectdb.code_name(code) == name
        assert qdprojectdb.code_text(code)  # a meaning for every code
    disk_full = error_for(codes["DBERR_DISK_FULL"])
    assert disk_full.text == "the drive has not room for the data"
    assert str(disk_full) == "DBERR_DISK_FULL (0x03010017)"
    assert (qdprojectdb.code_name(0x7777), qdprojectdb.code_text(0x7777)) == ("0x00007777", "")
    data_calls = re.search(r"^#define QD_RESULTS_DATA \(\(int32_t\)(\d+)\)",
                           public_header.read_text(), re.MULTILINE)
    assert data_calls and int(data_calls.group(1)) == native.QD_RESULTS_DATA


def test_causes_name_the_path(tmp_path):
    with pytest.raises(qdprojectdb.NotFound) as caught:
        Project.open(tmp_path, "MISSING")
    assert "MISSING" in caught.value.cause
    with pytest.raises(qdprojectdb.DatabaseError) as caught:
        Database.open(tmp_path / "missing.db")
    assert "missing.db" in caught.value.cause


def test_grouping_of_codes():
    # The full disk cannot be had on demand here: its class by its code.
    assert type(error_for(qdprojectdb.CODES["DBERR_DISK_FULL"])) is qdprojectdb.DiskFull
    assert type(error_for(qdprojectdb.CODES["DBERR_DB_ENGINE"])) is qdprojectdb.OperationalError
    assert type(error_for(qdprojectdb.CODES["DBERR_DB_CLOSE"])) is qdprojectdb.DatabaseError
    assert type(error_for(qdprojectdb.CODES["DBERR_FILE_READ"], database=True)) is \
        qdprojectdb.OperationalError
    assert type(error_for(qdprojectdb.CODES["DBERR_FILE_READ"])) is Error
    assert type(error_for(qdprojectdb.CODES["DBERR_NOT_FOUND"], database=True)) is \
        qdprojectdb.NotFound
    copied = pickle.loads(pickle.dumps(error_for(qdprojectdb.CODES["DBERR_DB_OPEN"], "why")))
    assert (type(copied), copied.code, copied.cause) == (qdprojectdb.OperationalError, 0x03FF0004,
                                                         "why")
    unknown = error_for(0x7777)
    assert unknown.name == "0x00007777" and type(unknown) is Error
    for subclass in (qdprojectdb.NotFound, qdprojectdb.AlreadyExists, qdprojectdb.BadName,
                     qdprojectdb.DiskFull, qdprojectdb.DatabaseError):
        assert issubclass(subclass, Error)


def test_wrong_python_input_is_refused(project, tmp_path):
    for bad in (None, 5, ["Parameter"]):
        with pytest.raises(TypeError):
            project.read(bad)
    with pytest.raises(ValueError):
        project.read("Parameter!Body!A\0B.MPM")
    with pytest.raises(TypeError):
        project.write("Parameter!Body!A.MPM", "text, not bytes")
    with pytest.raises(ValueError):
        project.copy("Project", tmp_path, "P9", mode=2**40)
    with ToolProject.open("birch", tmp_path, "B1") as birch:
        for type_code, sub_type in ((-1, 0), (65536, 0), (1, 256), (1, -1)):
            with pytest.raises(ValueError):
                birch.read("", type_code, sub_type)
        with pytest.raises(TypeError):
            birch.write("", 1, 1, b"not a list of entries")
        with pytest.raises(qdprojectdb.Error):
            birch.write("", 1, 1, [b"1", b"2", b"3", b"4", b"5"])  # more entries than files
    with pytest.raises(TypeError):
        Database.open(None)
    with pytest.raises(TypeError):
        ToolProject.open(1, tmp_path, "T")


def test_closed_objects_are_refused(tmp_path, demo_database):
    project = Project.create(tmp_path, "P1")
    project.close()
    with pytest.raises(qdprojectdb.NotFound):
        project.read("Parameter!List")
    tool = ToolProject.open("cedar", tmp_path, "C1")
    tool.close()
    with pytest.raises(qdprojectdb.NotFound):
        tool.list()
    database = Database.open(demo_database)
    rows = database.rows("Table1")
    database.close()
    for call in (database.tables, lambda: database.fields("Table1"), lambda: next(rows)):
        with pytest.raises(qdprojectdb.ProgrammingError) as caught:
            call()
        assert caught.value.name == "DBERR_DB_NOT_OPEN"


def run_in_other_thread(call):
    """What call raises (or returns) when run in another thread."""
    outcome = []

    def run():
        try:
            outcome.append(call())
        except BaseException as error:  # handed back to the test
            outcome.append(error)

    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    return outcome[0]


def test_a_second_thread_is_refused_by_a_project_and_waits_for_a_database(project, demo_database):
    # The handle is held as a call holds it, so the other thread meets it busy.
    project._handle.acquire()
    try:
        refused = run_in_other_thread(lambda: project.list("Parameter"))
        assert isinstance(refused, Error) and refused.name == "DBERR_ALREADY_OPEN"
        refused = run_in_other_thread(project.close)
        assert isinstance(refused, Error) and refused.name == "DBERR_ALREADY_OPEN"
    finally:
        project._handle.release()
    assert project.list("Parameter") == []

    # A database waits: the other thread's call runs once the first ends.
    with Database.open(demo_database) as database:
        database._handle.acquire()
        outcome = []
        waiting = threading.Thread(target=lambda: outcome.append(database.tables()))
        try:
            waiting.start()
            waiting.join(0.2)
            assert waiting.is_alive() and outcome == []  # not refused: waiting its turn
        finally:
            database._handle.release()
        waiting.join(60)
        assert outcome == [["Table1", "Table2", "Table3", "Table4"]]


def test_many_threads_on_one_database_take_turns(demo_database):
    with Database.open(demo_database) as database:
        shared = database.rows("SELECT E FROM Table1 UNION ALL SELECT E FROM Table1")
        outcomes = []

        def read():
            for _ in range(50):
                try:
                    outcomes.append(len(list(database.rows("Table1"))))
                    outcomes.append(len(database.tables()))
                    next(shared, None)  # one iterator stepped by every thread
                except qdprojectdb.Error as error:
                    outcomes.append(error.name)

        threads = [threading.Thread(target=read) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert sorted(outcomes) == [2] * 200 + [4] * 200
