"""Tables through the package: every kind of value of an SQLite file, and
every table of the Jet test files compared value by value with their
expected rows."""

import datetime
import decimal
import itertools
import pickle
import sqlite3
import uuid
from pathlib import Path

import pytest

import qdprojectdb
from qdprojectdb import Database, Field


def make_sqlite(path: Path, script: str) -> None:
    """An SQLite file at path, made by another program than the library."""
    connection = sqlite3.connect(str(path))
    connection.executescript(script)
    connection.commit()
    connection.close()


def test_every_kind_of_an_sqlite_file(tmp_path):
    path = tmp_path / "kinds.db"
    make_sqlite(path, """
        CREATE TABLE Kinds (B BOOLEAN, I INTEGER, C CURRENCY, D DOUBLE, T DATETIME,
                            S TEXT, X BLOB, G GUID);
        INSERT INTO Kinds VALUES (1, -9000000000, 12.3456, 0.5, '1899-12-31 12:00:00',
                                  'text ä', x'00ff', '{01020304-0506-0708-090A-0B0C0D0E0F10}');
        INSERT INTO Kinds VALUES (NULL, NULL, NULL, NULL, NULL, '', x'', NULL);
        CREATE TABLE Second (A INTEGER);
    """)
    before = path.read_bytes()
    with Database.open(path) as database:
        assert database.tables() == ["Kinds", "Second"]
        assert database.fields("Kinds") == [
            Field("B", 1, 1), Field("I", 4, 4), Field("C", 5, 8), Field("D", 7, 8),
            Field("T", 8, 8), Field("S", 10, database.fields("Kinds")[5].size),
            Field("X", 11, 0), Field("G", 15, 16)]
        assert database.fields("Kinds")[2].type_name == "Currency"
        rows = database.rows("Kinds")
        assert next(rows) == (
            True, -9000000000, decimal.Decimal("12.3456"), 0.5,
            datetime.datetime(1899, 12, 31, 12, 0), "text ä", b"\x00\xff",
            uuid.UUID("01020304-0506-0708-090A-0B0C0D0E0F10"))
        assert next(rows) == (None, None, None, None, None, "", b"", None)
        with pytest.raises(StopIteration):
            next(rows)
        assert list(database.rows("SELECT I * 2, S FROM Kinds WHERE B = 1")) == [
            (-18000000000, "text ä")]
        assert list(database.rows("Second")) == []
        with pytest.raises(qdprojectdb.ProgrammingError) as caught:
            database.rows("DELETE FROM Kinds")
        assert "DELETE statements are not run: the database is opened to read it only" in caught.value.cause
        assert "no table" not in caught.value.cause and "no such table" not in caught.value.cause
    assert path.read_bytes() == before  # read-only, never changed


def test_rows_take_names_and_give_dicts(tmp_path):
    path = tmp_path / "names.db"
    make_sqlite(path, "CREATE TABLE T (Id INTEGER, Name TEXT, name2 TEXT);"
                      "INSERT INTO T VALUES (7, 'seven', 'x');")
    with Database.open(path) as database:
        row = next(database.rows("SELECT Id, Name, name2, Id AS Name FROM T"))
    assert isinstance(row, qdprojectdb.Row) and isinstance(row, tuple)
    assert row == (7, "seven", "x", 7) and row[1] == "seven" and row[-1] == 7
    assert (row["Id"], row["NAME"], row["name2"], row[1:3]) == (7, "seven", "x", ("seven", "x"))
    assert row.keys() == ["Id", "Name", "name2", "Name"]
    assert [field.name for field in row.fields()] == row.keys()
    assert row.as_dict() == {"Id": 7, "Name": "seven", "name2": "x"}  # the first of a name
    with pytest.raises(KeyError, match="Missing"):
        row["Missing"]
    assert pickle.loads(pickle.dumps(row)) == (7, "seven", "x", 7)
    id_, name, _, _ = row  # unpacks as a tuple


GUID = uuid.UUID("01020304-0506-0708-090A-0B0C0D0E0F10")


