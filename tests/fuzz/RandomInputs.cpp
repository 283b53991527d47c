// A fuzz target's driver for a tree built without libFuzzer (the Release tree, with the compiler
// and the optimisation the plug-in ships with): random inputs of random length for a bounded
// time, or the files named on the command line.
//   Target --seconds=N [--seed=S] [--max-len=L]
//   Target file...
// An input that stops the target is written to "crash-random-input" in the current folder first,
// so that it replays with the target given that file, here or under libFuzzer.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{
std::vector<std::uint8_t> input;

// Only what a signal handler may call.
void keepInput(int signal)
{
    const int file = ::open("crash-random-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file >= 0)
    {
        [[maybe_unused]] const auto written = ::write(file, input.data(), input.size());
        ::close(file);
    }
    constexpr char note[] = "RandomInputs: the input that stopped the target is in crash-random-input\n";
    [[maybe_unused]] const auto shown = ::write(STDERR_FILENO, note, sizeof note - 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

long option(int argc, char** argv, const char* name, long fallback)
{
    const auto prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            return std::strtol(argv[i] + prefix.size(), nullptr, 10);
    return fallback;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strncmp(argv[1], "--", 2) != 0)
    {
        for (int i = 1; i < argc; ++i)
        {
            std::ifstream file(argv[i], std::ios::binary);
            input.assign(std::istreambuf_iterator<char>(file), {});
            LLVMFuzzerTestOneInput(input.data(), input.size());
        }
        return 0;
    }

    const auto seconds = option(argc, argv, "seconds", 10);
    const auto seed = option(argc, argv, "seed", (long) std::random_device{}());
    const auto maxLength = (std::size_t) option(argc, argv, "max-len", 512);
    std::printf("RandomInputs: seed %ld, %ld s, inputs of up to %zu bytes\n", seed, seconds, maxLength);
    std::fflush(stdout);
    for (const int signal : {SIGABRT, SIGSEGV, SIGFPE, SIGILL, SIGBUS})
        std::signal(signal, keepInput);

    std::mt19937_64 random((std::uint64_t) seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        input.resize(std::uniform_int_distribution<std::size_t>(0, maxLength)(random));
        for (auto& byte : input)
            byte = (std::uint8_t) random();
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    std::printf("RandomInputs: %ld inputs\n", runs);
    return 0;
}
