// The switch parser of tabcli on any argument vector.
//
// The input's NUL bytes separate the words (the first word is the program's
// name). The parser ends tabcli at its first error; here report_error throws
// and the target starts the next input from tabcli's starting state. The
// process works in a private directory, and words with a '/' are refused,
// so that -n creates files only there; each input's files are removed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/switches.h"
#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/settings.h"
#include "fuzz/fuzz_support.h"

const bool desktop_build = false;

namespace {

struct parse_stopped {};

constexpr size_t most_words = 64;

// The streams the parser opened for this input: -n may open several, and
// only the last one is left in out_stream. libFuzzer's own are not counted.
std::vector<FILE*> opened;
bool in_input = false;

}

extern "C" FILE* __real_fopen(const char* name, const char* mode);
extern "C" FILE* __wrap_fopen(const char* name, const char* mode)
{
    FILE* file = __real_fopen(name, mode);
    if (file != nullptr && in_input)
        opened.push_back(file);
    return file;
}

void report_error(const char*)
{
    throw parse_stopped{};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The usage text and the debug echo go to standard output; its pause reads
    // standard input.
    if (freopen("/dev/null", "r", stdin) == nullptr || freopen("/dev/null", "w", stdout) == nullptr)
        abort();
    if (chdir(private_directory().c_str()) != 0)
        abort();
    opened.clear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '/')
            return 0;
        if (data[i] == '\0') {
            if (words.size() == most_words)
                return 0;
            words.emplace_back();
        } else {
            words.back().push_back(static_cast<char>(data[i]));
        }
    }

    // Each word in a block of its own size, so that reading past its end shows.
    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<char*> argv;
    for (const std::string& word : words) {
        storage.emplace_back(new char[word.size() + 1]);
        std::memcpy(storage.back().get(), word.c_str(), word.size() + 1);
        argv.push_back(storage.back().get());
    }
    argv.push_back(nullptr);

    tab_options = tab_options_record{};
    midi_file_name.clear();
    out_stream = stdout;
    bool accepted = true;
    in_input = true;
    try {
        parse_switches(static_cast<int>(words.size()), argv.data());
    } catch (const parse_stopped&) {
        accepted = false;
    }
    in_input = false;

    if (accepted) {
        // What the parser lets through, the run may rely on.
        const tab_options_record& o = tab_options;
        if (!o.midi_file_given && !o.show_version)
            abort();
        if (o.tuning < 0 || o.tuning > 3 || o.transpose < -40 || o.transpose > 40 || o.tab_line_count < 10)
            abort();
        if (o.midi_file_given && midi_file_name.empty() && words.size() > 1) {
            // An empty word is a file name too; only then may the name be empty.
            bool empty_word = false;
            for (size_t i = 1; i < words.size(); ++i)
                empty_word = empty_word || words[i].empty();
            if (!empty_word)
                abort();
        }
    }

    for (FILE* file : opened)
        fclose(file);
    opened.clear();
    out_stream = nullptr;
    for (size_t i = 1; i < words.size(); ++i)
        if (!words[i].empty())
            unlink(words[i].c_str());
    return 0;
}