@pytest.mark.parametrize("value, quoted", [
    (None, "NULL"),
    (True, "1"),
    (-9000000000, "-9000000000"),
    (0.5, "0.5"),
    (2.0, "2.0"),
    ("it's'; DROP TABLE T; --", "'it''s''; DROP TABLE T; --'"),
    ("ä", "'ä'"),
    (b"\x00\xff", "X'00FF'"),
    (bytearray(b"\x01"), "X'01'"),
    (decimal.Decimal("-12.3400"), "-12.34"),
    (decimal.Decimal("12345678901234567"), "12345678901234567"),
    (datetime.datetime(1974, 9, 21), "27293"),
    (datetime.date(1974, 9, 21), "27293"),
    (datetime.datetime(1900, 1, 1, 12), "2.5"),
    (datetime.datetime(1899, 12, 29, 6), "-1.25"),  # before day 0: the time stays positive
    (GUID, "X'0403020106050807090A0B0C0D0E0F10'"),
])
def test_parameters_are_bound_as_values(demo_database, value, quoted):
    with Database.open(demo_database) as database:
        assert list(database.rows("SELECT quote(?)", [value])) == [(quoted,)]


def test_parameters_select_rows(tmp_path, demo_database):
    with Database.open(demo_database) as database:
        rows = database.rows("SELECT A FROM Table1 WHERE E = ? AND F = ? AND G = ? AND H = ? "
                             "AND I = ?", (333333333, 444.555, datetime.datetime(1974, 9, 21),
                                           decimal.Decimal("3.5"), True))
        assert list(rows) == [("abcdefg",)]
        assert database.fields("SELECT A, ? AS X FROM Table1", [1])[0] == Field("A", 10, 50)
    path = tmp_path / "hostile.db"
    hostile = "x' OR '1'='1"
    make_sqlite(path, "CREATE TABLE T (Id INTEGER, Name TEXT);"
                      "INSERT INTO T VALUES (1, 'plain'), (2, 'x'' OR ''1''=''1');")
    with Database.open(path) as database:
        query = "SELECT Id FROM T WHERE Name = ?"
        assert list(database.rows(query, [hostile])) == [(2,)]
        assert list(database.rows(query, ["x"])) == []


@pytest.mark.parametrize("parameters, error", [
    ([[1]], TypeError),
    ([object()], TypeError),
    ("ab", TypeError),                      # text is no sequence of values here
    ({"a": 1}, TypeError),                  # nor is a mapping
    ([2**64], ValueError),
    ([decimal.Decimal("NaN")], ValueError),
    ([datetime.datetime(2000, 1, 1, tzinfo=datetime.timezone.utc)], ValueError),
    ([decimal.Decimal("1" * 39)], ValueError),
    ([], qdprojectdb.ProgrammingError),     # one parameter, no value
    ([1, 2], qdprojectdb.ProgrammingError),
])
def test_parameters_that_cannot_be_bound(demo_database, parameters, error):
    with Database.open(demo_database) as database:
        with pytest.raises(error):
            database.rows("SELECT ?", parameters)
        with pytest.raises(qdprojectdb.ProgrammingError, match="a table takes no parameters"):
            database.rows("Table1", [1])
        assert database.tables()[0] == "Table1"  # and the database serves on


def test_rows_are_read_lazily_and_end_with_the_database(tmp_path):
    path = tmp_path / "many.db"
    make_sqlite(path, "CREATE TABLE T (A INTEGER);"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
                      "INSERT INTO T SELECT i FROM n;")
    database = Database.open(path)
    first, second = database.rows("T"), database.rows("SELECT A FROM T ORDER BY A DESC")
    assert next(first) == (1,) and next(second) == (5000,)  # two at once, interleaved
    assert next(first) == (2,) and next(second) == (4999,)
    first.close()
    with pytest.raises(StopIteration):
        next(first)
    with database.rows("T") as rows:
        assert rows.fields() == [Field("A", 4, 4)]
        assert sum(row[0] for row in rows) == 5000 * 5001 // 2
    database.close()
    with pytest.raises(qdprojectdb.DatabaseError) as caught:
        next(second)
    assert caught.value.name == "DBERR_DB_NOT_OPEN"
    database.close()  # again: nothing


