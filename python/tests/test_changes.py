"""Changes through the package: Database.execute with parameters and its
counts, the transaction context committed and rolled back, a unique key's
refusal as IntegrityError, refusals of read-only opens, and the DB-API's
commit, rollback and rowcount on a writable connection; on copies of Jet
files and on SQLite files."""

import shutil
import sqlite3

import pytest

import qdprojectdb
from qdprojectdb import Database, dbapi


@pytest.fixture(params=["delTestV1997.mdb", "delTestV2000.mdb", None])
def subject(request, tmp_path):
    """A file with the table "Table" (a, b) and TableUnique1_temp (row, data
    with a unique index): a copy of a Jet file, or an SQLite file."""
    if request.param is None:
        path = tmp_path / "changes.db"
        connection = sqlite3.connect(str(path))
        connection.executescript("""
            CREATE TABLE "Table" (a TEXT(50), b TEXT(50));
            INSERT INTO "Table" VALUES ('z', 'y'), ('v', 'u');""")
        connection.close()
        return path
    jet = request.getfixturevalue("jet_data")
    path = tmp_path / request.param
    shutil.copyfile(jet / "corpus" / request.param, path)
    return path


ALL = 'SELECT a, b FROM "Table"'


def rows_of(path):
    with Database.open(path) as database:
        return sorted(tuple(row) for row in database.rows(ALL))


def test_execute_counts_its_rows(subject):
    with Database.open(subject, writable=True) as database:
        assert database.writable
        for sql, parameters, changed in [
            ('INSERT INTO "Table" (a, b) VALUES (?, ?)', ["x", "w"], 1),
            ('UPDATE "Table" SET b = ? WHERE a <> ?', ["same", "x"], 2),
            ('DELETE FROM "Table" WHERE a = ?', ["v"], 1),
            ('DELETE FROM "Table" WHERE a = ?', ["nothing"], 0),
        ]:
            assert database.execute(sql, parameters) == changed, sql
        with pytest.raises(qdprojectdb.DatabaseError) as refused:
            database.execute('DELETE FROM "Table" WHERE a = ?')  # a value missing
        assert refused.value.engine_code == 25
    assert rows_of(subject) == [("x", "w"), ("z", "same")]


def test_transaction_commits_or_rolls_back(subject):
    before = rows_of(subject)
    with Database.open(subject, writable=True) as database:
        with pytest.raises(KeyError):
            with database.transaction():
                database.execute('DELETE FROM "Table"')
                raise KeyError("left half-way")
        assert rows_of(subject) == before
        with database.transaction():
            database.execute('INSERT INTO "Table" VALUES (?, ?)', ["n", "1"])
            with pytest.raises(qdprojectdb.DatabaseError):
                database.execute('UPDATE "Table" SET nosuch = 1')  # undone alone
            assert database.execute('UPDATE "Table" SET b = b || ? WHERE a = ?', ["+", "n"]) == 1
            assert rows_of(subject) == before  # not yet for other readers
    assert rows_of(subject) == sorted(before + [("n", "1+")])


def test_unique_key_is_an_integrity_error(tmp_path, jet_data):
    path = tmp_path / "unique.mdb"
    shutil.copyfile(jet_data / "corpus" / "testIndexPropertiesV2003.mdb", path)
    with Database.open(path, writable=True) as database:
        with pytest.raises(dbapi.IntegrityError) as refused:
            database.execute("INSERT INTO TableUnique1_temp VALUES (?, ?)", ["r", "stuff"])
        assert refused.value.engine_code == 19


def test_read_only_opens_refuse_changes(subject):
    content = subject.read_bytes()
    with Database.open(subject) as database:
        assert not database.writable
        for change in (lambda: database.execute('DELETE FROM "Table"'), database.begin):
            with pytest.raises(dbapi.NotSupportedError) as refused:
                change()
            assert refused.value.engine_code == 8
    with Database.open(subject, writable=True) as database:
        with pytest.raises(dbapi.ProgrammingError):
            database.commit()  # none begun
    assert subject.read_bytes() == content


def test_dbapi_commit_rollback_and_rowcount(subject):
    before = rows_of(subject)
    with dbapi.connect(subject, writable=True) as connection:
        cursor = connection.cursor()
        cursor.execute('DELETE FROM "Table"')
        assert cursor.rowcount == 2
        connection.rollback()
        assert rows_of(subject) == before
        cursor.executemany('INSERT INTO "Table" VALUES (?, ?)', [("p", "1"), ("q", "2")])
        assert cursor.rowcount == 2
        connection.commit()
        assert len(cursor.execute(ALL).fetchall()) == 4
        cursor.execute('DELETE FROM "Table" WHERE a = ?', ("p",))
    # Closed without a commit: dropped.
    assert rows_of(subject) == sorted(before + [("p", "1"), ("q", "2")])
