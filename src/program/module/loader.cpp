#include "program/module/loader.hpp"

#include "program/module/loaded_module.hpp"
#include "program/module/sample_upload.hpp"

namespace mod {

namespace {

struct ModuleSignature {
    char text[4];
    std::uint8_t channelCount;
    std::uint8_t volumeScale;
};

// Compared in this order with file bytes 1080..1083; the first full match decides.
constexpr ModuleSignature kModuleSignatureTable[] = {
    {{'M', '.', 'K', '.'}, 4, 64}, {{'F', 'L', 'T', '4'}, 4, 64}, {{'6', 'C', 'H', 'N'}, 6, 48},
    {{'8', 'C', 'H', 'N'}, 8, 32}, {{'O', 'C', 'T', 'A'}, 8, 32},
};

constexpr std::uint16_t kSignatureAt = 1080;
constexpr std::uint16_t kSongLengthAt = 950;     // 31-instrument layout
constexpr std::uint16_t kOldSongLengthAt = 470;  // 15-instrument layout
constexpr std::uint16_t kInstrumentsAt = 20;
constexpr std::uint16_t kInstrumentRecordBytes = 30;
constexpr std::uint16_t kLengthAt = 22;  // within an instrument record
constexpr std::uint16_t kFinetuneAt = 24;
constexpr std::uint16_t kVolumeAt = 25;
constexpr std::uint16_t kLoopStartAt = 26;
constexpr std::uint16_t kLoopLengthAt = 28;
constexpr std::uint16_t kOrderCount = 128;
constexpr std::uint16_t kLargestRead = 65535;  // one DOS read moves at most this many bytes
constexpr std::uint16_t kSegmentsPer64Kb = 0x1000;
constexpr std::uint16_t kFileNotOpened = 1;
constexpr std::uint16_t kOutOfMemory = 3;

std::uint16_t bigEndianWord(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

const ModuleSignature* matchSignature(const std::uint8_t* bytes) {
    for (const ModuleSignature& entry : kModuleSignatureTable) {
        bool same = true;
        for (int i = 0; i < 4; ++i) {
            same = same && static_cast<std::uint8_t>(entry.text[i]) == bytes[i];
        }
        if (same) {
            return &entry;
        }
    }
    return nullptr;
}

// Moves the file position on by `count` bytes, through the transfer buffer.
void skipModuleBytes(std::uint32_t count) {
    const pc::FarAddress buffer{0, loaderState.transferBuffer};
    while (count > 0) {
        const std::uint16_t piece =
            count > kLargestRead ? kLargestRead : static_cast<std::uint16_t>(count);
        readModuleBytes(buffer, piece);
        count -= piece;
    }
}

// Reads the pattern data into pattern memory: each whole 64 KB piece as 65,535 bytes and then
// 1, then the rest in one read (a read of 0 bytes when there is none).
void readPatterns(std::uint32_t bytes) {
    std::uint16_t segment = loadedModule.patternMemory;
    for (std::uint32_t piece = 0; piece < (bytes >> 16); ++piece) {
        readModuleBytes(pc::FarAddress{0, segment}, kLargestRead);
        readModuleBytes(pc::FarAddress{kLargestRead, segment}, 1);
        segment = static_cast<std::uint16_t>(segment + kSegmentsPer64Kb);
    }
    readModuleBytes(pc::FarAddress{0, segment}, static_cast<std::uint16_t>(bytes & 0xFFFF));
}

// Loop start and length in bytes (doubled header words in the 31-instrument layout), added in
// 32 bits so that no sum overflows: a loop that starts at or past the sample's end is no loop,
// and one running past the end is cut at the end. The same rule holds in both layouts.
void setLoop(SampleSlot& slot, const std::uint8_t* record) {
    const std::uint32_t factor = loadedModule.isExtended != 0 ? 2u : 1u;
    const std::uint32_t start = bigEndianWord(record + kLoopStartAt) * factor;
    const std::uint32_t length = bigEndianWord(record + kLoopLengthAt) * factor;
    if (start >= slot.length) {
        slot.loopLength = 0;
    } else if (start + length > slot.length) {
        slot.loopLength = static_cast<std::uint16_t>(slot.length - start);
    } else {
        slot.loopLength = static_cast<std::uint16_t>(length);
    }
    slot.loopStart = start > 0xFFFFu ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(start);
}

void loadInstrument(SampleSlot& slot, const std::uint8_t* record) {
    slot.length = 0;
    const std::uint16_t words = bigEndianWord(record + kLengthAt);
    const std::uint32_t fileBytes = static_cast<std::uint32_t>(words) * 2u;
    std::uint32_t skipped = fileBytes;
    if (words > 2) {
        // A length field of 32,768 words or more keeps the first 65,534 bytes; the rest of the
        // data is passed over so that the next sample is read from its own place.
        const std::uint16_t kept =
            fileBytes > kLongestSample ? kLongestSample : static_cast<std::uint16_t>(fileBytes);
        readModuleBytes(pc::FarAddress{0, loaderState.transferBuffer}, kept);
        skipped = fileBytes - kept;
        if (loaderState.cardFull == 0 && !sampleFitsOnCard(kept)) {
            loaderState.cardFull = 1;
        }
        if (loaderState.cardFull == 0) {
            slot.length = kept;
            uploadSample(slot);
        }
    }
    skipModuleBytes(skipped);
    // The format defines only the low four bits of the finetune byte.
    slot.finetune = record[kFinetuneAt] & 0x0F;
    slot.volume = record[kVolumeAt];
    setLoop(slot, record);
}

}  // namespace

// --- DOS wrappers --------------------------------------------------------------------------------

bool openModuleFile(const char* fileName) {
    const pc::DosResult result = pc::dosOpen(fileName, 0);
    if (!result.ok) {
        loadedModule.errorCode = kFileNotOpened;
        return false;
    }
    loaderState.fileHandle = result.ax;
    return true;
}

void readModuleBytes(std::uint8_t* buffer, std::uint16_t count) {
    const pc::DosResult result = pc::dosRead(loaderState.fileHandle, buffer, count);
    const std::uint16_t got = result.ok && result.ax <= count ? result.ax : 0;
    for (std::uint16_t i = got; i < count; ++i) {
        buffer[i] = 0;
    }
}

void readModuleBytes(pc::FarAddress buffer, std::uint16_t count) {
    const pc::DosResult result = pc::dosReadFar(loaderState.fileHandle, buffer, count);
    const std::uint16_t got = result.ok && result.ax <= count ? result.ax : 0;
    for (std::uint32_t i = got; i < count; ++i) {
        pc::writeMemory(buffer.segment, buffer.offset + i, 0);
    }
}

void seekModuleStart() {
    pc::dosSeek(loaderState.fileHandle, 0, 0);
}

void closeModuleFile() {
    pc::dosClose(loaderState.fileHandle);
}

std::uint16_t allocateParagraphs(std::uint16_t paragraphs) {
    const pc::DosResult result = pc::dosAllocate(paragraphs);
    return result.ok ? result.ax : 0;
}

void releaseParagraphs(std::uint16_t segment) {
    pc::dosFree(segment);
}

// --- The load ------------------------------------------------------------------------------------

std::uint16_t loadModule(const char* fileName, ChannelsKnown channelsKnown) {
    if (!openModuleFile(fileName)) {
        return loadedModule.errorCode;
    }
    parseModule(channelsKnown);
    closeModuleFile();
    return loadedModule.errorCode;
}

void parseModule(ChannelsKnown channelsKnown) {
    LoadedModule& module = loadedModule;
    std::uint8_t* const header = loaderState.headerBuffer;

    module.volumeScale = 64;
    readModuleBytes(header, kHeaderBytes);
    module.channelCount = 4;

    std::uint16_t songAt = kSongLengthAt;
    if (const ModuleSignature* signature = matchSignature(header + kSignatureAt)) {
        module.isExtended = 1;
        module.channelCount = signature->channelCount;
        module.volumeScale = signature->volumeScale;
    } else {
        seekModuleStart();
        readModuleBytes(header, kOldHeaderBytes);
        module.isExtended = 0;
        songAt = kOldSongLengthAt;
    }

    module.songLength = header[songAt];
    module.restartPosition = header[songAt + 1];
    std::uint16_t highestPattern = 0;
    for (std::uint16_t i = 0; i < kOrderCount; ++i) {
        module.orderTable[i] = header[songAt + 2 + i];
        if (module.orderTable[i] > highestPattern) {
            highestPattern = module.orderTable[i];
        }
    }

    // Patterns: 1..256 of them, each channelCount × 256 bytes = channelCount × 16 paragraphs.
    const std::uint16_t patternCount = static_cast<std::uint16_t>(highestPattern + 1);
    const std::uint16_t patternParagraphs =
        static_cast<std::uint16_t>(patternCount * module.channelCount * 16u);
    module.patternMemory = allocateParagraphs(patternParagraphs);
    if (module.patternMemory == 0) {
        module.errorCode = kOutOfMemory;
    } else {
        readPatterns(static_cast<std::uint32_t>(patternParagraphs) * 16u);
        loaderState.transferBuffer = allocateParagraphs(kTransferParagraphs);
        if (loaderState.transferBuffer == 0) {
            module.errorCode = kOutOfMemory;
        } else {
            loaderState.cardWriteAddress = CardWriteAddress{};
            loaderState.cardFull = 0;
            const int instruments = module.isExtended != 0 ? 31 : 15;
            for (int i = 0; i < instruments; ++i) {
                loadInstrument(module.samples[i],
                               header + kInstrumentsAt + kInstrumentRecordBytes * i);
            }
            releaseParagraphs(loaderState.transferBuffer);
            loaderState.transferBuffer = 0;
            module.errorCode = 0;
        }
    }
    channelsKnown(module.channelCount);
}

void freeModule() {
    if (loadedModule.patternMemory != 0) {
        releaseParagraphs(loadedModule.patternMemory);
        loadedModule.patternMemory = 0;
    }
}

}  // namespace mod
