#include "host/media.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace host {

namespace {

constexpr const char* kLibrary = "libglimsa-sdl.so";
constexpr const char* kEntry = "glimsaMedia";

// The folder of the running executable, where the build puts the library.
std::filesystem::path executableFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : self.parent_path();
}

}  // namespace

Media* loadMedia(std::string& why) {
    static Media* loaded = nullptr;
    static std::string failure;
    if (loaded != nullptr || !failure.empty()) {
        why = failure;
        return loaded;
    }
    using Entry = Media* (*)();
    // A program linked with the library (a test) has the entry already.
    void* entry = dlsym(RTLD_DEFAULT, kEntry);
    if (entry == nullptr) {
        const std::string path = (executableFolder() / kLibrary).string();
        // Kept loaded to the end of the process: SDL's threads and handlers live in it.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* error = dlerror();
            failure = error != nullptr ? error : "cannot load " + path;
            why = failure;
            return nullptr;
        }
        entry = dlsym(library, kEntry);
        if (entry == nullptr) {
            failure = path + " has no " + kEntry;
            why = failure;
            return nullptr;
        }
    }
    loaded = reinterpret_cast<Entry>(entry)();
    return loaded;
}

}  // namespace host
