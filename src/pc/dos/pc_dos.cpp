// The PC interface served by a real PC in real mode (or by an emulator of one): each operation is
// one instruction or one software interrupt.
//
// Memory model (see glimsa.ld): CS is the code segment; DS = ES = SS is the data segment, which
// holds the constants, the variables and the one stack; the far data lie between the two, reached
// through FS. The compiler emits 32-bit code in 16-bit segments, so pointers are 32 bits wide but
// every near address is an offset below 64 KB in the data segment.
#include <stddef.h>

#include "pc/pc.hpp"
#include "program/startup/run_sequence.hpp"

using std::uint16_t;
using std::uint32_t;
using std::uint8_t;

extern "C" {
// start.S
extern uint16_t dosProgramSegment;
extern pc::InterruptHandler dosEntryRoutines[4];
void dosInterruptEntry0();
void dosInterruptEntry1();
void dosInterruptEntry2();
void dosInterruptEntry3();
// glimsa.ld
extern char __image_end[];  // the end of the data segment's stack
extern char __far_base[];   // the address of the image's first byte in the far address space
}

namespace {

constexpr unsigned kEntryCount = 4;

uint16_t codeSegment() {
    uint32_t value;
    asm("movl $0, %0\n\tmovw %%cs, %w0" : "=r"(value));
    return static_cast<uint16_t>(value);
}

uint16_t dataSegment() {
    uint32_t value;
    asm("movl $0, %0\n\tmovw %%ds, %w0" : "=r"(value));
    return static_cast<uint16_t>(value);
}

// A segment and offset for `offset` bytes past `segment`, the offset below 16.
struct SegmentedAddress {
    uint32_t segment;
    uint32_t offset;
};

SegmentedAddress normalise(uint16_t segment, uint32_t offset) {
    return {static_cast<uint32_t>(static_cast<uint16_t>(segment + (offset >> 4))), offset & 15u};
}

uint8_t peek(SegmentedAddress at) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(at.segment), "r"(at.offset)
                 : "memory");
    return value;
}

void poke(SegmentedAddress at, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(at.segment), "r"(at.offset), "q"(value)
                 : "memory");
}

// INT 21h with AX, BX, CX and DX in and out; true when DOS leaves the carry flag clear.
bool dos(uint32_t& ax, uint32_t& bx, uint32_t& cx, uint32_t& dx) {
    uint32_t carry;
    asm volatile("int $0x21\n\tsbbl %k4, %k4"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=S"(carry)
                 :
                 : "memory", "cc");
    return carry == 0;
}

// INT 21h with ES set to `es` for the call (the memory-block functions).
bool dosWithEs(uint32_t& ax, uint32_t& bx, uint16_t es) {
    uint32_t carry;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\tint $0x21\n\tpopw %%es\n\tsbbl %k2, %k2"
                 : "+a"(ax), "+b"(bx), "=S"(carry)
                 : "r"(static_cast<uint32_t>(es))
                 : "memory", "cc");
    return carry == 0;
}

pc::DosResult result(bool ok, uint32_t ax, uint32_t bx) {
    return {ok, static_cast<uint16_t>(ax), static_cast<uint16_t>(bx)};
}

