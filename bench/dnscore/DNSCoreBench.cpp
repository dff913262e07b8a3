// How fast the core reads a large list and answers from it. Run the release
// build: build/release/bench/dnscore/dnscore_bench

#include "StewardDNSCore/ListFile.h"
#include "StewardDNSCore/Resolver.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace steward::dns;

namespace {

// Deterministic names shaped like a real block list: one to three labels
// under a handful of top-level domains.
std::vector<std::string> names(std::size_t count) {
    static const char* tlds[] = {"com", "net", "org", "info", "io", "de", "ru", "xyz"};
    std::mt19937_64 random(20261216);
    std::vector<std::string> out;
    out.reserve(count);
    auto label = [&] {
        std::string s(4 + random() % 10, 'a');
        for (char& c : s) {
            c = static_cast<char>('a' + random() % 26);
        }
        return s;
    };
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = label() + std::to_string(i % 1000);
        for (std::size_t k = random() % 3; k > 0; --k) {
            name = label() + "." + name;
        }
        out.push_back(name + "." + tlds[random() % 8]);
    }
    return out;
}

std::string listText(const std::vector<std::string>& list, bool hosts) {
    std::string text;
    for (const auto& n : list) {
        if (hosts) {
            text += "0.0.0.0 ";
        }
        text += n;
        text += '\n';
    }
    return text;
}

void parse(benchmark::State& state, bool hosts) {
    const auto list = names(static_cast<std::size_t>(state.range(0)));
    const std::string text = listText(list, hosts);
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
        value.policy.content = ListFile::domains(listText(value.listed, false));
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

void BM_ActionBlockedA(benchmark::State& state) {
    const Loaded& l = loaded(static_cast<std::size_t>(state.range(0)));
    const Upstreams upstreams{{{"192.0.2.1", 53}}, {}};
    std::vector<Bytes> queries;
    for (std::size_t i = 0; i < 1024; ++i) {
        const std::string name = "www." + l.listed[i * 97 % l.listed.size()];
        Bytes q{0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
        std::size_t start = 0;
        while (start <= name.size()) {
            auto dot = name.find('.', start);
            if (dot == std::string::npos) {
                dot = name.size();
            }
            q.push_back(static_cast<std::uint8_t>(dot - start));
            q.insert(q.end(), name.begin() + static_cast<long>(start),
                     name.begin() + static_cast<long>(dot));
            start = dot + 1;
        }
        q.insert(q.end(), {0, 0, 1, 0, 1});
        queries.push_back(std::move(q));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Resolver::action(queries[i++ & 1023], l.policy, upstreams));
    }
}

} // namespace

BENCHMARK(BM_ParsePlainList)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseHostsList)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecideListedSubdomain)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_DecideUnlistedDeepName)->Arg(1000000);
BENCHMARK(BM_ActionBlockedA)->Arg(1000000);

BENCHMARK_MAIN();
