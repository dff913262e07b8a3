// How fast the core reads a large list and answers from it. Run the release
// build: build/release/bench/dnscore/dnscore_bench

#include "StewardDNSCore/ListFile.h"
#include "StewardDNSCore/Resolver.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace steward::dns;

namespace {

// Deterministic names shaped like a real block list: one to three labels
// under a handful of top-level domains, as list text, one name a line.
std::string listText(std::size_t count, bool hosts) {
    static const char* tlds[] = {"com", "net", "org", "info", "io", "de", "ru", "xyz"};
    std::mt19937_64 random(20261216);
    std::string text;
    text.reserve(count * 32);
    auto label = [&] {
        for (std::size_t n = 4 + random() % 10; n > 0; --n) {
            text += static_cast<char>('a' + random() % 26);
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (hosts) {
            text += "0.0.0.0 ";
        }
        for (std::size_t k = random() % 3; k > 0; --k) {
            label();
            text += '.';
        }
        label();
        text += std::to_string(i % 1000);
        text += '.';
        text += tlds[random() % 8];
        text += '\n';
    }
    return text;
}

std::vector<std::string> names(std::size_t count) {
    std::vector<std::string> out;
    const std::string text = listText(count, false);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find('\n', pos);
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

void parse(benchmark::State& state, bool hosts) {
    const std::string text = listText(static_cast<std::size_t>(state.range(0)), hosts);
    std::size_t entries = 0;
    std::size_t memory = 0;
    for (auto _ : state) {
        const DomainSet set = ListFile::domains(text);
        entries = set.size();
        memory = set.memoryBytes();
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["names"] = static_cast<double>(entries);
    state.counters["bytes/name"] = static_cast<double>(memory) / static_cast<double>(entries);
    state.counters["set MB"] = static_cast<double>(memory) / 1e6;
}

void BM_ParsePlainList(benchmark::State& state) {
    parse(state, false);
}
void BM_ParseHostsList(benchmark::State& state) {
    parse(state, true);
}

struct Loaded {
    FilterPolicy policy;
    std::vector<std::string> listed;
};

const Loaded& loaded(std::size_t count) {
    static std::size_t loadedCount = 0;
    static Loaded value;
    if (loadedCount != count) {
        value.listed = names(count);
        value.policy = FilterPolicy{};
        value.policy.content = ListFile::domains(listText(count, false));
        value.policy.exceptions = {"ok.example.com"};
        loadedCount = count;
    }
    return value;
}

void BM_DecideListedSubdomain(benchmark::State& state) {
    const Loaded& l = loaded(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string name = "sub." + l.listed[i++ % l.listed.size()];
        benchmark::DoNotOptimize(l.policy.decide(name));
    }
}

void BM_DecideUnlistedDeepName(benchmark::State& state) {
    const Loaded& l = loaded(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(l.policy.decide("a.b.c.d.e.f.cdn.unlisted-example.com"));
    }
}

// Queries for names under listed domains, spread over the whole list, so the
// lookups miss the caches as they do in a daemon under load. The queries lie
// back to back and are read in order, as a daemon reads what it just received.
const std::vector<ByteView>& blockedQueries(const Loaded& l) {
    static Bytes storage;
    static std::vector<ByteView> queries;
    if (!queries.empty()) {
        return queries;
    }
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < 65536; ++i) {
        const std::string name = "www." + l.listed[i * 15 % l.listed.size()];
        const std::size_t begin = storage.size();
        storage.insert(storage.end(), {0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0});
        std::size_t start = 0;
        while (start <= name.size()) {
            auto dot = name.find('.', start);
            if (dot == std::string::npos) {
                dot = name.size();
            }
            storage.push_back(static_cast<std::uint8_t>(dot - start));
            storage.insert(storage.end(), name.begin() + static_cast<long>(start),
                           name.begin() + static_cast<long>(dot));
            start = dot + 1;
        }
        storage.insert(storage.end(), {0, 0, 1, 0, 1});
        sizes.push_back(storage.size() - begin);
    }
    std::size_t at = 0;
    for (const std::size_t size : sizes) {
        queries.emplace_back(storage.data() + at, size);
        at += size;
    }
    return queries;
}

// One query at a time.
void BM_ActionBlockedA(benchmark::State& state) {
    const Loaded& l = loaded(static_cast<std::size_t>(state.range(0)));
    const Upstreams upstreams{{{"192.0.2.1", 53}}, {}};
    const auto& queries = blockedQueries(l);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Resolver::action(queries[i++ & 65535], l.policy, upstreams));
    }
}

// As the daemon answers a received batch: the batch's lookups prefetched
// first, then each query answered. Reported per query.
void BM_ActionBlockedBatch(benchmark::State& state) {
    const Loaded& l = loaded(1000000);
    const Upstreams upstreams{{{"192.0.2.1", 53}}, {}};
    const auto& queries = blockedQueries(l);
    const auto batch = static_cast<std::size_t>(state.range(0));
    std::vector<Resolver::PreparedQuery> prepared(batch);
    std::size_t i = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < batch; ++k) {
            Resolver::prepare(prepared[k], queries[i + k], l.policy);
        }
        for (std::size_t k = 0; k < batch; ++k) {
            Resolver::prefetchEntries(prepared[k], l.policy);
        }
        for (std::size_t k = 0; k < batch; ++k) {
            benchmark::DoNotOptimize(Resolver::action(prepared[k], l.policy, upstreams));
        }
        i = i + 2 * batch > queries.size() ? 0 : i + batch;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}

} // namespace

BENCHMARK(BM_ParsePlainList)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseHostsList)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecideListedSubdomain)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_DecideUnlistedDeepName)->Arg(1000000);
BENCHMARK(BM_ActionBlockedA)->Arg(1000000);
BENCHMARK(BM_ActionBlockedBatch)->Arg(1)->Arg(8)->Arg(32);

namespace {

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// What a daemon holding a 1M-name list keeps resident, and whether replacing
// the list again and again (a reload per list change) lets that creep up.
void memoryReport() {
    const double base = residentMegabytes();
    std::string text = listText(1000000, true);
    auto policy = std::make_shared<FilterPolicy>();
    policy->content = ListFile::domains(text);
    std::string().swap(text);
    const double loaded = residentMegabytes();
    for (int i = 0; i < 5; ++i) {
        std::string again = listText(1000000, true);
        auto next = std::make_shared<FilterPolicy>();
        next->content = ListFile::domains(again);
        policy = next;
    }
    const double reloaded = residentMegabytes();
    // The list texts were freed to the general heap, which may keep them;
    // the sets themselves give their pages back when they go.
    malloc_trim(0);
    std::printf("1M-name hosts list: set %.1f MB in use; process resident %.1f MB before, "
                "%.1f MB after loading, %.1f MB after 5 reloads, %.1f MB once the heap "
                "returns the freed list texts\n",
                static_cast<double>(policy->content.memoryBytes()) / 1e6, base, loaded, reloaded,
                residentMegabytes());
}

} // namespace

int main(int argc, char** argv) {
    memoryReport();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
