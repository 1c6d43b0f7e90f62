#pragma once
// Runs a check as a user without privileges: root may write any file and into any folder, so a
// refusal can be seen only from an ordinary user.

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace lamivex::testing {

// True when the check holds; run in a child process as the user "nobody" when the test runs as root.
inline bool AsOrdinaryUser(const std::function<bool()>& check)
{
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child == 0) {
        const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && check();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace lamivex::testing
