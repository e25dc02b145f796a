#!/usr/bin/env bash
# run_as_bytecode.sh SCRIPT [ARGS...]  (interpreter in $SQ_BIN)
# Compiles SCRIPT, writes it as a compiled closure file, loads that file back
# and runs it, so a corpus run through this wrapper checks that compiled
# files behave exactly like their source.
set -u
script=$1; shift
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sqbytecode.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT
cat > "$tmp/driver.nut" <<EON
local f = loadfile("$script", true);
writeclosuretofile("$tmp/compiled.cnut", f);
return loadfile("$tmp/compiled.cnut")();
EON
"$SQ_BIN" "$tmp/driver.nut" "$@"