uint32_t nearAddress(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

namespace pc {

// --- Ports and the interrupt flag ----------------------------------------------------------------

std::uint8_t in8(std::uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

std::uint16_t in16(std::uint16_t port) {
    uint16_t value;
    asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port));
    return value;
}

void out8(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

void out16(std::uint16_t port, std::uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
}

void disableInterrupts() {
    asm volatile("cli" ::: "memory");
}

void enableInterrupts() {
    asm volatile("sti" ::: "memory");
}

// --- Vectors and interrupt routines --------------------------------------------------------------

// Both words of a vector are read, and written, with interrupts held off, so that an interrupt
// never finds half of a new vector.
FarAddress readInterruptVector(std::uint8_t vector) {
    uint32_t value;
    asm volatile("pushfl\n\tcli\n\txorl %0, %0\n\tmovw %w0, %%fs\n\tmovl %%fs:(%1), %0\n\tpopfl"
                 : "=&r"(value)
                 : "r"(vector * 4u)
                 : "memory", "cc");
    return {static_cast<uint16_t>(value), static_cast<uint16_t>(value >> 16)};
}

void writeInterruptVector(std::uint8_t vector, FarAddress handler) {
    const uint32_t value = static_cast<uint32_t>(handler.segment) << 16 | handler.offset;
    uint32_t scratch;
    asm volatile("pushfl\n\tcli\n\txorl %0, %0\n\tmovw %w0, %%fs\n\tmovl %2, %%fs:(%1)\n\tpopfl"
                 : "=&r"(scratch)
                 : "r"(vector * 4u), "r"(value)
                 : "memory", "cc");
}

// Each routine gets one of the entries in start.S; asking again for the same routine gives the same
// entry. The program installs one routine, so four entries leave room.
FarAddress addressOf(InterruptHandler handler) {
    static void (*const entries[kEntryCount])() = {dosInterruptEntry0, dosInterruptEntry1,
                                                   dosInterruptEntry2, dosInterruptEntry3};
    unsigned slot = 0;
    while (slot < kEntryCount && dosEntryRoutines[slot] != nullptr &&
           dosEntryRoutines[slot] != handler) {
        ++slot;
    }
    if (slot == kEntryCount) {
        dosPrint("No interrupt entry left\r\n$");
        dosExit(255);
    }
    dosEntryRoutines[slot] = handler;
    return {static_cast<uint16_t>(nearAddress(reinterpret_cast<const void*>(entries[slot]))),
            codeSegment()};
}

// The target goes on the stack so that a nested interrupt passing its own interrupt on cannot
// change it under this one. After PUSHF the far pointer is 2 bytes up; the handler's IRET takes
// the return address and the flags, which leaves the pointer to drop. Every register is kept, as
// a handler written for 16-bit code may change the upper halves.
void passInterruptOn(FarAddress handler) {
    const uint32_t target = static_cast<uint32_t>(handler.segment) << 16 | handler.offset;
    asm volatile(
        "pushal\n\t"
        "pushl %0\n\t"
        "pushfw\n\t"
        "cli\n\t"
        "lcallw *%%ss:2(%%esp)\n\t"
        "addl $4, %%esp\n\t"
        "popal"
        :
        : "r"(target)
        : "memory", "cc");
}

// --- Memory --------------------------------------------------------------------------------------

std::uint8_t readMemory(std::uint16_t segment, std::uint32_t offset) {
    return peek(normalise(segment, offset));
}

void writeMemory(std::uint16_t segment, std::uint32_t offset, std::uint8_t value) {
    poke(normalise(segment, offset), value);
}

// A far table's address counts bytes from __far_base, which stands for the image's first byte,
// the paragraph CS points at (nearAddress only takes the pointer's 32 bits).
std::uint8_t readFar(const std::uint8_t* at) {
    return peek(normalise(codeSegment(), nearAddress(at) - nearAddress(__far_base)));
}

// --- DOS -----------------------------------------------------------------------------------------

std::uint8_t dosPrint(const char* dollarText) {
    uint32_t ax = 0x0900, bx = 0, cx = 0, dx = nearAddress(dollarText);
    dos(ax, bx, cx, dx);
    return static_cast<uint8_t>(ax);
}

void dosExit(std::uint8_t status) {
    asm volatile("int $0x21" : : "a"(0x4C00u | status));
    __builtin_unreachable();
}

std::uint16_t programSegment() {
    return dosProgramSegment;
}

// From the prefix to the end of the stack, the last thing in the image's memory.
std::uint16_t programParagraphs() {
    const uint32_t dataParagraphs = (nearAddress(__image_end) + 15) / 16;
    return static_cast<uint16_t>(dataSegment() - dosProgramSegment + dataParagraphs);
}

DosResult dosResizeBlock(std::uint16_t segment, std::uint16_t paragraphs) {
    uint32_t ax = 0x4A00, bx = paragraphs;
    const bool ok = dosWithEs(ax, bx, segment);
    return result(ok, ax, bx);
}

DosResult dosAllocate(std::uint16_t paragraphs) {
    uint32_t ax = 0x4800, bx = paragraphs, cx = 0, dx = 0;
    const bool ok = dos(ax, bx, cx, dx);
    return result(ok, ax, bx);
}

DosResult dosFree(std::uint16_t segment) {
    uint32_t ax = 0x4900, bx = 0;
    const bool ok = dosWithEs(ax, bx, segment);
    return result(ok, ax, 0);
}

DosResult dosOpen(const char* asciizName, std::uint8_t accessMode) {
    uint32_t ax = 0x3D00u | accessMode, bx = 0, cx = 0, dx = nearAddress(asciizName);
    const bool ok = dos(ax, bx, cx, dx);
    return result(ok, ax, bx);
}

DosResult dosRead(std::uint16_t handle, void* buffer, std::uint16_t count) {
    uint32_t ax = 0x3F00, bx = handle, cx = count, dx = nearAddress(buffer);
    const bool ok = dos(ax, bx, cx, dx);
    return result(ok, ax, 0);
}

// DS points at the far buffer for the call; nothing in between touches the program's data.
DosResult dosReadFar(std::uint16_t handle, FarAddress buffer, std::uint16_t count) {
    uint32_t ax = 0x3F00, bx = handle, cx = count, dx = buffer.offset, carry;
    asm volatile("pushw %%ds\n\tmovw %w5, %%ds\n\tint $0x21\n\tpopw %%ds\n\tsbbl %k4, %k4"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=S"(carry)
                 : "D"(static_cast<uint32_t>(buffer.segment))
                 : "memory", "cc");
    return result(carry == 0, ax, 0);
}

DosResult dosSeek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset) {
    const auto distance = static_cast<uint32_t>(offset);
    uint32_t ax = 0x4200u | origin, bx = handle, cx = distance >> 16, dx = distance & 0xFFFFu;
    const bool ok = dos(ax, bx, cx, dx);
    return result(ok, ax, dx);
}

DosResult dosClose(std::uint16_t handle) {
    uint32_t ax = 0x3E00, bx = handle, cx = 0, dx = 0;
    const bool ok = dos(ax, bx, cx, dx);
    return result(ok, ax, 0);
}

// --- BIOS ----------------------------------------------------------------------------------------

std::uint16_t biosReadKey() {
    uint32_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
    return static_cast<uint16_t>(ax);
}

bool biosKeyWaiting() {
    uint32_t ax = 0x0100;
    uint8_t empty;
    asm volatile("int $0x16\n\tsetz %1" : "+a"(ax), "=q"(empty) : : "memory", "cc");
    return empty == 0;
}

// Some video BIOSes change BP and more in a mode set: every register is kept.
void biosSetVideoMode(std::uint8_t mode) {
    asm volatile("pushal\n\tint $0x10\n\tpopal"
                 :
                 : "a"(static_cast<uint32_t>(mode))
                 : "memory", "cc");
}

}  // namespace pc

