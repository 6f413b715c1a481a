#include "module/loader.hpp"

#include "module/loaded_module.hpp"

namespace mod {

LoadedModule loadedModule;

// Not built yet.
std::uint16_t loadModule(const char* /*fileName*/) {
    return 0;
}
void freeModule() {}
void resetLoaderState() {
    loadedModule = LoadedModule{};
}

}  // namespace mod
