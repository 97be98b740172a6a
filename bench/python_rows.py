#!/usr/bin/env python3
"""Rows per second of the Python package on a SQLite table of 100,000 rows
and 6 fields, typed and raw, beside Python's own sqlite3 module on the same
file. Run it with the package importable (PYTHONPATH=python/src) and
QDPROJECTDB_LIBRARY naming the library:

    QDPROJECTDB_LIBRARY=build/lib/libqdprojectdb.so PYTHONPATH=python/src \\
        python3 bench/python_rows.py
"""

import sqlite3
import sys
import tempfile
import time
from pathlib import Path

import qdprojectdb

ROWS = 100_000
REPEATS = 3


def make_table(path: Path) -> None:
    connection = sqlite3.connect(str(path))
    connection.executescript(f"""
        CREATE TABLE T (Id INTEGER, Name TEXT, Price DOUBLE, Stock INTEGER, Note TEXT,
                        Ratio DOUBLE);
        WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < {ROWS})
        INSERT INTO T SELECT x, 'name ' || x, x * 0.25, x % 97, printf('note %08d', x),
                             x / 7.0 FROM c;
    """)
    connection.commit()
    connection.close()


def best_rate(read) -> float:
    """Rows per second of the fastest of REPEATS reads of every row."""
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        count = read()
        best = min(best, time.perf_counter() - start)
        assert count == ROWS, count
    return ROWS / best


def main() -> int:
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "rows.db"
        make_table(path)

        def package(raw: bool):
            def read() -> int:
                with qdprojectdb.Database.open(path) as database:
                    kwargs = {"raw": True} if raw else {}
                    return sum(1 for _ in database.rows("T", **kwargs))
            return read

        def module() -> int:
            connection = sqlite3.connect(str(path))
            try:
                return sum(1 for _ in connection.execute("SELECT * FROM T"))
            finally:
                connection.close()

        rates = {"sqlite3 module": best_rate(module), "package": best_rate(package(False))}
        try:
            rates["package raw=True"] = best_rate(package(True))
        except TypeError:  # a package without the raw option
            pass
        limit = rates["sqlite3 module"]
        for name, rate in rates.items():
            print(f"{name:18} {rate:12,.0f} rows/s  {limit / rate:6.2f} times slower than sqlite3")
    return 0


if __name__ == "__main__":
    sys.exit(main())
