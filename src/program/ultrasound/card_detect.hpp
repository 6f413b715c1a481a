// Finding the Ultrasound, putting it into a quiet known state and measuring its memory.
#pragma once

#include <cstdint>

namespace ultrasound {

struct CardInfo {
    std::uint16_t basePort = 0;       // valid only when a card was found
    std::uint8_t noSound = 0;         // 1 once the user chose to go on without a card
    char sizeText[4] = {0, 0, 0, 0};  // " 256", " 512", " 768" or "1024"
    char portText[3] = {0, 0, 0};     // basePort as three lower-case hex digits
};

// In the program data record (startup/program_data.hpp).
extern CardInfo& cardInfo;

// Tries the sixteen bases gf1::kFirstBase..gf1::kLastBase. Returns with a card found (basePort,
// portText; the chip held in reset) or, after the not-found warning, with noSound set on "y"/"Y".
// Any other key ends the program with the folded key code as its exit status.
void probeCard();
// Leaves the chip running with 15 active voices, every voice and ramp stopped, the reset register
// running with output and interrupts on.
void resetCard();
// Fills sizeText and resets the card again; ends the program with the FATAL text when the
// memory answers at every bank but not at address 0.
void sizeCardMemory();

// The key code as the not-found prompt folds it.
std::uint8_t foldKeyCode(std::uint8_t character);

}  // namespace ultrasound
