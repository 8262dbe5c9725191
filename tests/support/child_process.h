// The tests' child processes: the wait for one to end, and work done in one
// as the unprivileged user nobody. No test framework, so that the end-to-end
// harness and the printing tests' spooler link it too.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

/// The user and group a child takes on to lose root's rights (nobody).
inline constexpr uid_t kNobody = 65534;

/// In a forked child: leaves every group, then takes on nobody's group and
/// user for good. Only calls that are safe in the copy of a threaded process.
/// False when one of them failed; the child should then end at once.
bool BecomeNobody();

/// Looks every few milliseconds whether the child `pid` has ended, until it
/// has, `give_up` (when given) holds, or `limit` has passed; waitpid is asked
/// at least once. Gives the child's wait status once it has ended and been
/// reaped; nullopt on giving up, on the limit or when there is no such child,
/// the child then left as it is.
std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds limit,
                                const std::function<bool()>& give_up = {});

/// Kills the child `pid` (SIGKILL) and reaps it.
void KillChild(pid_t pid);

/// Runs `work` in a forked child and gives the text it returned. When the
/// tests run as root the child first becomes nobody, so that the file
/// system's rights apply to it; otherwise it keeps the test's user. nullopt
/// when the child could not be made, could not become nobody, did not end with
/// its whole text written or did not end within `limit` (it is then killed).
/// The child's own test failures are not seen: `work` should say in its text
/// what it found.
std::optional<std::string> RunInChildWithoutRights(
    const std::function<std::string()>& work,
    std::chrono::milliseconds limit = std::chrono::seconds(30));
