// The diagram module's one operation: draws the thermometer for the current
// temperature with markers at the two trip points.
#pragma once

// Draws the picture and copies it into `pixels`, a 24-bit image buffer laid
// out as image_layout.h says (rows ImageRowPixels(areaWidth) pixels long),
// filling columns 0 to areaWidth - 1 of rows 0 to areaHeight - 1; image row y
// goes to buffer row y. Each pixel is stored as 4 bytes, so the byte behind a row's last pixel
// is written too: the buffer needs at least one row more than areaHeight.
// Given no buffer, replaces the settings' PNG file instead. Temperatures in
// degrees Celsius; any value, NaN and infinities included, gives a picture.
// Always returns 0.
int DrawThermometer(unsigned char* pixels, int areaWidth, int areaHeight, double current, double critical,
                    double passive);
