// The PC interface served by the emulated PC: every call goes to the machine that is running
// the program on this thread.
#include <cstring>

#include "machine/machine.hpp"
#include "pc/pc.hpp"

namespace pc {

using machine::Machine;

namespace {
// Throws std::logic_error when no machine is running on this thread, so the functions below that
// go through it work only inside Machine::run.
Machine& pc() {
    return Machine::current();
}
// The offset is 32 bits wide and does not wrap at 64 KB: A000h:10000h gives B0000h. A sum past 1
// MB is wrapped later by the machine's memory access.
std::uint32_t linear(std::uint16_t segment, std::uint32_t offset) {
    return static_cast<std::uint32_t>(segment) * 16u + offset;
}
}  // namespace

std::uint8_t in8(std::uint16_t port) {
    return pc().in8(port);
}
std::uint16_t in16(std::uint16_t port) {
    return pc().in16(port);
}
void out8(std::uint16_t port, std::uint8_t value) {
    pc().out8(port, value);
}
void out16(std::uint16_t port, std::uint16_t value) {
    pc().out16(port, value);
}

// Requests raised from here on are not lost; they stay in the interrupt controller until the flag
// is set again.
void disableInterrupts() {
    pc().setInterruptFlag(false);
}
void enableInterrupts() {
    pc().setInterruptFlag(true);
}

FarAddress readInterruptVector(std::uint8_t vector) {
    const auto address = pc().readVector(vector);
    return {address.offset, address.segment};
}

void writeInterruptVector(std::uint8_t vector, FarAddress handler) {
    pc().writeVector(vector, {handler.offset, handler.segment});
}

FarAddress addressOf(InterruptHandler handler) {
    const auto address = pc().registerCode(handler);
    return {address.offset, address.segment};
}

// Lets a handler chain to the one it replaced, through the same callCode that delivers interrupts.
void passInterruptOn(FarAddress handler) {
    pc().callCode({handler.offset, handler.segment});
}

std::uint8_t readMemory(std::uint16_t segment, std::uint32_t offset) {
    return pc().readMemory(linear(segment, offset));
}

void writeMemory(std::uint16_t segment, std::uint32_t offset, std::uint8_t value) {
    pc().writeMemory(linear(segment, offset), value);
}

// Far tables are ordinary constants of the host program.
std::uint8_t readFar(const std::uint8_t* at) {
    // A plain host pointer, so emulated memory and the VGA window are not involved.
    return *at;
}

std::uint8_t dosPrint(const char* dollarText) {
    return pc().dosPrint(dollarText);
}
// Does not return: the machine throws ProgramExit through the caller's frames, so destructors
// there run.
void dosExit(std::uint8_t status) {
    pc().dosExit(status);
}
std::uint16_t programSegment() {
    return pc().dos().programSegment();
}
std::uint16_t programParagraphs() {
    return pc().dos().programParagraphs();
}

namespace {
DosResult fromCall(const machine::DosCallResult& result) {
    return {result.ok, result.ax, result.bx};
}
}  // namespace

DosResult dosResizeBlock(std::uint16_t segment, std::uint16_t paragraphs) {
    Machine& m = pc();
    // dosService records function 4Ah in the trace and runs the lambda before it returns, so
    // capturing the arguments by reference is sound. The other DOS calls below follow the same
    // pattern.
    return fromCall(m.dosService(0x4A, 0, [&] { return m.dos().resize(segment, paragraphs); }));
}

DosResult dosAllocate(std::uint16_t paragraphs) {
    Machine& m = pc();
    return fromCall(m.dosService(0x48, 0, [&] { return m.dos().allocate(paragraphs); }));
}

DosResult dosFree(std::uint16_t segment) {
    Machine& m = pc();
    return fromCall(m.dosService(0x49, 0, [&] { return m.dos().release(segment); }));
}

DosResult dosOpen(const char* asciizName, std::uint8_t accessMode) {
    Machine& m = pc();
    // The access mode travels in AL, so opening with mode 2 is traced as 3D02h.
    return fromCall(
        m.dosService(0x3D, accessMode, [&] { return m.dos().open(asciizName, accessMode); }));
}

DosResult dosRead(std::uint16_t handle, void* buffer, std::uint16_t count) {
    Machine& m = pc();
    // The bytes land directly in the host's buffer, which must have room for count bytes;
    // dosReadFar is the variant for emulated memory.
    return fromCall(m.dosService(0x3F, 0, [&] {
        return m.dos().read(handle, {static_cast<std::uint8_t*>(buffer), count});
    }));
}

DosResult dosReadFar(std::uint16_t handle, FarAddress buffer, std::uint16_t count) {
    Machine& m = pc();
    return fromCall(m.dosService(0x3F, 0, [&] {
        // The file is read into a host buffer first, because emulated memory has to be written
        // through writeMemory: a destination in the video window then reaches the VGA instead of
        // RAM.
        std::vector<std::uint8_t> bytes(count);
        const machine::DosCallResult result = m.dos().read(handle, bytes);
        if (result.ok) {
            const std::uint32_t base = linear(buffer.segment, buffer.offset);
            // On success AX holds the number of bytes read, so a short read leaves the rest of the
            // destination untouched.
            for (std::uint16_t i = 0; i < result.ax; ++i) {
                m.writeMemory(base + i, bytes[i]);
            }
        }
        return result;
    }));
}

DosResult dosSeek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset) {
    Machine& m = pc();
    // The seek origin is passed as AL, the offset only to the file service.
    return fromCall(
        m.dosService(0x42, origin, [&] { return m.dos().seek(handle, origin, offset); }));
}

DosResult dosClose(std::uint16_t handle) {
    Machine& m = pc();
    return fromCall(m.dosService(0x3E, 0, [&] { return m.dos().close(handle); }));
}

std::uint16_t biosReadKey() {
    return pc().biosReadKey();
}
bool biosKeyWaiting() {
    return pc().biosKeyWaiting();
}
void biosSetVideoMode(std::uint8_t mode) {
    pc().biosSetVideoMode(mode);
}

}  // namespace pc
