// A fresh folder of a test's own and the file helpers the end-to-end suites
// use in it.
//
// The folder is made in the temporary folder ($TMPDIR when it is set) when
// the object is made and removed with everything in it when the object
// goes: the owner of the object owns the folder. Removal first gives the
// owner back read, write and search rights on every folder below, so a test
// that took them away still leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class scratch_directory {
public:
    scratch_directory();
    ~scratch_directory();
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole-file reads and writes that throw std::runtime_error when the file
// cannot be opened or written.
void write_bytes(const std::string& path, const std::vector<uint8_t>& data);
std::vector<uint8_t> read_bytes(const std::string& path);
void write_text(const std::string& path, const std::string& text);
std::string read_text(const std::string& path);
