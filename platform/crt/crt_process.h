// The C runtime's process services for the rest of the platform (not part of
// the program's API): the standard descriptors and streams, and the close
// signals that the message loop waits on.
#pragma once

namespace kalorvik::crt {

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that
// nothing opened later (the display connection, the log) can take them.
void OpenStandardDescriptors();

// Standard output or error that cannot take a byte now (a full pipe, a FIFO
// whose reader stalled, a reader gone) goes to /dev/null from here on.
// Only this process's descriptor changes, never the description that other
// processes share. Async-signal-safe.
void ReleaseStalledStreams();

// Catches SIGINT, SIGTERM and SIGHUP for the rest of the process's life (an
// inherited SIG_IGN for SIGHUP stays, as nohup wants) and unblocks them.
// Once done, later calls only try again for a signal pipe that is missing.
// A failure is said on standard error, naming `program`; the process runs on.
void CatchCloseSignals(const char* program);

// The read end of the signal pipe for poll, or -1 when there is none.
int CloseSignalFd();

// True once for every close signal (or run of them) since the last call.
bool TakeCloseSignals();

// True once a close signal has come: the streams are then watched.
bool Closing();

// The session that a close signal ended is over: stops watching the streams
// and forgets the signals not taken.
void EndClosing();

// While armed (by a display connection, whose library can block in a call
// that nothing interrupts), a close signal that has not ended the session
// within about a second ends the process with status 0, never while a log
// line is being appended. Async-signal-safe.
void ArmLastResortExit(bool armed);

// True while the text-mode append writes (or undoes) a line.
bool AppendInProgress();

}  // namespace kalorvik::crt
