// Putting an error text in front of the user.
#pragma once

// The error beep and a system-modal box with the text; returns once the user
// has dismissed it. On a thread other than the window's, the text is handed
// to the client window by message instead. Always 0.
int ReportError(const char* text);

// The beep and the box of ReportError. Always 0.
int ShowErrorBox(const char* text);
