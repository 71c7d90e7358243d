#pragma once

namespace quillmoor::engine {

// Gives the calling thread the scheduling priority of a ThreadPriority setting:
// 2 and 1 raise it (best effort: ignored without the right), 0 is normal, -1 and -2 lower it,
// and -15 puts the thread under the idle scheduler and the whole process at the lowest
// priority for the rest of its life.
void applyThreadPriority(int setting);

// The nice value a setting stands for (-15 gives 19).
int niceValueFor(int setting);

}  // namespace quillmoor::engine
