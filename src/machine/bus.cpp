/*
 * Routes the processor's port accesses to the device that claimed each port. attach() fills two
 * per-port tables, the owner's index and the access flags, and reads and writes then look the port
 * up there. The four in/out calls record one trace entry each at the current clock time;
 * readByte() and writeByte() do not trace, so a split word access still appears as one 16-bit
 * entry.
 */
#include "machine/bus.hpp"

#include <stdexcept>

namespace machine {

void Bus::attach(IoDevice& device) {
    const auto index = static_cast<std::uint8_t>(devices_.size());
    // All ranges are checked before any is claimed, so a conflict throws with both tables and the
    // device list unchanged.
    for (const PortRange& range : device.ports()) {
        for (unsigned i = 0; i < range.count; ++i) {
            const auto port = static_cast<std::uint16_t>(range.first + i);
            if (owner_[port] != kNone) {
                char text[160];
                std::snprintf(text, sizeof text, "port %03x of %s (%s) is already decoded by %s",
                              port, device.deviceName(), range.name,
                              devices_[owner_[port]]->deviceName());
                throw std::invalid_argument(text);
            }
        }
    }
    for (const PortRange& range : device.ports()) {
        const auto access =
            static_cast<std::uint8_t>((range.width == PortWidth::word ? kWordPort : 0) |
                                      (range.reads == PortReads::polled ? kPolledPort : 0));
        for (unsigned i = 0; i < range.count; ++i) {
            owner_[static_cast<std::uint16_t>(range.first + i)] = index;
            access_[static_cast<std::uint16_t>(range.first + i)] = access;
        }
    }
    // Lands in the slot `index` named above. Only the pointer is kept, so the device must outlive
    // its use through the bus.
    devices_.push_back(&device);
}

IoDevice* Bus::deviceAt(std::uint16_t port) const {
    return owner_[port] == kNone ? nullptr : devices_[owner_[port]];
}

std::uint8_t Bus::readByte(std::uint16_t port) {
    IoDevice* device = deviceAt(port);
    return device != nullptr ? device->read8(port) : 0xFF;
}

void Bus::writeByte(std::uint16_t port, std::uint8_t value) {
    if (IoDevice* device = deviceAt(port)) {
        device->write8(port, value);
    }
}

std::uint8_t Bus::in8(std::uint16_t port) {
    const std::uint8_t value = readByte(port);
    trace_.portRead(clock_.nowNs, port, value, false);
    return value;
}

std::uint16_t Bus::in16(std::uint16_t port) {
    IoDevice* device = deviceAt(port);
    std::uint16_t value;
    if (device != nullptr && isWordPort(port)) {
        value = device->read16(port);
    } else {
        // The second port is looked up separately and may have another owner or none: 0x34 at
        // `port` and nothing at `next` give 0xFF34. Port 0xFFFF wraps to 0.
        const auto next = static_cast<std::uint16_t>(port + 1);
        value = static_cast<std::uint16_t>(readByte(port) | (readByte(next) << 8));
    }
    trace_.portRead(clock_.nowNs, port, value, true);
    return value;
}

void Bus::out8(std::uint16_t port, std::uint8_t value) {
    trace_.portWrite(clock_.nowNs, port, value, false);
    writeByte(port, value);
}

void Bus::out16(std::uint16_t port, std::uint16_t value) {
    // Traced before the device acts on the value; reads are traced afterwards, once the value is
    // known.
    trace_.portWrite(clock_.nowNs, port, value, true);
    IoDevice* device = deviceAt(port);
    if (device != nullptr && isWordPort(port)) {
        device->write16(port, value);
    } else {
        // Low byte first: 0x1234 sends 0x34 to `port`, then 0x12 to `port + 1`. An index register
        // followed by its data register relies on this order.
        writeByte(port, static_cast<std::uint8_t>(value));
        writeByte(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
    }
}

}  // namespace machine
