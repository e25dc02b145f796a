#!/usr/bin/env bash
# run_corpus_subset.sh RUNNER INTERPRETER CORPUSDIR [EXCLUDE_PREFIX...]
# Runs the conformance corpus through RUNNER (squirrel/tests/run_corpus.sh),
# leaving out scripts whose names start with one of EXCLUDE_PREFIX (areas
# whose libraries are not built yet). Fails clearly if the corpus is absent.
set -u
runner=$1; interp=$2; corpus=$3; shift 3
if [ ! -d "$corpus" ] || [ ! -x "$runner" ]; then
    echo "conformance corpus not found: $corpus (expected squirrel/tests/corpus in the repository)" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/sqsubset.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
for script in "$corpus"/*.nut; do
    name=$(basename -- "$script" .nut)
    skip=0
    for prefix in "$@"; do
        case "$name" in "$prefix"*) skip=1 ;; esac
    done
    [ $skip -eq 1 ] && continue
    ln -s "$script" "$work/$name.nut"
    [ -f "$corpus/$name.out" ] && ln -s "$corpus/$name.out" "$work/$name.out"
done
exec "$runner" "$interp" "$work"
