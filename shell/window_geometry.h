// Where the frame's client area goes and how big it is, in the platform's
// coordinates (from the lower-left corner of the work area). The tests read
// these too, so moving the window is a change here and in the documents.
#pragma once

constexpr int kWindowX = 10;
constexpr int kWindowY = 20;
constexpr int kWindowWidth = 50;
constexpr int kWindowHeight = 100;
