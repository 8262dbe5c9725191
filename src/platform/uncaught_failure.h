// The last net for a failure that nothing caught (memory that ran out where no
// service reports it, an exception that left a thread): the terminal given
// back, one line said, status 1; never an abort.
#pragma once

/// Gives the terminal back at once from any thread, without waiting on it and
/// without allocating.
using TerminalGiveBack = void (*)();

/// The status the process ends with when the last net catches it.
inline constexpr int kUncaughtFailureStatus = 1;

/// Registers the routine the last net gives the terminal back with, while the
/// terminal is held; nullptr once it has been given back. Safe from any
/// thread; never fails.
void SetTerminalGiveBack(TerminalGiveBack give_back);

/// Makes std::terminate (an exception nothing caught, on any thread) give the
/// terminal back through the registered routine, write one line on standard
/// error, "dirview: not enough memory" for std::bad_alloc and "dirview:
/// internal error: WHAT" for any other failure, and end the process with
/// kUncaughtFailureStatus. Never fails.
void InstallUncaughtFailureNet();

/// The line the net writes for the exception in flight (or for none), without
/// its line end, cut to fit `size` bytes with its zero; for tests.
void DescribeUncaughtFailure(char* line, unsigned size);
