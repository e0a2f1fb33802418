#pragma once

#include <cstdio>
#include <cstdlib>

// An invariant the fuzzed code must keep: broken, the run stops with a crash the fuzzer keeps as a finding.
inline void check(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}
