// Times one operation of ours beside a peer that does the same work (a
// plain tool on the same file or directory). The two run in turn, round after
// round, the first place changing every round, so that both meet the same
// load of the machine and the same page cache; the benchmark's counters are
// the median of each and their ratio:
//
//   ours_ms=52.1 peer_ms=48.9 ratio=1.07
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ours and peer each return false when they failed; the benchmark then
// stops with an error.
inline void run_beside(benchmark::State& state, const std::function<bool()>& ours,
                       const std::function<bool()>& peer) {
    std::vector<double> our_times, peer_times;
    auto timed = [](const std::function<bool()>& work, std::vector<double>& times) {
        auto start = std::chrono::steady_clock::now();
        bool done = work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        return done;
    };
    bool ours_first = true;
    for (auto _ : state) {
        bool done = ours_first ? timed(ours, our_times) && timed(peer, peer_times)
                               : timed(peer, peer_times) && timed(ours, our_times);
        if (!done) {
            state.SkipWithError("a run failed");
            return;
        }
        ours_first = !ours_first;
    }
    double ours_ms = median(our_times), peer_ms = median(peer_times);
    state.counters["ours_ms"] = ours_ms;
    state.counters["peer_ms"] = peer_ms;
    state.counters["ratio"] = peer_ms > 0 ? ours_ms / peer_ms : 0;
}

}  // namespace bench
