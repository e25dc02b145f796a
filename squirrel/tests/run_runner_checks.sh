#!/usr/bin/env bash
# run_runner_checks.sh SQ FIXTURES
# The `sq` runner's options and how it reports scripts that run out of room:
# --version and --help answer and exit 0, a bad option exits 2, a script
# growing without end under --memory-limit ends with "out of memory" (exit
# 1, no crash), an endless recursion prints "stack overflow" with a bounded
# call stack.
set -u
sq=$1
fix=$2
fail=0
check() { # check NAME CONDITION-RESULT
    if [ "$2" = 0 ]; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi
}
out=$("$sq" --version); rc=$?
[ $rc = 0 ] && [[ "$out" == sq\ [0-9]* ]]; check "--version" $?
"$sq" --help | grep -q -- "--memory-limit"; check "--help names --memory-limit" $?
"$sq" --bogus >/dev/null 2>&1; [ $? = 2 ]; check "unknown option exits 2" $?
"$sq" --memory-limit >/dev/null 2>&1; [ $? = 2 ]; check "--memory-limit without a value exits 2" $?
"$sq" --memory-limit 12q "$fix/endless_memory.nut" >/dev/null 2>&1; [ $? = 2 ]; check "--memory-limit with a bad value exits 2" $?
err=$("$sq" --memory-limit 32m "$fix/endless_memory.nut" 2>&1 >/dev/null); rc=$?
[ $rc = 1 ] && grep -q "AN ERROR HAS OCCURED \[out of memory\]" <<<"$err"; check "endless memory ends with out of memory (exit $rc)" $?
err=$("$sq" "$fix/endless_recursion.nut" 2>&1 >/dev/null); rc=$?
[ $rc = 1 ] && grep -q "\[stack overflow\]" <<<"$err" && grep -q "^\*FUNCTION \[deeper()\]" <<<"$err" \
    && grep -q "more frames" <<<"$err" && [ "$(wc -l <<<"$err")" -lt 100 ]
check "stack overflow prints the message and a bounded call stack (exit $rc)" $?
exit $fail
