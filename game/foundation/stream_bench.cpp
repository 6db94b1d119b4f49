// Save stream throughput: 50 MB of mixed records written and read in the text
// and compact forms, against fwrite / fread of the same bytes.
#include "game/foundation/qelstream.h"

#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include "cmake/bench/bench_smoke.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Passed to the stream as one value by writeRecord and read back the same way by readRecord.
struct Vec {
    float x, y, z;
};

// 50 MB; 1 MB in the smoke run.
const int kTargetBytes = qelbench::sized(50 * 1024 * 1024, 1024 * 1024);

// The folder is made on the first call and its path kept in a static, so the benchmarks and the
// cleanup in main all see the same one. mkdtemp overwrites the X characters in place, which is why
// the template is a writable array and not a string literal.
std::string benchFolder() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/qelbenchXXXXXX";
        dir = mkdtemp(tmpl);
    }
    return dir;
}

// Values vary with i so that records differ in content and, in text, in length. Record 50, for
// example, has owner 2 (50 & 7), mass 18.5, reference {4, 50} (50 % 46 is 4) and position (50,
// -0.5, 1234.5).
void writeRecord(cssStream& s, int i) {
    s << 1 << " iOwner: " << (i & 7) << " fMass: " << (static_cast<float>(i) * 0.37f) << " prTarget: "
      << cssObjectRef{i % 46, i} << " rPos: " << Vec{static_cast<float>(i), -0.5f, 1234.5f}
      << " acName: \"" << "Escort Group" << "\"" << " bAlive: " << true << "\n";
}

// The variables must keep the types and order of the values in writeRecord; the labels are not
// named here. The name buffer has room for the 12 characters of "Escort Group" and a terminator.
// Failure is checked once, after the whole chain.
bool readRecord(cssStream& s) {
    int version, owner;
    float mass;
    cssObjectRef ref;
    Vec pos;
    char name[32];
    bool alive;
    s >> version >> owner >> mass >> ref >> pos >> name >> alive;
    return !s.bFailed();
}

// Writes records until the stream holds 50 MB; returns the record count.
int fill(cssStream& s) {
    // The length is tested before each record, so the stream ends at or just past the target, by
    // less than one record. Readers need the returned count to know how many records to ask for.
    int i = 0;
    while (s.iGetLength() < kTargetBytes) writeRecord(s, i++);
    return i;
}

// One path for each form. The write, read and load benchmarks share these paths, so those that
// load write the file themselves first and do not depend on run order.
std::string fileFor(bool compact) { return benchFolder() + (compact ? "/bench.bin" : "/bench.txt"); }

void BM_StreamWrite(benchmark::State& state) {
    bool compact = state.range(0) != 0;
    std::string file = fileFor(compact);
    int64_t bytes = 0;
    for (auto _ : state) {
        // Opening, filling and closing are all inside the timed loop, so the cost of getting the
        // data to disk is part of the result.
        cssStream s(STREAM_SAVE | (compact ? STREAM_COMPACT : 0), file.c_str(), STREAM_SEPARATORS);
        fill(s);
        // The length is taken while the stream is still open, before vClose.
        bytes += s.iGetLength();
        s.vClose();
    }
    state.SetBytesProcessed(bytes);
}

void BM_StreamRead(benchmark::State& state) {
    bool compact = state.range(0) != 0;
    std::string file = fileFor(compact);
    int records;
    {
        // Setup outside the timed loop. The inner scope destroys the saving stream before a
        // loading stream opens the same file.
        cssStream s(STREAM_SAVE | (compact ? STREAM_COMPACT : 0), file.c_str(), STREAM_SEPARATORS);
        records = fill(s);
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        cssStream s(STREAM_LOAD | (compact ? STREAM_COMPACT : 0), file.c_str(), STREAM_SEPARATORS);
        for (int i = 0; i < records; ++i)
            if (!readRecord(s)) state.SkipWithError("read failed");
        bytes += s.iGetLength();
        s.vFree();
    }
    state.SetBytesProcessed(bytes);
}

// Building the data in memory, without the file.
void BM_StreamBuildOnly(benchmark::State& state) {
    bool compact = state.range(0) != 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        cssStream s;
        // A null file name gives a stream that lives in memory only, so the difference from
        // BM_StreamWrite is the cost of the file.
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        fill(s);
        bytes += s.iGetLength();
    }
    state.SetBytesProcessed(bytes);
}

// The two halves of a read: loading the file, and parsing the loaded data.
void BM_StreamLoadOnly(benchmark::State& state) {
    bool compact = state.range(0) != 0;
    std::string file = fileFor(compact);
    {
        cssStream s(STREAM_SAVE | (compact ? STREAM_COMPACT : 0), file.c_str(), STREAM_SEPARATORS);
        fill(s);
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        cssStream s(STREAM_LOAD | (compact ? STREAM_COMPACT : 0), file.c_str(), STREAM_SEPARATORS);
        // No record is read here; the length alone tells how much was loaded.
        bytes += s.iGetLength();
    }
    state.SetBytesProcessed(bytes);
}

