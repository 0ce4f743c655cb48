// A notification on the user's desktop beside the frame's call for
// attention, shown by the session's notification server over the D-Bus
// session bus. Where there is no session bus nothing is loaded or said;
// where the server is missing, fails or never answers, standard error says
// so once. The call never waits: what it asks for is sent from the message
// loop as the bus allows.
#pragma once

#include "base_types.h"

// What the notification tells, which sets its urgency and how soon it shows.
// What the desktop shows changes at most once a minute, except for an
// escalation, which shows at once the first time in a spell of attention.
constexpr ULONG DN_ATTENTION = 1;           // normal urgency
constexpr ULONG DN_CRITICAL_ATTENTION = 2;  // critical urgency
constexpr ULONG DN_ESCALATION = 3;          // critical urgency, past an earlier attention
constexpr ULONG DN_BELOW = 4;               // the condition is over: the notification is closed

// `text` (UTF-8) is the notification's body; it replaces the one shown, if any.
void DesktopNotify(PCSZ text, ULONG notice);
