// The outermost handler of a command: whatever escaped its run (the host's memory running out, a
// library's failure) ends it with one line on standard error and status 1, never an abort.
#pragma once

#include <cstdio>
#include <exception>
#include <new>

namespace host {

// Call from a catch-all handler only (it rethrows the exception being handled to name it).
inline int reportEscapedFailure(const char* command, std::FILE* out = stderr) noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        std::fprintf(out, "%s: out of host memory\n", command);
    } catch (const std::exception& e) {
        std::fprintf(out, "%s: %s\n", command, e.what());
    } catch (...) {
        std::fprintf(out, "%s: an unexpected failure\n", command);
    }
    return 1;
}

}  // namespace host
