/*
 * Searches the possible base ports by writing and reading back card memory, and records the result
 * in cardInfo. resetCard and sizeCardMemory then take their port from that record, so probeCard
 * has to run first. Sizing needs the chip out of reset, which is why startPlayback calls resetCard
 * before it.
 */
#include "program/ultrasound/card_detect.hpp"

#include "pc/pc.hpp"
#include "program/ultrasound/ultrasound_io.hpp"

namespace ultrasound {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::uint8_t kTestByte = 0xAA;
constexpr std::uint8_t kSecondTestByte = 0x55;

constexpr char kNotFoundText[] =
    "WARNING!! Gravis Ultrasound NOT found! Continue without sound? (Y/N) $";
constexpr char kFatalText[] = "FATAL: Internal error - please report (EDX=0F233Fh)$";

UltrasoundIo card() {
    return UltrasoundIo{cardInfo.basePort};
}

// Memory is tested between two resets, so the chip is left held in reset whether or not it
// answered.
bool cardAnswersAt(std::uint16_t base) {
    const UltrasoundIo io{base};
    io.writeByteRegister(reg::kReset, 0);
    io.probeDelay();
    io.writeByteRegister(reg::kReset, gf1::reset_bit::kRun);
    io.pokeCardMemory(0x00000, kTestByte, true);
    // A different byte goes to a second address before the read, so an echo of the last value
    // written does not pass for memory.
    io.pokeCardMemory(0x00100, kSecondTestByte, true);
    const std::uint8_t read = io.peekCardMemory(0x00000, true);
    io.writeByteRegister(reg::kReset, 0);
    return read == kTestByte;
}

void copyText(char* to, const char* from, int count) {
    for (int i = 0; i < count; ++i) {
        to[i] = from[i];
    }
}

}  // namespace

// Adding 20h turns 'Y' (59h) into 'y' (79h), while 'y' is in the unchanged range. Other codes
// shift too: '1' (31h) becomes 'Q' (51h), and E0h and above wrap past zero.
std::uint8_t foldKeyCode(std::uint8_t character) {
    if (character >= 0x5C && character <= 0x7F) {
        return character;
    }
    return static_cast<std::uint8_t>(character + 0x20);
}

void probeCard() {
    for (std::uint16_t base = gf1::kFirstBase; base <= gf1::kLastBase;
         base = static_cast<std::uint16_t>(base + gf1::kBaseStep)) {
        cardInfo.basePort = base;
        if (cardAnswersAt(base)) {
            // One hex digit per four bits: a base of 220h gives "220".
            cardInfo.portText[0] = kHexDigits[(base >> 8) & 0xF];
            cardInfo.portText[1] = kHexDigits[(base >> 4) & 0xF];
            cardInfo.portText[2] = kHexDigits[base & 0xF];
            return;
        }
    }
    pc::dosPrint(kNotFoundText);
    const std::uint8_t folded = foldKeyCode(static_cast<std::uint8_t>(pc::biosReadKey()));
    if (folded == 'y') {
        cardInfo.noSound = 1;
        return;
    }
    pc::dosExit(folded);
}

void resetCard() {
    const UltrasoundIo io = card();
    io.writeByteRegister(reg::kReset, 0);
    io.probeDelay();
    io.writeByteRegister(reg::kReset, gf1::reset_bit::kRun);
    io.probeDelay();
    io.writeByteRegister(reg::kDmaControl, 0);
    io.writeByteRegister(reg::kTimerControl, 0);
    io.writeByteRegister(reg::kSamplingControl, 0);
    io.writeByteRegister(reg::kActiveVoices, gf1::activeVoicesValue(15));
    io.readIrqStatus();
    io.acknowledgeInterrupts();
    for (std::uint8_t voice = 0; voice < gf1::kVoiceCount; ++voice) {
        io.selectVoice(voice);
        io.writeByteRegister(reg::kVoiceControl, gf1::voice_bit::kStopNow);
        io.writeByteRegister(reg::kRampControl, gf1::voice_bit::kStopNow);
    }
    io.acknowledgeInterrupts();
    // Output and interrupts are enabled only after the voices are stopped and pending interrupts
    // cleared.
    io.writeByteRegister(reg::kReset, gf1::reset_bit::kRunWithOutput);
}

// Writes a test byte at the start of each further bank; the first bank that fails gives the size,
// so a failure at bank 2 selects " 512". The test overwrites card memory, so it belongs before the
// module is loaded.
void sizeCardMemory() {
    static constexpr char kSizeTexts[3][5] = {" 256", " 512", " 768"};
    const UltrasoundIo io = card();
    for (int bank = 1; bank <= 4; ++bank) {
        const std::uint32_t address = gf1::kBankBytes * static_cast<std::uint32_t>(bank);
        io.pokeCardMemory(address, kTestByte, true);
        const std::uint8_t read = io.peekCardMemory(address, true);
        if (bank < 4 && read != kTestByte) {
            copyText(cardInfo.sizeText, kSizeTexts[bank - 1], 4);
            break;
        }
        if (bank == 4) {
            if (read != kTestByte) {
                // Every bank answered but address 0 (where the fourth test lands) did not. The
                // exit status is whatever the print service leaves in AL.
                pc::dosExit(pc::dosPrint(kFatalText));
            }
            copyText(cardInfo.sizeText, "1024", 4);
        }
    }
    resetCard();
}

}  // namespace ultrasound