def test_queries_end_at_their_bounds(tmp_path):
    path = tmp_path / "small.db"
    make_sqlite(path, "CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1), (2);")
    endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c"
    before = qdprojectdb.set_query_limits(steps=100000, value_bytes=1000)
    try:
        assert qdprojectdb.query_limits() == qdprojectdb.QueryLimits(
            100000, before.milliseconds, 1000, before.heap_bytes)
        with Database.open(path) as database:
            with pytest.raises(qdprojectdb.DatabaseError) as caught:
                list(database.rows(endless))  # rows come until the bound stops them
            assert caught.value.name == "DBERR_FILE_READ"
            assert "100000 steps" in caught.value.cause
            with pytest.raises(qdprojectdb.DatabaseError) as caught:
                database.rows("SELECT printf('%.*c', 2000000000, 'x')")
            assert "at most 1000 bytes" in caught.value.cause
            assert list(database.rows("SELECT sum(A) FROM T")) == [(3,)]
        with pytest.raises(ValueError):
            qdprojectdb.set_query_limits(steps=-1)
    finally:
        qdprojectdb.set_query_limits(before.steps, before.milliseconds, before.value_bytes,
                                     before.heap_bytes)
    assert qdprojectdb.query_limits() == before


def test_demo_database(demo_database):
    with Database.open(demo_database) as database:
        assert database.tables() == ["Table1", "Table2", "Table3", "Table4"]
        assert "MSysObjects" in database.tables(system=True)
        rows = list(database.rows("Table1"))
    assert rows[1] == ("abcdefg", "hijklmnop", 2, 222, 333333333, 444.555,
                       datetime.datetime(1974, 9, 21), decimal.Decimal("3.5000"), True)


def escaped(text: str) -> str:
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def canonical(value, field: Field) -> str:
    """A value in the form of the expected rows."""
    if value is None:
        return "\\N"
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, datetime.datetime):
        value += datetime.timedelta(microseconds=500000)  # to the nearest second
        return "%04d-%02d-%02d %02d:%02d:%02d" % (
            value.year, value.month, value.day, value.hour, value.minute, value.second)
    if isinstance(value, decimal.Decimal):
        return format(value, "f")
    if isinstance(value, bytes):
        return value.hex()
    if isinstance(value, uuid.UUID):
        return "{%s}" % str(value).upper()
    if isinstance(value, str):
        return escaped(value)
    return str(value)


def same(expected: str, value, field: Field) -> bool:
    if isinstance(value, float) and expected != "\\N":
        return float(expected) == value or (value != value and expected.lower() == "nan")
    return canonical(value, field) == expected


def read_tsv(path: Path):
    lines = path.read_text(encoding="utf-8").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line.split("\t") for line in lines]


def pairs(rows, expected):
    """Rows and expected lines side by side; a missing one on either side is None."""
    return itertools.zip_longest(rows, expected)


def test_jet_files_give_their_expected_rows(jet_data):
    checked = 0
    for expected in sorted((jet_data / "expected").iterdir()):
        password = "ucanaccess" if expected.name == "password.mdb" else None
        with Database.open(jet_data / "corpus" / expected.name, password) as database:
            tables = read_tsv(expected / "_tables.tsv")[1:]
            assert sorted(database.tables(), key=str.lower) == [t[0] for t in tables]
            for table, count, stem in tables:
                fields = database.fields(table)
                want_fields = read_tsv(expected / (stem + ".fields.tsv"))[1:]
                assert [(f.name, f.type, f.size) for f in fields] == [
                    (name, int(type_code), int(size)) for _, name, type_code, size in want_fields]
                rows = 0
                for row, want in pairs(database.rows(table), read_tsv(expected / (stem + ".rows.tsv"))):
                    assert row is not None and want is not None, (expected.name, table, rows)
                    for value, text, field in zip(row, want, fields):
                        assert same(text, value, field), (expected.name, table, rows, field, value, text)
                    rows += 1
                assert rows == int(count), (expected.name, table)
                checked += 1
    assert checked > 40


