// The diagram module's one operation: draws the thermometer for the current
// temperature with markers at the two trip points.
#pragma once

// Draws the picture and copies it into `pixels`, a 24-bit image buffer
// (3 bytes per pixel blue, green, red; rows bottom-up, each
// ((areaWidth - 1) div 32) × 32 + 32 pixels long, with one spare row and
// 4 spare bytes behind the last), filling columns 0 to areaWidth - 1 of rows
// 0 to areaHeight - 1. Given no buffer, writes the picture to the PNG file of
// the settings instead. Temperatures in degrees Celsius; any value, NaN and
// infinities included, gives a picture. Always returns 0.
int DrawThermometer(unsigned char* pixels, int areaWidth, int areaHeight, double current,
                    double critical, double passive);
