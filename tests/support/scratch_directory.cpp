/*
 * Makes a uniquely named folder for one object and deletes it in the destructor, opening up locked
 * folders on the way down. The file helpers all pass through write_text and read_text, which work
 * in binary mode, so bytes and line ends stay as given and errors are thrown from one place each.
 */
#include "tests/support/scratch_directory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

scratch_directory::scratch_directory()
{
    // mkdtemp replaces the six X's in this very buffer, so afterwards the string holds the real
    // name.
    std::string pattern = (fs::temp_directory_path() / "quintaro_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch folder from " + pattern);
    path_ = pattern;
}

scratch_directory::~scratch_directory()
{
    std::error_code ignored;
    const auto owner_all = fs::perms::owner_all;
    // The top folder comes first, since the walk below could not open it otherwise.
    fs::permissions(path_, owner_all, fs::perm_options::add, ignored);
    // Symbolic links are not followed: a link out of the folder must not
    // lend its target new rights.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); !ignored && it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // The iterator enters a folder on the next increment, so its rights must be back before
        // that.
        if (!it->is_symlink(ignored) && it->is_directory(ignored))
            fs::permissions(it->path(), owner_all, fs::perm_options::add, ignored);
    }
    ignored.clear();
    fs::remove_all(path_, ignored);
}

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a late write error is seen by the check below.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& data)
{
    write_text(path, std::string(data.begin(), data.end()));
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    const std::string text = read_text(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}
