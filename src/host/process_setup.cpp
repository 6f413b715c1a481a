#include "host/process_setup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace host {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int number) {
    stopSignal = number;
}

}  // namespace

void ensureStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free descriptor: this one, as the lower ones are open.
            const int opened = open("/dev/null", O_RDWR);
            if (opened != fd && opened >= 0) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
}

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read waiting for a key returns with EINTR, so the stop is seen at once.
    action.sa_flags = 0;
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(number, &action, nullptr);
    }
}

sigset_t stopSignalSet() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stops, number);
    }
    return stops;
}

std::thread startWorkerThread(std::function<void()> work) {
    // A new thread starts with its creator's mask: block the stop signals around its creation.
    const sigset_t stops = stopSignalSet();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    struct Restore {
        const sigset_t* mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
    } restore{&before};
    return std::thread(std::move(work));
}

int stopSignalStatus() {
    const int number = stopSignal;
    if (number == 0) {
        return 0;
    }
    return number == SIGHUP ? 128 + SIGHUP : 130;
}

}  // namespace host
