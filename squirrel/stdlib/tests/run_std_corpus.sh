#!/usr/bin/env bash
# run_std_corpus.sh RUNNER INTERPRETER CORPUSDIR
# Runs the standard-library scripts (std_*) of the conformance corpus
# through RUNNER (squirrel/tests/run_corpus.sh). Fails clearly if the corpus is
# absent.
set -u
runner=$1; interp=$2; corpus=$3
if [ ! -d "$corpus" ] || [ ! -x "$runner" ]; then
    echo "conformance corpus not found: $corpus (expected squirrel/tests/corpus in the repository)" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/sqstd.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
for script in "$corpus"/std_*.nut; do
    [ -e "$script" ] || continue
    name=$(basename -- "$script" .nut)
    ln -s "$script" "$work/$name.nut"
    [ -f "$corpus/$name.out" ] && ln -s "$corpus/$name.out" "$work/$name.out"
done
"$runner" "$interp" "$work"
