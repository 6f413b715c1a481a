// A fresh folder under the system's temporary directory, removed again at the end of the test.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dos_test {

// Owns the folder for the object's lifetime. The process id separates parallel test processes;
// within one process, objects alive together need different names.
class TempFolder {
  public:
    explicit TempFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("glimsa-" + name + "-" + std::to_string(::getpid()))) {
        // Clears what an earlier run with the same name and process id may have left.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would terminate the program.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    // A copy's destructor would delete the folder still used by the original.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path file = path_ / name;
        // Lets the name contain subfolders.
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the data is flushed before
        // the path is returned.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return file;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace dos_test
