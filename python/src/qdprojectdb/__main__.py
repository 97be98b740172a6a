"""Quick looks from the command line: ``python -m qdprojectdb COMMAND ...``.

    tables FILE [--system]              the tables of a database file
    table FILE TABLE_OR_QUERY [-p V]... a table's rows, or a query's, as CSV
    list FOLDER NAME KIND               the data files of one kind of a project

Exit status 0, 1 when the library reports a failure, 2 for wrong arguments.
qdproj does all of this and more; this is for a machine with Python only.
"""

from __future__ import annotations

import argparse
import csv
import sys
from typing import Any, List, Optional

from . import Database, Error, Project


def _text(value: Any) -> str:
    """A value as a CSV field: empty for NULL, hexadecimal for bytes."""
    if value is None:
        return ""
    if isinstance(value, bytes):
        return value.hex()
    return str(value)


def _tables(arguments: argparse.Namespace) -> None:
    with Database.open(arguments.file, arguments.password) as database:
        for name in database.tables(system=arguments.system):
            print(name)


def _table(arguments: argparse.Namespace) -> None:
    with Database.open(arguments.file, arguments.password) as database:
        with database.rows(arguments.source, arguments.param) as rows:
            writer = csv.writer(sys.stdout, lineterminator="\n")
            writer.writerow([field.name for field in rows.fields()])
            for row in rows:
                writer.writerow([_text(value) for value in row])


def _list(arguments: argparse.Namespace) -> None:
    with Project.open(arguments.folder, arguments.name) as project:
        for info in project.list(arguments.kind):
            print("%s\t%s\t%d\t%s\t%s" % (info.name, info.type_name, info.size,
                                          info.modified.isoformat(sep=" "), info.comment_text))


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python -m qdprojectdb", description="Quick looks at databases and projects.")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)
    tables = commands.add_parser("tables", help="the tables of a database file")
    tables.add_argument("file")
    tables.add_argument("--password", help="the database password of a Jet file")
    tables.add_argument("--system", action="store_true", help="the engine's own tables too")
    tables.set_defaults(run=_tables)
    table = commands.add_parser("table", help="the rows of a table or an SQL query, as CSV")
    table.add_argument("file")
    table.add_argument("source", metavar="TABLE_OR_QUERY")
    table.add_argument("-p", "--param", action="append", default=[], metavar="VALUE",
                       help="the text of the query's next '?' parameter (repeat for more)")
    table.add_argument("--password", help="the database password of a Jet file")
    table.set_defaults(run=_table)
    listing = commands.add_parser("list", help="the data files of one kind of a project")
    listing.add_argument("folder")
    listing.add_argument("name")
    listing.add_argument("kind", help="Program, Parameter, ... or Project")
    listing.set_defaults(run=_list)
    return parser


def main(argv: Optional[List[str]] = None) -> int:
    arguments = _parser().parse_args(argv)
    # Names and values that do not decode come out escaped, never as a crash.
    for stream in (sys.stdout, sys.stderr):
        reconfigure = getattr(stream, "reconfigure", None)
        if reconfigure is not None:
            reconfigure(errors="backslashreplace")
    try:
        arguments.run(arguments)
    except BrokenPipeError:  # the reader stopped early (| head)
        sys.stdout = None  # type: ignore[assignment]  # nothing more to flush
        return 0
    except (Error, OSError, ValueError) as error:
        print("python -m qdprojectdb: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
