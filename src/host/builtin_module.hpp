// The module the emulated PC serves as glimsa.mod when neither the program's folder nor the
// command line supplies one. Made at build time by the glimsa-builtin-module tool.
#pragma once

#include <cstdint>
#include <span>

namespace host {

std::span<const std::uint8_t> builtinModule();

}  // namespace host
