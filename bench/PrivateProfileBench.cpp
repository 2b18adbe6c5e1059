// Reading and writing one key of a System file, an ordinary one and one with a 10 MB line
// (a damaged file is read key by key when it is loaded).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/PrivateProfile.h"

namespace {

std::string MakeFile(size_t longLine) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kv-profile-bench-" + std::to_string(getpid()) + ".ini"))
                                 .string();
    std::ofstream out(path, std::ios::binary);
    out << "[Config]\r\nNote=" << std::string(longLine, 'n') << "\r\n";
    for (int i = 0; i < 40; ++i) out << "Key" << i << " = " << i << "\r\n";
    out << "\r\n[User]\r\nMsgDisplayTime = 5\r\n\r\n[System]\r\nLeftSlope = \r\n\r\n[Data]\r\n";
    for (int i = 0; i < 200; ++i) out << "1500,4.25,-0.041234,0.043210,12.75\r\n";
    return path;
}

void BM_ReadKey(benchmark::State& state) {
    const std::string file = MakeFile(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            win::GetPrivateProfileString("User", "MsgDisplayTime", "5", 256, file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_ReadKey)->Arg(10)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_WriteKey(benchmark::State& state) {
    const std::string file = MakeFile(static_cast<size_t>(state.range(0)));
    int i = 0;
    for (auto _ : state)
        win::WritePrivateProfileString("System", "LeftSlope", std::to_string(++i), file);
    std::filesystem::remove(file);
}
BENCHMARK(BM_WriteKey)->Arg(10)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
