#include "program/module/sample_upload.hpp"

#include "pc/pc.hpp"
#include "program/module/loader.hpp"
#include "program/ultrasound/ultrasound_io.hpp"

namespace mod {

namespace {

std::uint32_t linearAddress(const CardWriteAddress& address) {
    return static_cast<std::uint32_t>(address.high) << 16 | address.low;
}

// Both address registers are written for every byte: the card's address does not advance by
// itself.
void writeCardByte(CardWriteAddress& address, std::uint8_t value) {
    ultrasound::playerCard.pokeCardMemory(linearAddress(address), value);
    ++address.low;
    if (address.low == 0) {
        ++address.high;
    }
}

}  // namespace

bool sampleFitsOnCard(std::uint16_t length) {
    const std::uint32_t end = linearAddress(loaderState.cardWriteAddress) + length + 1u;
    return end <= kCardAddressLimit;
}

void uploadSample(SampleSlot& slot) {
    CardWriteAddress address = loaderState.cardWriteAddress;
    slot.cardAddress = linearAddress(address);
    if (slot.length == 0) {
        return;
    }
    const std::uint16_t buffer = loaderState.transferBuffer;
    for (std::uint16_t i = 0; i < slot.length; ++i) {
        writeCardByte(address, pc::readMemory(buffer, i));
    }
    // The extra byte repeats the last one, looped sample or not.
    writeCardByte(address, pc::readMemory(buffer, slot.length - 1u));
    loaderState.cardWriteAddress = address;
}

}  // namespace mod
