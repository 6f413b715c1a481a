#include "machine/gf1.hpp"

namespace machine {

// The synthesizer does not produce sound yet; register state is all there is.
void Gf1::catchUp() {}

}  // namespace machine
