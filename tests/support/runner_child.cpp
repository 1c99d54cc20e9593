// The program the runner's test starts: each argument is one thing to do,
// in order, so that one table row can spell a whole run.
//   echo          copy standard input to standard output
//   out:TEXT      write TEXT to standard output    err:TEXT  to standard error
//   flood:N       write N bytes of 'x' to standard output
//   env:NAME      write NAME's value, or "<unset>"
//   cwd           write the working directory's last component
//   close         close standard output and standard error
//   sleep:S       sleep S seconds                  allocate:M  touch M MiB
//   exit:N        exit with status N               abort       raise SIGABRT
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const std::string value = word.substr(word.find(':') + 1);
        if (word == "echo") {
            int c;
            while ((c = std::getchar()) != EOF)
                std::putchar(c);
        } else if (word.starts_with("out:")) {
            std::fputs(value.c_str(), stdout);
        } else if (word.starts_with("err:")) {
            std::fputs(value.c_str(), stderr);
        } else if (word.starts_with("flood:")) {
            for (long n = std::atol(value.c_str()); n > 0; --n)
                std::putchar('x');
        } else if (word.starts_with("env:")) {
            const char* found = std::getenv(value.c_str());
            std::fputs(found != nullptr ? found : "<unset>", stdout);
        } else if (word == "cwd") {
            char path[4096];
            if (getcwd(path, sizeof path) != nullptr)
                std::fputs(std::strrchr(path, '/') + 1, stdout);
        } else if (word == "close") {
            std::fflush(stdout);
            close(1);
            close(2);
        } else if (word.starts_with("sleep:")) {
            std::fflush(stdout);
            sleep(static_cast<unsigned>(std::atoi(value.c_str())));
        } else if (word.starts_with("allocate:")) {
            std::vector<char> block(static_cast<size_t>(std::atol(value.c_str())) << 20, 1);
            std::printf("%d", block.empty() ? 0 : block.back());
        } else if (word.starts_with("exit:")) {
            std::fflush(stdout);
            std::exit(std::atoi(value.c_str()));
        } else if (word == "abort") {
            std::fflush(stdout);
            std::abort();
        }
    }
    return 0;
}
