// The module the emulated PC serves as glimsa.mod when neither the program's folder nor the
// command line supplies one: the composed glimsa.mod, embedded at build time
// (tools/builtin-module).
#pragma once

#include <cstdint>
#include <span>

namespace host {

std::span<const std::uint8_t> builtinModule();

}  // namespace host
