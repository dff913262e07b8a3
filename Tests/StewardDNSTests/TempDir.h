/*
 * Gives a test its own scratch directory that lasts as long as the object and turns bare file
 * names into paths inside it.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace steward::dns::testkit {

// A private folder under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so it needs a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "steward-dns-XXXXXX");
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // Taking an error code keeps a failed removal from throwing in the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary | std::ios::trunc) << text;
    }
    void remove(const std::string& name) const { std::filesystem::remove(file(name)); }

private:
    std::string path_;
};

} // namespace steward::dns::testkit
