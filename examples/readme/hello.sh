#!/bin/sh
# Shown verbatim in README.md; tests/readme keeps the two equal and runs it.
set -e
folder=$1 jet_file=$2
qdproj create "$folder" P1
printf 'hello' | qdproj write "$folder" P1 'Parameter!Body!DATA1.MPM'
qdproj count "$folder/P1" Parameter
qdproj read "$folder/P1" 'Parameter!Body!DATA1.MPM'; echo
qdproj tables "$jet_file"
qdproj table "$jet_file" 'SELECT A, E FROM Table1 WHERE E > 0' --csv