void BM_StreamParseOnly(benchmark::State& state) {
    bool compact = state.range(0) != 0;
    cssStream s;
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    int records = fill(s);
    int64_t bytes = 0;
    for (auto _ : state) {
        // The same stream is parsed again in each iteration, so it must go back to the start;
        // otherwise the second pass would begin at the end of the data.
        s.vSeek(0, STREAM_SEEK_SET);
        for (int i = 0; i < records; ++i)
            if (!readRecord(s)) state.SkipWithError("read failed");
        bytes += s.iGetLength();
    }
    state.SetBytesProcessed(bytes);
}

// The same bytes through fwrite / fread.
std::vector<char> sameBytes(bool compact) {
    cssStream s;
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    fill(s);
    // Copied into a vector because the stream, a local, is gone once the function returns.
    return std::vector<char>(s.pcGetData(), s.pcGetData() + s.iGetLength());
}

void BM_RawWrite(benchmark::State& state) {
    bool compact = state.range(0) != 0;
    std::vector<char> data = sameBytes(compact);
    std::string file = benchFolder() + "/raw.bin";
    for (auto _ : state) {
        // Opening with "wb" empties the file, so each iteration writes the full data again and the
        // file does not grow.
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(data.size()) * state.iterations());
}

// fread into a buffer allocated for the read, as a loader does.
void BM_RawReadFreshBuffer(benchmark::State& state) {
    bool compact = state.range(0) != 0;
    std::vector<char> data = sameBytes(compact);
    std::string file = benchFolder() + "/raw.bin";
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    for (auto _ : state) {
        // Allocating and freeing inside the loop charges each read for fresh memory, which
        // BM_RawRead avoids by reusing one buffer.
        char* in = static_cast<char*>(std::malloc(data.size()));
        FILE* f = std::fopen(file.c_str(), "rb");
        size_t n = std::fread(in, 1, data.size(), f);
        std::fclose(f);
        // Keeps the compiler from dropping the buffer as unused.
        benchmark::DoNotOptimize(in);
        std::free(in);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(data.size()) * state.iterations());
}

// fwrite to a temporary file, flushed to disk and renamed into place: the
// safe save every stream close performs.
void BM_RawWriteSafe(benchmark::State& state) {
    bool compact = state.range(0) != 0;
    std::vector<char> data = sameBytes(compact);
    std::string file = benchFolder() + "/raw.bin";
    for (auto _ : state) {
        // The temporary file sits beside the target, so the rename stays within one file system
        // and replaces the old file in one step.
        std::string tmp = file + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        // fflush must come before fsync: it hands the bytes buffered by stdio to the kernel, and
        // fsync can only force out what the kernel already holds.
        std::fflush(f);
        ::fsync(fileno(f));
        std::fclose(f);
        std::rename(tmp.c_str(), file.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(data.size()) * state.iterations());
}

void BM_RawRead(benchmark::State& state) {
    bool compact = state.range(0) != 0;
    std::vector<char> data = sameBytes(compact);
    std::string file = benchFolder() + "/raw.bin";
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    // Allocated once, before timing starts, so the loop measures opening, reading and closing
    // without allocation.
    std::vector<char> in(data.size());
    for (auto _ : state) {
        FILE* f = std::fopen(file.c_str(), "rb");
        size_t n = std::fread(in.data(), 1, in.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(data.size()) * state.iterations());
}

}  // namespace

// The argument picks the form in each benchmark: 0 is text, 1 is compact.
BENCHMARK(BM_StreamWrite)->Arg(0)->Arg(1)->ArgName("compact")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrite)->Arg(0)->Arg(1)->ArgName("compact")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRead)->Arg(0)->Arg(1)->ArgName("compact")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamBuildOnly)->Arg(0)->Arg(1)->ArgName("compact")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteSafe)->Arg(0)->Arg(1)->ArgName("compact")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamLoadOnly)->Arg(0)->Arg(1)->ArgName("compact")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamParseOnly)->Arg(0)->Arg(1)->ArgName("compact")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadFreshBuffer)->Arg(0)->Arg(1)->ArgName("compact")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead)->Arg(0)->Arg(1)->ArgName("compact")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const int code = qelbench::iMain(argc, argv);
    // The folder goes only after the benchmarks have run, since they share it. With an error code
    // passed in, a failed removal does not throw and the exit code stays that of the run.
    std::error_code ec;
    std::filesystem::remove_all(benchFolder(), ec);
    return code;
}
