// The C runtime's process services for the rest of the platform (not part of
// the program's API): the standard descriptors and streams, the close
// signals that the message loop waits on, and outside text in messages.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace kalorvik::crt {

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that
// nothing opened later (the display connection, the log) can take them.
void OpenStandardDescriptors();

// Standard output or error that cannot take a byte now (a full pipe, a FIFO
// whose reader stalled, a reader gone) goes to /dev/null from here on.
// Only this process's descriptor changes, never the description that other
// processes share. Async-signal-safe.
void ReleaseStalledStreams();

// Standard output and error that never hold the tick: stdout and stderr
// become streams that write through WriteStandardStream (stdout line-
// buffered, stderr unbuffered). For the program's start only.
void UseStandardStreamsThatNeverWait();

// Writes to descriptor 1 or 2 without waiting once the start-up is over:
// `size` bytes in whole lines of at most PIPE_BUF, each written only when
// the descriptor has room for it now (a regular file always has). A line a
// pipe, socket or terminal cannot take is dropped. Until the start-up is
// over, the streams together may wait for room up to about a second in all;
// after it a write that waits all the same (a terminal with a byte free, a
// hung file system) is cut within milliseconds, its file left alone for a
// second, and the rest of the cut line written before the next one.
// A reader that has gone makes the descriptor /dev/null. Returns `size`, or
// 0 when anything was dropped or failed (errno says why).
std::size_t WriteStandardStream(int fd, const char* data, std::size_t size);

// The start-up is over (the first log line is due): no write to a standard
// stream waits from here on.
void EndStartUp();

// Ignores SIGPIPE (a write to a reader that has gone fails with EPIPE) and
// SIGXFSZ (a write past the file-size limit fails as on a full disk).
void IgnoreStreamSignals();

// Catches SIGINT, SIGTERM and SIGHUP for the rest of the process's life (an
// inherited SIG_IGN for SIGINT or SIGHUP stays, as a shell's background job
// and nohup want) and unblocks them.
// Once done, later calls only try again for a signal pipe that is missing.
// A failure is said on standard error (`program` is the name of messages
// until main runs, see NoteStartName); the process runs on.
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

// A SIGALRM to the calling thread within `nanoseconds`, then every few
// milliseconds until disarmed, so that a write that may block gives way.
// False, with nothing armed, when no such signal can be had here (the close
// signals are not caught, SIGALRM is blocked, a close signal has come, or the
// thread is not the one that first asked).
bool ArmWriteDeadline(long long nanoseconds);
void DisarmWriteDeadline();

// CrtEscapeText, with a choice for the backslash: doubled for outside text,
// kept for a message whose outside parts were escaped already.
enum class Backslash { kDoubled, kKept };
std::string EscapeText(const char* text, std::size_t limit, std::size_t* shownBytes, Backslash backslash);

// Outside text for a platform message: CrtShownText.
std::string Shown(const char* text);

// The name the program was started by, for messages before main runs (the
// C library sets its invocation name just before); the first one counts.
void NoteStartName(const char* name);

// The program's name for messages: its invocation name shown as above;
// before main runs, the name noted by NoteStartName; else "kalorvik".
const char* ShownProgramName();

// While armed (by a display connection, whose library can block in a call
// that nothing interrupts), a close signal that has not ended the session
// within about a second ends the process with status 0, never while a log
// line is being appended. Async-signal-safe.
void ArmLastResortExit(bool armed);

// True while the text-mode append writes (or undoes) a line.
bool AppendInProgress();

}  // namespace kalorvik::crt