def test_damaged_jet_files_fail_or_read_exactly(jet_data):
    """Each damaged file: a DatabaseError, or exactly the intact file's rows."""
    for line in read_tsv(jet_data / "damaged" / "MANIFEST.tsv"):
        name, fault = line[0], line[1]
        intact = fault.split(":")[0].split(" ")[0]
        try:
            with Database.open(jet_data / "damaged" / name) as database:
                for table in database.tables():
                    stem = table  # every damaged file's tables have plain names
                    want = read_tsv(jet_data / "expected" / intact / (stem + ".rows.tsv"))
                    fields = database.fields(table)
                    got = 0
                    for row, expected in pairs(database.rows(table), want):
                        assert row is not None and expected is not None, (name, table, got)
                        assert all(same(t, v, f) for v, t, f in zip(row, expected, fields)), name
                        got += 1
                    assert got == len(want), (name, table)
        except qdprojectdb.DatabaseError as error:
            assert error.code != 0 and error.name.startswith("DBERR_"), name


def cooked(value, raw, field):
    """The value rows() gives for the value rows(raw=True) gave, by the field's type."""
    if raw is None:
        return None
    if field.type == 8:  # Date: days
        return qdprojectdb.database.date_value(raw)
    if field.type == 5:  # Currency: ten-thousandths
        return (decimal.Decimal(raw) / 10000).quantize(decimal.Decimal("0.0001"))
    if field.type == 20 or (field.type == 7 and isinstance(raw, bytes)):  # Decimal: its text
        return decimal.Decimal(raw.decode("ascii"))
    if field.type == 15:  # GUID: its bytes
        return uuid.UUID(bytes_le=raw)
    return raw


def test_raw_values_are_what_the_typed_ones_are_made_of(tmp_path, jet_data):
    path = tmp_path / "kinds.db"
    make_sqlite(path, """
        CREATE TABLE Kinds (C CURRENCY, T DATETIME, G GUID, S TEXT);
        INSERT INTO Kinds VALUES (12.3456, '1899-12-31 12:00:00',
                                  '{01020304-0506-0708-090A-0B0C0D0E0F10}', 'ä');
    """)
    with Database.open(path) as database:
        assert list(database.rows("Kinds", raw=True)) == [
            (123456, 1.5, bytes.fromhex("0403020106050807090a0b0c0d0e0f10"), "ä")]
    checked = 0
    for expected in sorted((jet_data / "expected").iterdir()):
        password = "ucanaccess" if expected.name == "password.mdb" else None
        with Database.open(jet_data / "corpus" / expected.name, password) as database:
            for table in database.tables():
                fields = database.fields(table)
                for typed, raw in itertools.zip_longest(database.rows(table),
                                                        database.rows(table, raw=True)):
                    assert raw.keys() == typed.keys()
                    assert tuple(cooked(t, r, f) for t, r, f in zip(typed, raw, fields)) == typed
                checked += 1
    assert checked > 40


def test_rows_larger_than_a_batch_and_its_buffer(tmp_path):
    path = tmp_path / "big.db"
    make_sqlite(path, "CREATE TABLE T (A INTEGER, S TEXT);"
                      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000)"
                      " INSERT INTO T SELECT x, CASE WHEN x % 1000 = 0 THEN printf('%.*c', 200000, 'y')"
                      " ELSE 'x' END FROM c;")
    with Database.open(path) as database:
        rows = list(database.rows("T"))
    assert [row[0] for row in rows] == list(range(1, 3001))
    assert [len(row["S"]) for row in rows if row[0] % 1000 == 0] == [200000] * 3
    assert all(row["S"] == "x" for row in rows if row[0] % 1000)
