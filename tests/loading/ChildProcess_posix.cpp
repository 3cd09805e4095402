// SPDX-License-Identifier: MIT
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "loading/LoadingSupport.h"

namespace quelmar::test {

// Runs Initialize and Finish in a forked copy of the process, so a plug-in that kills its process
// ends only the copy, and turns the wait status into a ChildEnd.
ChildEnd InitializeInAChild(const LoadingSession& session) {
    const pid_t child = fork();
    // _Exit skips the exit handlers and buffered output inherited from the parent.
    if (child == 0) std::_Exit(session.Manager()->Initialize() && session.Manager()->Finish() ? 0 : 1);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return ChildEnd::kFailed;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ChildEnd::kKilled;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::kFinished : ChildEnd::kFailed;
}

}  // namespace quelmar::test
