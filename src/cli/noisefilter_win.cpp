#include "cli/noisefilter.h"

namespace cli {

// Standard error is not redirected on Windows: what the archive library writes there passes through.
LibraryNoiseFilter::LibraryNoiseFilter() = default;
LibraryNoiseFilter::~LibraryNoiseFilter() = default;
void LibraryNoiseFilter::drain() {}

}  // namespace cli
