#include "show/show.hpp"

namespace show {

// Not built yet.
void runShow() {}
void resetShowState() {}

}  // namespace show
