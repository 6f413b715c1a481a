/*
 * Fills a module writer from a parsed song and returns the bytes it builds. The header values and
 * the order list go in first, then each recipe is synthesized and copied into the slot of its
 * number, and last the patterns are written cell by cell. A SourceError from synthesis passes
 * straight to the caller, so a bad recipe yields no bytes.
 */
#include "compose.hpp"

#include "instrument_synth.hpp"
#include "mod_writer.hpp"

namespace composer {

namespace {

const char* signatureFor(int channels) {
    switch (channels) {
        case 6:
            return "6CHN";
        case 8:
            return "8CHN";
        default:
            return "M.K.";
    }
}

}  // namespace

std::vector<std::uint8_t> composeModule(const SongSource& song) {
    modwriter::ModWriter writer;
    writer.signature(signatureFor(song.channels)).channels(song.channels).title(song.title);
    writer.songLength(static_cast<std::uint8_t>(song.orders.size()));
    writer.restartPosition(static_cast<std::uint8_t>(song.restart));
    for (std::size_t i = 0; i < song.orders.size(); ++i) {
        writer.order(static_cast<int>(i), static_cast<std::uint8_t>(song.orders[i]));
    }
    for (const InstrumentRecipe& recipe : song.instruments) {
        const SynthesizedInstrument made = synthesize(recipe, song.fileName);
        // The limit is 65,535 words of two bytes, the most a 16-bit word count can hold.
        if (made.points.size() > 2 * 0xFFFF) {
            throw SourceError(song.fileName + ":" + std::to_string(recipe.line) + ": instrument " +
                              std::to_string(recipe.number) + " is longer than 131,070 bytes");
        }
        modwriter::Instrument& slot = writer.instrument(recipe.number);
        slot.name = recipe.name;
        slot.samples(made.points);
        slot.volume = made.volume;
        slot.finetune = made.finetune;
        // Loop points are counted in words in the 31-instrument layout; a loop of 1 word means
        // none.
        slot.loopStart = static_cast<std::uint16_t>(made.loopStart / 2);
        slot.loopLength =
            static_cast<std::uint16_t>(made.loopLength == 0 ? 1 : made.loopLength / 2);
    }
    for (const PatternSource& pattern : song.patterns) {
        for (int row = 0; row < static_cast<int>(modwriter::kRowsPerPattern); ++row) {
            for (int channel = 0; channel < song.channels; ++channel) {
                // Cells lie row after row, so a pattern must hold kRowsPerPattern * channels of
                // them. With 4 channels, row 2, channel 1 is cell 2 * 4 + 1 = 9.
                writer.set(pattern.number, row, channel,
                           pattern.cells[static_cast<std::size_t>(row * song.channels + channel)]);
            }
        }
    }
    return writer.build();
}

}  // namespace composer
