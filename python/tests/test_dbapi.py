"""The DB-API 2.0 module as a caller of PEP 249 (and pandas) uses it."""

import datetime
import decimal
import sqlite3
import warnings

import pytest

import qdprojectdb
from qdprojectdb import dbapi


@pytest.fixture
def connection(tmp_path):
    path = tmp_path / "parts.db"
    made = sqlite3.connect(str(path))
    made.executescript("""
        CREATE TABLE Parts (Id INTEGER, Name TEXT, Price CURRENCY, Image BLOB);
        INSERT INTO Parts VALUES (1, 'bolt', 0.25, x'00'), (2, 'nut', 0.1, NULL),
                                 (3, 'it''s; DROP TABLE Parts', 12.5, x'ff');
    """)
    made.commit()
    made.close()
    with dbapi.connect(path) as opened:
        yield opened


def test_module_globals_and_exception_classes():
    assert (dbapi.apilevel, dbapi.threadsafety, dbapi.paramstyle) == ("2.0", 2, "qmark")
    # PEP 249's tree, on the package's own classes.
    assert dbapi.Error is qdprojectdb.Error and dbapi.DatabaseError is qdprojectdb.DatabaseError
    assert issubclass(dbapi.Warning, Exception) and issubclass(dbapi.Error, Exception)
    assert issubclass(dbapi.InterfaceError, dbapi.Error)
    for name in ("DataError", "OperationalError", "IntegrityError", "InternalError",
                 "ProgrammingError", "NotSupportedError"):
        assert issubclass(getattr(dbapi, name), dbapi.DatabaseError), name
        assert getattr(dbapi.Connection, name) is getattr(dbapi, name)
    assert dbapi.NUMBER == 4 and dbapi.STRING == 10 and dbapi.DATETIME == 8
    assert dbapi.BINARY == 11 and dbapi.NUMBER != 10 and dbapi.ROWID != 4
    assert dbapi.Date(2000, 1, 2) == datetime.date(2000, 1, 2)
    assert dbapi.Binary(b"\0") == b"\0"
    assert dbapi.TimestampFromTicks(0).year in (1969, 1970)


def test_query_fetch_and_describe(connection):
    cursor = connection.cursor()
    assert cursor.description is None and cursor.rowcount == -1
    assert cursor.execute("SELECT Id, Name, Price FROM Parts WHERE Id >= ? ORDER BY Id",
                          (2,)) is cursor
    assert cursor.description == (("Id", 4, None, 4, None, None, None),
                                  ("Name", 10, None, cursor.description[1][3], None, None, None),
                                  ("Price", 5, None, 8, None, None, None))
    row = cursor.fetchone()
    assert row == (2, "nut", decimal.Decimal("0.1000")) and row["Name"] == "nut"
    assert cursor.rowcount == -1  # not known before the last row
    assert cursor.fetchmany(5) == [(3, "it's; DROP TABLE Parts", decimal.Decimal("12.5000"))]
    assert cursor.fetchone() is None and cursor.fetchall() == [] and cursor.rowcount == 2

    cursor.arraysize = 2
    cursor.execute("Parts")  # a table by its name
    assert [r["Id"] for r in cursor.fetchmany()] == [1, 2]
    cursor.execute("SELECT Name FROM Parts WHERE Name = ?", ["it's; DROP TABLE Parts"])
    assert [tuple(r) for r in cursor] == [("it's; DROP TABLE Parts",)]  # matched, never run
    assert connection.execute("SELECT count(*) FROM Parts").fetchall() == [(3,)]
    assert [r.as_dict() for r in connection.execute("SELECT Id, Image FROM Parts WHERE Id < 3")] \
        == [{"Id": 1, "Image": b"\0"}, {"Id": 2, "Image": None}]
    connection.commit()
    connection.rollback()  # both have nothing to do


@pytest.mark.parametrize("call, error_class, cause", [
    (lambda c: c.cursor().execute("SELECT nonsense FROM"), dbapi.ProgrammingError, "incomplete"),
    (lambda c: c.cursor().execute("Missing"), dbapi.ProgrammingError, "Missing"),
    (lambda c: c.cursor().execute("DELETE FROM Parts"), dbapi.ProgrammingError,
     "DELETE statements are not run"),
    (lambda c: c.cursor().execute("SELECT ?", ()), dbapi.ProgrammingError, "1 parameter"),
    (lambda c: c.cursor().execute("SELECT ?", ([1],)), dbapi.ProgrammingError, "parameter 1"),
    (lambda c: c.cursor().executemany("SELECT ?", [(1,)]), dbapi.NotSupportedError, "only read"),
    (lambda c: c.cursor().fetchone(), dbapi.ProgrammingError, "no query"),
])
def test_failures_raise_the_standard_classes(connection, call, error_class, cause):
    with pytest.raises(error_class) as caught:
        call(connection)
    assert cause in caught.value.cause and caught.value.code != 0


def test_closed_objects_and_missing_files(connection, tmp_path):
    cursor = connection.cursor()
    cursor.execute("Parts")
    cursor.close()
    with pytest.raises(dbapi.ProgrammingError):
        cursor.fetchone()
    other = connection.cursor()
    connection.close()
    for call in (connection.cursor, connection.commit, lambda: other.execute("Parts")):
        with pytest.raises(dbapi.ProgrammingError):
            call()
    with pytest.raises(dbapi.OperationalError) as caught:
        dbapi.connect(tmp_path / "missing.db")
    assert caught.value.name == "DBERR_DB_OPEN"


def test_a_cause_is_said_once(jet_data):
    path = str(jet_data / "corpus" / "password.mdb")
    with pytest.raises(dbapi.OperationalError) as caught:
        dbapi.connect(path)
    assert str(caught.value).count(path) == 1, str(caught.value)
    assert str(caught.value).count("password") == 2  # the file's name and the cause
    with dbapi.connect(path, "ucanaccess") as opened:
        assert opened.database.tables(system=True)


def test_pandas_reads_a_query(connection, demo_database):
    pandas = pytest.importorskip("pandas")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)  # pandas: "other DBAPI2 objects"
        frame = pandas.read_sql_query("SELECT Id, Name FROM Parts WHERE Id > ? ORDER BY Id",
                                      connection, params=(1,))
        with dbapi.connect(demo_database) as jet:
            dates = pandas.read_sql_query("SELECT A, G FROM Table1 ORDER BY A", jet)
            chunks = list(pandas.read_sql_query("Table1", jet, chunksize=1))
    assert list(frame.columns) == ["Id", "Name"]
    assert frame.values.tolist() == [[2, "nut"], [3, "it's; DROP TABLE Parts"]]
    assert dates["G"].tolist() == [pandas.Timestamp(1981, 12, 12), pandas.Timestamp(1974, 9, 21)]
    assert [len(chunk) for chunk in chunks] == [1, 1]
