// The PC interface: everything the program may ask of the machine it runs on.
//
// The program (startup, ultrasound, module, player, show) includes only this header to reach the
// hardware and the system services. On a real PC every operation is one instruction or one
// software interrupt; on the emulated PC each is served by the machine's device models. The
// declarations stay within freestanding C++17 so that the program also builds for real mode.
#pragma once

#include <cstdint>

namespace pc {

// --- Processor port I/O -------------------------------------------------------------------------

std::uint8_t in8(std::uint16_t port);
std::uint16_t in16(std::uint16_t port);
void out8(std::uint16_t port, std::uint8_t value);
// A 16-bit OUT: the low byte goes to `port`, the high byte to `port + 1`, unless the device at
// `port` takes whole words (as the GF1's data port does).
void out16(std::uint16_t port, std::uint16_t value);

// --- Interrupts
// -----------------------------------------------------------------------------------

// The processor's interrupt flag (CLI / STI).
void disableInterrupts();
void enableInterrupts();

// A real-mode far address, as stored in the interrupt vector table: offset word, then segment.
struct FarAddress {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;
};

inline bool operator==(FarAddress a, FarAddress b) {
    return a.offset == b.offset && a.segment == b.segment;
}

using InterruptHandler = void (*)();

// The vector table entry at 0000:(4 * vector).
FarAddress readInterruptVector(std::uint8_t vector);
void writeInterruptVector(std::uint8_t vector, FarAddress handler);

// The far address of one of the program's interrupt routines, for writing into a vector.
FarAddress addressOf(InterruptHandler handler);

// Passes the interrupt being handled on to another handler (a far jump with the interrupt's return
// frame still on the stack): that handler finishes the interrupt, acknowledging the controller.
// Returns when it has returned from the interrupt.
void passInterruptOn(FarAddress handler);

// --- Memory windows
// -------------------------------------------------------------------------------

// Conventional memory and the display window, addressed as segment plus a linear offset. The
// offset may run past 64 KB inside one block; a real-mode build turns each 64 KB into a segment
// step of 0x1000. Segment 0xA000 is the VGA's CPU window.
std::uint8_t readMemory(std::uint16_t segment, std::uint32_t offset);
void writeMemory(std::uint16_t segment, std::uint32_t offset, std::uint8_t value);

// --- DOS services (interrupt 21h) ---------------------------------------------------------------

// What a DOS call leaves: the carry flag (set on failure), AX and BX.
struct DosResult {
    bool ok = false;
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
};

// Function 09h: prints up to the first '$'. Returns AL as the service leaves it.
std::uint8_t dosPrint(const char* dollarText);
// Function 4Ch: ends the program with an exit status. Never returns.
[[noreturn]] void dosExit(std::uint8_t status);
// The program's own memory block (its prefix segment) and the paragraphs from the prefix to the
// end of the loaded image, rounded up.
std::uint16_t programSegment();
std::uint16_t programParagraphs();
// Function 4Ah: resize the block at `segment` to `paragraphs`. On failure bx is the largest size.
DosResult dosResizeBlock(std::uint16_t segment, std::uint16_t paragraphs);
// Function 48h: on success ax is the new block's segment; on failure bx is the largest free block.
DosResult dosAllocate(std::uint16_t paragraphs);
// Function 49h.
DosResult dosFree(std::uint16_t segment);
// Function 3Dh with an access mode (0 = read only): ax is the handle.
DosResult dosOpen(const char* asciizName, std::uint8_t accessMode);
// Function 3Fh into the program's own data, or into a far block: ax is the count actually read.
DosResult dosRead(std::uint16_t handle, void* buffer, std::uint16_t count);
DosResult dosReadFar(std::uint16_t handle, FarAddress buffer, std::uint16_t count);
// Function 42h: origin 0 = start, 1 = current, 2 = end. ax:dx of DOS is returned as ax (low) and
// bx (high) here.
DosResult dosSeek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset);
// Function 3Eh.
DosResult dosClose(std::uint16_t handle);

// --- BIOS services ------------------------------------------------------------------------------

// Interrupt 16h function 00h: waits for a key and removes it. High byte scan code, low byte
// character code.
std::uint16_t biosReadKey();
// Interrupt 16h function 01h: whether a key is waiting; it stays in the buffer.
bool biosKeyWaiting();
// Interrupt 10h function 00h.
void biosSetVideoMode(std::uint8_t mode);

}  // namespace pc
