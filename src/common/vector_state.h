#pragma once

namespace tonemak {

// Puts the processor's vector registers back into the state in which plain floating-point code
// runs at full speed. Code built for wider vectors (Qt's painting, for one) can leave their
// upper halves in use; until they are cleared, every scalar double operation of the signal code
// pays for it, on some processors many times over (a sine measured at 140 ns instead of 6 ns).
// Does nothing on processors and compilers where there is no such state.
void clearUpperVectorState();

}  // namespace tonemak
