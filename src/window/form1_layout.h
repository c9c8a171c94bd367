#pragma once

// The window's layout, the one table that Form1 is built from: where each control sits, in twips
// (1/1440 inch, 15 to a pixel at 96 dots per inch), from the top-left corner of its container.
// The window's client area is 8,835 twips wide when all of it shows (Expert mode) and 2,595
// high; the narrow window shows only its left part, which ends before the wave parameter frame.

#include <cassert>
#include <iterator>
#include <string_view>

namespace tonemak {

struct ControlPlace {
    std::string_view name;       // the object name; a group member's carries its index: "Text1_2"
    std::string_view container;  // "Frame1" or "Frame2"; empty for the window's client area
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int kClientHeightTwips = 2595;
inline constexpr int kNarrowWidthTwips = 4725;  // the window's outer width, frame included
inline constexpr int kExpertWidthTwips = 8940;  // the same in Expert mode

inline constexpr ControlPlace kForm1Layout[] = {
    {"Label2", "", 120, 120, 4395, 195},  // the path line
    {"Frame1", "", 60, 360, 4515, 975},   // "Header"
    {"Label1_0", "Frame1", 60, 240, 495, 255},
    {"Label1_1", "Frame1", 660, 240, 1335, 255},
    {"Label1_2", "Frame1", 2220, 240, 735, 255},
    {"Label1_3", "Frame1", 2940, 240, 735, 255},
    {"Label1_4", "Frame1", 3660, 240, 735, 255},
    {"Text1_0", "Frame1", 60, 540, 435, 270},
    {"Text1_1", "Frame1", 540, 540, 1695, 270},
    {"Text1_2", "Frame1", 2280, 540, 675, 270},
    {"Text1_3", "Frame1", 3000, 540, 675, 270},
    {"Text1_4", "Frame1", 3720, 540, 675, 270},
    {"Command3", "", 720, 1440, 1215, 315},  // "Play", in the free space left of "MZT Out"
    {"Command2", "", 2040, 1440, 1215, 315},
    {"Command1", "", 3360, 1440, 1215, 315},
    {"Label7", "", 60, 1830, 645, 315},    // "Machine", in the free space left of "Expert mode"
    {"Combo1", "", 720, 1830, 1215, 315},  // under "Play"
    {"Check1", "", 2040, 1860, 1275, 255},
    {"Check2", "", 3360, 1860, 1155, 255},
    {"Label3", "", 60, 2220, 4515, 315},   // the status line
    {"Frame2", "", 4680, 60, 4095, 2475},  // "Wave parameter "
    {"Option1_0", "Frame2", 180, 240, 1755, 255},
    {"Option1_1", "Frame2", 180, 480, 1755, 255},
    {"Option1_2", "Frame2", 180, 720, 1755, 255},
    {"Label4_1", "Frame2", 2220, 180, 855, 195},
    {"Text3", "Frame2", 2220, 360, 615, 270},
    {"HScroll2", "Frame2", 2880, 360, 1035, 255},
    {"Label4_0", "Frame2", 2220, 660, 855, 255},
    {"Text2", "Frame2", 2220, 840, 615, 270},
    {"HScroll1", "Frame2", 2880, 840, 1035, 255},
    {"Label4_2", "Frame2", 2220, 1140, 1635, 255},
    {"Text4", "Frame2", 2220, 1320, 1095, 270},
    {"Label5", "Frame2", 3360, 1380, 495, 195},
    {"Picture1", "Frame2", 120, 1320, 1995, 1035},
    {"Label4_3", "Frame2", 2220, 1620, 1635, 255},
    {"Text5", "Frame2", 2220, 1800, 1095, 270},
    {"Label6", "Frame2", 3360, 1860, 495, 195},
    {"Check3", "Frame2", 2220, 2100, 1815, 255},
};

// The place of the control named `name`. A name the table lacks is a mistake of the program.
constexpr const ControlPlace& placeOf(std::string_view name) {
    const ControlPlace* place = std::begin(kForm1Layout);
    while (place != std::end(kForm1Layout) && place->name != name) ++place;
    assert(place != std::end(kForm1Layout) && "a control without a place in the layout");
    return *place;
}

}  // namespace tonemak
