#!/usr/bin/env bash
# run_with_gc_stress.sh SCRIPT [ARGS...]  (interpreter in $SQ_BIN)
# Runs SCRIPT with the collector running at every new object, so a corpus
# run through this wrapper checks that no object is used after a
# collection freed it.
exec "$SQ_BIN" --gc-stress "$@"
