// The PC interface: everything the program may ask of the machine it runs on.
//
// The program (startup, ultrasound, module, player, show) includes only this header to reach the
// hardware and the system services, and names the ports and registers it uses from the
// vocabulary beside it (gf1_ports.hpp, vga_ports.hpp). On a real PC every operation is one
// instruction or one software interrupt; on the emulated PC each is served by the machine's device
// models. The declarations stay within freestanding C++17 so that the program also builds for real
// mode.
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

// One of the program's interrupt routines. What a routine installed through addressOf may assume
// when the interrupt arrives:
//  - interrupts are off on entry (as the processor leaves them); the routine may turn them on
//    again, after it has acknowledged the interrupt controller or before passing the interrupt on,
//    and then the same or another interrupt may arrive and run a routine nested inside it;
//  - the program's data are in place as for any other function: DS (and ES) hold the program's
//    data segment, and the direction flag is clear;
//  - it runs on the program's one stack, which it shares with the foreground: below the interrupted
//    foreground's frames, or, when the interrupt arrives while DOS or the BIOS is running on a
//    stack of its own, on the part of the program's stack kept for interrupt routines. The stack's
//    size is worked out at build time for the deepest foreground call chain plus the deepest chain
//    of the routine, nested once, so the routine keeps its frames small and never recurses;
//  - every register is saved and restored around it, and the return from the interrupt is made
//    for it: the routine is a plain function. It calls no DOS or BIOS service (the interrupted
//    code may be inside one), and uses no floating point.
using InterruptHandler = void (*)();

// The vector table entry at 0000:(4 * vector).
FarAddress readInterruptVector(std::uint8_t vector);
void writeInterruptVector(std::uint8_t vector, FarAddress handler);

// The far address of one of the program's interrupt routines, for writing into a vector.
FarAddress addressOf(InterruptHandler handler);

// Passes the interrupt being handled on to another handler, as the interrupt itself would have
// called it: the flags are pushed, interrupts turned off and the handler called far, so that its
// return from the interrupt comes back here with the flags as they were. That handler finishes the
// interrupt, acknowledging the controller. Returns when it has returned from the interrupt.
void passInterruptOn(FarAddress handler);

// --- Memory windows
// -------------------------------------------------------------------------------

// Conventional memory and the display window, addressed as segment plus a linear offset. The
// offset may run past 64 KB inside one block; a real-mode build turns each 64 KB into a segment
// step of 0x1000. Segment 0xA000 is the VGA's CPU window.
std::uint8_t readMemory(std::uint16_t segment, std::uint32_t offset);
void writeMemory(std::uint16_t segment, std::uint32_t offset, std::uint8_t value);

// --- Far data ------------------------------------------------------------------------------------

// Large constant tables (the show's pictures, fonts and texts) do not fit beside everything else
// in the real-mode program's 64 KB data segment. They are defined with PC_FAR_DATA, which the
// real-mode build turns into a section of their own outside the data segment, and are read only
// through FarBytes, never through a plain pointer: on a real PC their addresses are not offsets in
// the data segment. On the emulated PC they are ordinary constants and FarBytes reads them in
// place.
#if defined(PC_REAL_MODE)
#define PC_FAR_DATA __attribute__((section(".far.data")))
#else
#define PC_FAR_DATA
#endif

// The byte at `at`, which points into a table defined with PC_FAR_DATA.
std::uint8_t readFar(const std::uint8_t* at);

// A position in a far table, indexed like an array.
class FarBytes {
  public:
    constexpr explicit FarBytes(const std::uint8_t* at) : at_(at) {}
    std::uint8_t operator[](std::uint32_t index) const { return readFar(at_ + index); }
    // The position `count` bytes on.
    constexpr FarBytes operator+(std::uint32_t count) const { return FarBytes(at_ + count); }

  private:
    const std::uint8_t* at_;
};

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
