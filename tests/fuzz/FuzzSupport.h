// What the fuzz targets share: how a broken promise ends the run, and scratch folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// libFuzzer's entry points, which each target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace tinar::fuzz
{

/** Ends the run as a crash, so libFuzzer keeps the input: for a promise the code broke without crashing. */
[[noreturn]] inline void fail (const std::string& what)
{
    std::fprintf (stderr, "==FUZZ== broken promise: %s\n", what.c_str());
    std::fflush (stderr);
    std::abort();
}

inline void require (bool condition, const std::string& what)
{
    if (! condition)
        fail (what);
}

/** The folder the script gives each target to write in (TMPDIR), else /tmp. */
inline std::string scratchRoot()
{
    const char* tmp = std::getenv ("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? std::string (tmp) : std::string ("/tmp");
}

} // namespace tinar::fuzz
