// The port trace formatted and written on a thread of its own: the emulation thread hands over
// the trace's events in blocks (Trace::sendTo) and the worker writes their lines, the same text
// the trace writes itself on the emulation thread (Trace::format).
#pragma once

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "host/block_queue.hpp"
#include "machine/trace.hpp"

namespace host {

class TraceWorker {
  public:
    // Writes to `file`, which the caller keeps open until finish() has returned.
    explicit TraceWorker(std::FILE* file);
    ~TraceWorker();
    TraceWorker(const TraceWorker&) = delete;
    TraceWorker& operator=(const TraceWorker&) = delete;

    // From the emulation thread (the trace's sink). Waits when the worker is far behind.
    void push(std::vector<machine::TraceEvent>&& events);
    // After the last block: waits until every line is written and flushed.
    void finish();
    // A write failed (after finish()): what the system said.
    bool failed() const { return !error_.empty(); }
    // A write has failed already (from the emulation thread, while the worker runs).
    bool failing() const { return failing_.load(); }
    const std::string& error() const { return error_; }

  private:
    void run();

    std::FILE* file_;
    BlockQueue<std::vector<machine::TraceEvent>> queue_;
    std::string text_;
    std::string error_;  // the worker's until finish() returns
    std::atomic<bool> failing_ = false;
    std::thread thread_;
    bool finished_ = false;
};

}  // namespace host
