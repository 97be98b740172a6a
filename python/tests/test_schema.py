"""Database.schema: the fields and indexes of a table as the file holds
them, from a SQLite file made by another program and from Jet files."""

import sqlite3

import pytest

import qdprojectdb
from qdprojectdb import Database
from qdprojectdb.schema import FieldSchema, IndexSchema


def test_sqlite_schema_gives_fields_and_indexes(tmp_path):
    path = tmp_path / "parts.db"
    connection = sqlite3.connect(str(path))
    connection.executescript('''
        CREATE TABLE "Odd ""name""" (id INTEGER PRIMARY KEY AUTOINCREMENT,
                                    price NUMERIC(18,4) NOT NULL DEFAULT 0,
                                    code TEXT(12) DEFAULT 'x', "a]b" BLOB);
        CREATE UNIQUE INDEX byCode ON "Odd ""name""" (code DESC, price);
        CREATE INDEX prices ON "Odd ""name""" (price) WHERE "price" IS NOT NULL;
    ''')
    connection.close()
    with Database.open(path) as database:
        schema = database.schema('odd "NAME"')
    assert schema.fields == (
        FieldSchema("id", 4, 4, 0, 0, True, False, None),
        FieldSchema("price", 7, 8, 18, 4, False, True, "0"),
        FieldSchema("code", 10, 12, 0, 0, False, False, "'x'"),
        FieldSchema("a]b", 11, 0, 0, 0, False, False, None),
    )
    assert set(schema.indexes) == {
        IndexSchema("", (("id", False),), True, True, False, True),
        IndexSchema("byCode", (("code", True), ("price", False)), True, False, False, False),
        IndexSchema("prices", (("price", False),), False, False, True, False),
    }
    with Database.open(path) as database:
        with pytest.raises(qdprojectdb.NotFound):
            database.schema("missing")


def test_jet_schema_gives_precision_and_indexes(jet_data):
    corpus = jet_data / "corpus"
    with Database.open(corpus / "genTypesV2000.mdb") as database:
        fields = {field.name: field for field in database.schema("AllTypes").fields}
    assert (fields["num"].type, fields["num"].precision, fields["num"].scale) == (20, 18, 4)
    assert (fields["num28"].precision, fields["num28"].scale) == (28, 0)
    assert (fields["num"].required, fields["num"].default) == (False, None)
    with Database.open(corpus / "testV1997.mdb") as database:
        fields = {field.name: field for field in database.schema("Table4").fields}
    assert fields["data"].default == "GenGUID()"  # from the column's properties
    with Database.open(corpus / "testIndexPropertiesV2003.mdb") as database:
        indexes = {index.name: index for index in database.schema("TableIgnoreNulls2").indexes}
    assert indexes["DataIndex"] == IndexSchema(
        "DataIndex", (("data1", False), ("data2", False)), False, False, True, False)
    assert indexes["PrimaryKey"].primary and indexes["PrimaryKey"].unique
