#include "program/startup/run_sequence.hpp"

#include "pc/pc.hpp"
#include "program/module/loader.hpp"
#include "program/player/player.hpp"
#include "program/show/show.hpp"
#include "program/ultrasound/card_detect.hpp"
#include "program/ultrasound/playback_setup.hpp"

namespace startup {

namespace {

constexpr char kTitleLine[] = "\r\ndaLumo PReSeNtS: Glimsa - PARTY VERSION!\r\n$";
constexpr char kModuleFileName[] = "glimsa.mod";
constexpr char kCannotOpenText[] = "Cannot open glimsa.mod\r\n$";
constexpr char kNoMemoryText[] = "Not enough memory for glimsa.mod\r\n$";

// The card report line, with its two fill-in places.
struct ReportLine {
    char text[60] = "Gravis Ultrasound with ????kb DRAM Detected at ???h\r\n$";
};
constexpr int kSizeTextAt = 23;
constexpr int kPortTextAt = 47;

ReportLine reportLine;

void printReport() {
    for (int i = 0; i < 4; ++i) {
        reportLine.text[kSizeTextAt + i] = ultrasound::cardInfo.sizeText[i];
    }
    for (int i = 0; i < 3; ++i) {
        reportLine.text[kPortTextAt + i] = ultrasound::cardInfo.portText[i];
    }
    pc::dosPrint(reportLine.text);
}

}  // namespace

void resetProgramState() {
    reportLine = ReportLine{};
    ultrasound::resetDetectionState();
    ultrasound::resetPlaybackState();
    mod::resetLoaderState();
    player::resetPlayerState();
    show::resetShowState();
}

void glimsaMain() {
    resetProgramState();
    pc::dosPrint(kTitleLine);
    ultrasound::probeCard();
    const bool sound = ultrasound::cardInfo.noSound == 0;
    if (sound) {
        ultrasound::resetCard();
        ultrasound::sizeCardMemory();
        printReport();
        // Give DOS back everything above the program's own image, for the loader's blocks.
        pc::dosResizeBlock(pc::programSegment(), pc::programParagraphs());
        ultrasound::setupPlayback(ultrasound::cardInfo.basePort);
        player::setSongDefaults();
        if (const std::uint16_t error = mod::loadModule(kModuleFileName); error != 0) {
            // Nothing to play from: say why and end with the loader's code as the status.
            pc::dosPrint(error == 1 ? kCannotOpenText : kNoMemoryText);
            pc::dosExit(static_cast<std::uint8_t>(error));
        }
        player::startPlayer();
    }
    show::runShow();
    if (sound) {
        player::stopPlayer();
        mod::freeModule();
    }
    pc::dosExit(0);
}

}  // namespace startup
