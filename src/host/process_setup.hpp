// What both commands set up before anything else: the three standard streams open, and the stop
// signals turned into a request the run honours at its next retrace.
#pragma once

#include <csignal>
#include <functional>
#include <thread>

namespace host {

// Opens /dev/null on any of file descriptors 0, 1 and 2 that is closed, so that no capture opened
// later lands on one of them (and the console text inside it).
void ensureStandardStreams();

// SIGINT, SIGTERM and SIGHUP only note that a stop was asked for: the run then ends at its next
// retrace (or at once from a key wait), with its captures closed properly.
void installStopSignals();

// SIGINT, SIGTERM and SIGHUP as a set, for blocking them.
sigset_t stopSignalSet();

// Starts a worker thread with the stop signals blocked in it, so that they always reach the main
// thread: a key wait there sleeps until one of them (or a key) wakes it, and a signal taken by a
// worker instead would leave that wait asleep.
std::thread startWorkerThread(std::function<void()> work);

// The status a run stopped by a signal ends with: 130 for SIGINT and SIGTERM, 129 for SIGHUP.
// 0 while no stop signal has arrived.
int stopSignalStatus();

}  // namespace host
