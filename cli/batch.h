// Many inputs at once: folders expanded into their files, work spread over threads, results
// handed on in input order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvane::cli {

// The files named, with every folder replaced by the regular files below it, in name order.
// A name that is neither is kept, so that its error is reported in its place.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& inputs);

// "-j N": at least 1; 0 or none means the number of processors.
unsigned JobCount(std::optional<std::int64_t> requested);

// Runs work(i) for i in 0 .. n-1 on up to jobs threads and passes each result to emit on the
// calling thread, in order of i, as soon as it and all before it are done.
template <class Result>
void RunInOrder(std::size_t n, unsigned jobs, const std::function<Result(std::size_t)>& work,
                const std::function<void(std::size_t, Result&)>& emit) {
  if (jobs <= 1 || n <= 1) {
    for (std::size_t i = 0; i < n; ++i) {
      Result r = work(i);
      emit(i, r);
    }
    return;
  }
  std::vector<std::optional<Result>> results(n);
  std::mutex mutex;
  std::condition_variable ready;
  std::size_t next = 0;
  auto worker = [&] {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard lock(mutex);
        if (next >= n) return;
        i = next++;
      }
      Result r = work(i);
      {
        std::lock_guard lock(mutex);
        results[i] = std::move(r);
      }
      ready.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::min<std::size_t>(jobs, n); ++t) threads.emplace_back(worker);
  for (std::size_t i = 0; i < n; ++i) {
    std::optional<Result> r;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return results[i].has_value(); });
      r = std::move(results[i]);
      results[i].reset();
    }
    emit(i, *r);
  }
  for (auto& t : threads) t.join();
}

}  // namespace korvane::cli
