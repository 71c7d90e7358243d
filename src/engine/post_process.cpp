/*
 * Builds the logged command line for a decoded file and starts the user's command through /bin/sh.
 * The extension and the path are passed as positional parameters, and a double fork leaves only
 * the short-lived intermediate child to be waited for.
 */
#include "engine/post_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quillmoor::engine {

std::string postProcessLine(const std::string& command, const std::string& extension,
                            const std::string& fullPath) {
    // For ("play", "", "/a b/x") this gives: detach play ? "/a b/x".
    const std::string ext = extension.empty() ? "?" : extension;
    const bool quote = fullPath.find(' ') != std::string::npos;
    return "detach " + command + " " + ext + " " + (quote ? "\"" + fullPath + "\"" : fullPath);
}

bool startPostProcess(const std::string& command, const std::string& extension,
                      const std::string& fullPath) {
    // Under sh -c, the word after the script ("detach") becomes $0, so the extension is $1 and the
    // path is $2.
    const std::string script = command + " \"$1\" \"$2\"";
    const std::string ext = extension.empty() ? "?" : extension;
    std::vector<const char*> argv = {
        "/bin/sh", "-c", script.c_str(), "detach", ext.c_str(), fullPath.c_str(), nullptr};

    // Fork twice so that the command is adopted by init and never left as our zombie; between
    // fork and exec only async-signal-safe calls are made.
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        ::setsid();
        // The intermediate child exits at once, with 0 when the grandchild was created and 1 when
        // it was not.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            // Standard input reads from /dev/null, or stays inherited if the open fails; 127
            // reports a failed execv only to the grandchild's own parent, which has already
            // exited.
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, STDIN_FILENO);
            }
            ::execv(argv[0], const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // Retried only while waitpid is interrupted by a signal.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // True means the intermediate child forked the grandchild; whether the command itself ran is
    // not seen here.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quillmoor::engine
