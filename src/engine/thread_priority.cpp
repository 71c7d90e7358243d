#include "engine/thread_priority.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace quillmoor::engine {

namespace {

constexpr int kIdle = -15;

void setNice(pid_t task, int nice) {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(task), nice);
}

// Linux keeps a nice value per thread: the process is lowered by lowering every thread it has
// now; threads started later inherit the value of the thread that starts them.
void lowerWholeProcess() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) {
        setNice(0, 19);
        return;
    }
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.') {
            setNice(static_cast<pid_t>(std::atoi(entry->d_name)), 19);
        }
    }
    ::closedir(tasks);
}

}  // namespace

int niceValueFor(int setting) {
    switch (setting) {
        case 2:
            return -10;
        case 1:
            return -5;
        case -1:
            return 5;
        case -2:
            return 10;
        case kIdle:
            return 19;
        default:
            return 0;
    }
}

void applyThreadPriority(int setting) {
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    if (setting == kIdle) {
        lowerWholeProcess();
        sched_param none{};
        ::sched_setscheduler(0, SCHED_IDLE, &none);
        return;
    }
    setNice(self, niceValueFor(setting));
}

}  // namespace quillmoor::engine
