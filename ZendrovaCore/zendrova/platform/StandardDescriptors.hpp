// Internal to the library: not installed.
#pragma once

namespace zendrova {

// A program started with any of descriptors 0 to 2 closed gets /dev/null there, so that nothing
// it opens later (a socket, a device) lands on one of them and receives what is written to
// standard output or error, or is handed to a child as its standard input. Call it first thing
// in main. False when a closed one could not be filled.
bool fillClosedStandardDescriptors();

}  // namespace zendrova
