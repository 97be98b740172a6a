# Shown verbatim in README.md; tests/readme keeps the two equal and runs it.
import sys
from qdprojectdb import Database, Project

folder, jet_file = sys.argv[1], sys.argv[2]
with Project.create(folder, "P1") as project:
    project.write("Parameter!Body!DATA1.MPM", b"hello")
    print([info.name for info in project.list("Parameter")], project.count("Parameter"))
with Database.open(jet_file) as database:
    for row in database.rows("SELECT A, E FROM Table1 WHERE E > ?", [0]):
        print(row["A"], row[1])