// --- The C++ side of the start-up, and what the compiler may call on its own ---------------------

extern "C" {

// Called by start.S. The program's data are all constant-initialised (the linker script checks
// that there are no static constructors), so the image as loaded is ready.
[[noreturn]] void dosMain() {
    startup::glimsaMain();
    pc::dosExit(0);
}

void* memcpy(void* to, const void* from, size_t count) {
    void* const result = to;
    asm volatile("rep movsb (%%esi), %%es:(%%edi)"
                 : "+D"(to), "+S"(from), "+c"(count)
                 :
                 : "memory");
    return result;
}

void* memset(void* to, int value, size_t count) {
    void* const result = to;
    asm volatile("rep stosb %%al, %%es:(%%edi)" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return result;
}

void* memmove(void* to, const void* from, size_t count) {
    auto* t = static_cast<unsigned char*>(to);
    const auto* f = static_cast<const unsigned char*>(from);
    if (t <= f || t >= f + count) {
        return memcpy(to, from, count);
    }
    while (count-- > 0) {
        t[count] = f[count];
    }
    return to;
}

int memcmp(const void* a, const void* b, size_t count) {
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i) {
        if (p[i] != q[i]) {
            return p[i] < q[i] ? -1 : 1;
        }
    }
    return 0;
}

}  // extern "C"
