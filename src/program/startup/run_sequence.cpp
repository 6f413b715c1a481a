/*
 * Runs the program from title line to DOS exit: find the card, start the music if there is one,
 * play the show, then shut the music down. The noSound flag left by the card search decides
 * whether the sound steps run at both ends.
 */
#include "program/startup/run_sequence.hpp"

#include "pc/pc.hpp"
#include "program/module/loader.hpp"
#include "program/player/player.hpp"
#include "program/show/show.hpp"
#include "program/startup/program_data.hpp"
#include "program/ultrasound/card_detect.hpp"

namespace startup {

namespace {

constexpr char kTitleLine[] = "\r\ndaLumo PReSeNtS: Glimsa - PARTY VERSION!\r\n$";
constexpr char kModuleFileName[] = "glimsa.mod";
constexpr char kCannotOpenText[] = "Cannot open glimsa.mod\r\n$";
constexpr char kNoMemoryText[] = "Not enough memory for glimsa.mod\r\n$";

// "Gravis Ultrasound with " is 23 characters long, so the size marks begin at index 23; the port
// marks begin at 47.
constexpr int kSizeTextAt = 23;
constexpr int kPortTextAt = 47;

// Neither source field has a terminator, so exactly four and three characters are copied; the
// line's own $ ends the print.
void printReport() {
    ReportLine& reportLine = programData.reportLine;
    for (int i = 0; i < 4; ++i) {
        reportLine.text[kSizeTextAt + i] = ultrasound::cardInfo.sizeText[i];
    }
    for (int i = 0; i < 3; ++i) {
        reportLine.text[kPortTextAt + i] = ultrasound::cardInfo.portText[i];
    }
    pc::dosPrint(reportLine.text);
}

}  // namespace

std::uint16_t startPlayback(const char* moduleName, CardReport report) {
    ultrasound::resetCard();
    ultrasound::sizeCardMemory();
    if (report == CardReport::printed) {
        printReport();
    }
    // Give DOS back everything above the program's own image, for the loader's blocks.
    pc::dosResizeBlock(pc::programSegment(), pc::programParagraphs());
    player::setupPlayback(ultrasound::cardInfo.basePort);
    player::setSongDefaults();
    const std::uint16_t error = mod::loadModule(moduleName, player::setChannelPans);
    if (error == 0) {
        player::startPlayer();
    }
    return error;
}

void glimsaMain() {
    // probeCard only ever sets noSound to 1, so the test below relies on this reset having cleared
    // it.
    resetProgramData();
    pc::dosPrint(kTitleLine);
    ultrasound::probeCard();
    const bool sound = ultrasound::cardInfo.noSound == 0;
    if (sound) {
        if (const std::uint16_t error = startPlayback(kModuleFileName, CardReport::printed);
            error != 0) {
            // Nothing to play from: say why and end with the loader's code as the status.
            pc::dosPrint(error == 1 ? kCannotOpenText : kNoMemoryText);
            pc::dosExit(static_cast<std::uint8_t>(error));
        }
    }
    show::runShow();
    if (sound) {
        // The player stops before the module it plays from is released.
        player::stopPlayer();
        mod::freeModule();
    }
    pc::dosExit(0);
}

}  // namespace startup
