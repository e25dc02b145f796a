// Included by include.nut: counts its runs.
if (!("include_runs" in getroottable())) include_runs <- 0;
include_runs++;
