#include "web/wasm_runtime.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "machine/machine.hpp"

extern "C" {
__attribute__((import_module("env"), import_name("glimsa_yield"))) void glimsa_yield();
}

namespace web {

namespace {
bool ended = false;
int status = 0;
}  // namespace

void yieldToPage() {
    glimsa_yield();
}

void endRun(int exitStatus) {
    ended = true;
    status = exitStatus;
    // The page sees the end and never resumes: the unwind is for good.
    glimsa_yield();
    std::abort();  // reached only without Asyncify
}

bool runEnded() {
    return ended;
}
int runStatus() {
    return status;
}
void resetRun() {
    ended = false;
    status = 0;
}

}  // namespace web

// The C++ runtime's throw, for a target without exception handling: the two exceptions that end
// a run end it; anything else is a fault, reported and trapped.
extern "C" {

void* __cxa_allocate_exception(std::size_t size) noexcept {
    void* object = std::malloc(size);
    if (object == nullptr) {
        std::abort();
    }
    return object;
}

[[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*)(void*)) {
    if (*type == typeid(machine::ProgramExit)) {
        web::endRun(static_cast<machine::ProgramExit*>(object)->status);
    }
    if (*type == typeid(machine::HostStop)) {
        web::endRun(static_cast<machine::HostStop*>(object)->status);
    }
    const char* what = type->name();
    if (*type == typeid(std::runtime_error) || *type == typeid(std::logic_error) ||
        *type == typeid(std::invalid_argument) || *type == typeid(std::out_of_range) ||
        *type == typeid(std::length_error)) {
        what = static_cast<std::exception*>(object)->what();
    } else if (*type == typeid(std::bad_alloc)) {
        what = "out of memory";
    }
    std::fprintf(stderr, "glimsa: stopped: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // extern "C"
