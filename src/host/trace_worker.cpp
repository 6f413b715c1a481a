/*
 * Formats and writes blocks of trace events on a second thread. push moves a block into a bounded
 * queue, run takes blocks until the queue yields no more, and finish closes the queue and joins
 * the thread. The destructor calls finish too, so finished_ guards against a second join.
 */
#include "host/trace_worker.hpp"

#include <cerrno>
#include <cstring>

#include "host/process_setup.hpp"

namespace host {

namespace {
// Blocks of 16,384 events (256 KB) each, up to 8 waiting.
constexpr std::size_t kQueueBlocks = 8;
}  // namespace

TraceWorker::TraceWorker(std::FILE* file) : file_(file), queue_(kQueueBlocks) {
    thread_ = startWorkerThread([this] { run(); });
}

TraceWorker::~TraceWorker() {
    finish();
}

void TraceWorker::push(std::vector<machine::TraceEvent>&& events) {
    queue_.put(std::move(events));
}

void TraceWorker::finish() {
    if (finished_) {
        return;
    }
    queue_.close();
    thread_.join();
    finished_ = true;
}

void TraceWorker::run() {
    while (std::optional<std::vector<machine::TraceEvent>> events = queue_.take()) {
        text_.clear();
        machine::Trace::format(*events, text_);
        // After a failure blocks are still taken but not written, so push does not wait on a full
        // queue.
        if (error_.empty() && std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) {
            error_ = std::string("cannot write this file (") + std::strerror(errno) + ")";
            failing_.store(true);
        }
    }
    if (std::fflush(file_) != 0 && error_.empty()) {
        error_ = std::string("cannot write this file (") + std::strerror(errno) + ")";
    }
}

}  // namespace host
