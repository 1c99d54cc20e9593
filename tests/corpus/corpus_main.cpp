// quintaro_corpus: measures the arranger on a corpus of MIDI files and
// prints each figure against its target with PASS or FAIL.
//
//   quintaro_corpus [--jobs N] [--show N] [--human FOLDER]... FOLDER-OR-FILE...
//
// Folders are searched for *.mid (any case); --human folders for songs
// tabbed by people (*.sw.xml), measured against their tabbers. Exit
// status: 0 when every target passes, 1 when one fails, 2 for bad
// arguments or no files.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/corpus/corpus_report.h"
#include "tests/corpus/human_report.h"
#include "tests/corpus/corpus_run.h"

namespace fs = std::filesystem;

namespace {

bool is_midi_name(const fs::path& p)
{
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".mid" || ext == ".midi" || ext == ".kar";
}

int usage(const char* why)
{
    std::fprintf(stderr, "quintaro_corpus: %s\nusage: quintaro_corpus [--jobs N] [--show N] [--human FOLDER]... FOLDER-OR-FILE...\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned jobs = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    size_t show = 3;
    std::vector<fs::path> roots, human_roots;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--jobs" || a == "--show") && i + 1 < argc) {
            const long n = std::strtol(argv[++i], nullptr, 10);
            if (n < (a == "--jobs" ? 1 : 0) || n > 1000)
                return usage("--jobs and --show need a number (jobs at least 1)");
            if (a == "--jobs")
                jobs = static_cast<unsigned>(n);
            else
                show = static_cast<size_t>(n);
        } else if (a == "--human" && i + 1 < argc) {
            human_roots.emplace_back(argv[++i]);
        } else if (!a.empty() && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else {
            roots.emplace_back(a);
        }
    }
    if (roots.empty())
        return usage("no folder or file given");

    // The files, sorted, each named relative to the root it was found under.
    struct entry {
        std::string path, name;
    };
    std::string missing;
    auto gather = [&missing](const std::vector<fs::path>& from, bool (*wanted)(const fs::path&)) {
        std::vector<entry> found;
        for (const fs::path& root : from) {
            std::error_code error;
            if (fs::is_directory(root, error)) {
                for (auto it = fs::recursive_directory_iterator(root, error);
                     !error && it != fs::recursive_directory_iterator(); it.increment(error))
                    if (it->is_regular_file(error) && wanted(it->path()))
                        found.push_back({it->path().string(), fs::relative(it->path(), root, error).string()});
            } else if (fs::exists(root, error)) {
                found.push_back({root.string(), root.filename().string()});
            } else if (missing.empty()) {
                missing = root.string();
            }
        }
        std::sort(found.begin(), found.end(), [](const entry& a, const entry& b) { return a.name < b.name; });
        return found;
    };
    const std::vector<entry> files = gather(roots, is_midi_name);
    const std::vector<entry> human_files =
        gather(human_roots, [](const fs::path& p) { return is_human_tab_name(p.filename().string()); });
    if (!missing.empty())
        return usage(("no such file or folder: " + missing).c_str());
    if (files.empty())
        return usage("no MIDI files found");
    if (!human_roots.empty() && human_files.empty())
        return usage("no human tabs (*.sw.xml) found");

    // Files are measured on `jobs` threads; results are summed in file order.
    const auto start = std::chrono::steady_clock::now();
    std::vector<file_result> results(files.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < jobs; ++j)
        workers.emplace_back([&] {
            for (size_t i = next++; i < files.size(); i = next++)
                results[i] = measure_file(files[i].path, files[i].name);
        });
    for (std::thread& w : workers)
        w.join();
    // Sums of the whole corpus and of each source: the first folder of a
    // file's name (a file given by itself is its own source).
    file_result total;
    std::vector<source_result> sources;
    for (size_t i = 0; i < files.size(); ++i) {
        total.add(results[i]);
        const std::string& name = files[i].name;
        const std::string source = name.substr(0, name.find('/'));
        if (sources.empty() || sources.back().first != source)
            sources.emplace_back(source, file_result{});
        sources.back().second.add(results[i]);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    bool pass = print_report(total, sources, seconds, show);
    if (!human_roots.empty()) {
        std::vector<human_song_result> songs(human_files.size());
        for (size_t i = 0; i < human_files.size(); ++i)
            songs[i] = measure_human_song(human_files[i].path, human_files[i].name);
        pass = print_human_report(songs, show) && pass;
    }
    return pass ? 0 : 1;
}
